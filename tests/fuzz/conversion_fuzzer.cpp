// SPDX-License-Identifier: MIT
// Converts arbitrary bytes as a notes file and checks what every conversion
// must hold, whatever the input: no crash, and when rows are written, a
// header row of the file's reading mode, one CR LF line per row with its four
// TABs, a summary that counts the rows, and the same result whether the
// input's lines end in CR LF or in LF, and whether it is cut into many small
// chunks, shared out among threads, or read as one chunk; and the output
// that a plain reference parser, written here from the rules of entry
// lines, gives.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; otherwise it is
// linked with replay_main.cpp and runs given inputs once each.

#include "conversion/conversion_run.h"
#include "conversion/platform.h"
#include "tests/conversion_properties.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Broken(const char *property) {
    std::fprintf(stderr, "conversion property broken: %s\n", property);
    std::abort();
}

void Check(bool holds, const char *property) {
    if (!holds)
        Broken(property);
}

class Window : public quentra::WindowOperations {
  public:
    std::string notes;
    std::string output;
    std::string summary;
    std::string Caption(quentra::Label label) const override {
        return label == quentra::Label::Label5 ? notes : output;
    }
    void SetSummary(const std::string &text) override { summary = text; }
    void ShowMessage(const std::string &) override {}
    void MoveFocus(quentra::Button) override {}
};

// One folder for the whole session, in memory where the system has one.
const std::string &Folder() {
    static const std::string folder = [] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path path = base / ("quentra-fuzz-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(path, error);
        if (error)
            Broken("a temporary folder");
        return path.string();
    }();
    return folder;
}

struct Result {
    quentra::RunEnd end;
    std::string output;
    std::string summary;
};

// Runs are kept from input to input, as the window keeps its run.
Result Convert(quentra::ConversionRun &run, const std::string &notes) {
    Window window;
    window.notes = Folder() + "/in.not";
    window.output = Folder() + "/out.txt";
    std::remove(window.output.c_str());
    {
        std::ofstream file(window.notes, std::ios::binary | std::ios::trunc);
        file.write(notes.data(), static_cast<std::streamsize>(notes.size()));
    }
    Result result{quentra::RunEnd::NotReady, {}, {}};
    try {
        result.end = run.Run(window, window.notes, window.output);
    } catch (const quentra::IoFailure &) {
        Broken("no input or output failure on a plain file");
    }
    if (result.end == quentra::RunEnd::Converted) {
        std::ifstream file(window.output, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        result.output = bytes.str();
        result.summary = window.summary;
        if (const char *broken = quentra::test::BrokenProperty(run.RowCount(), run.Parser().RecordLabel(),
                                                               result.output, result.summary))
            Broken(broken);
    }
    return result;
}

// The conversion written out plainly from the rules of notes files, with
// nothing but std::string::find: no landmarks, no chunks, no threads. The
// fast search and the parser must give the same output for every input,
// whatever shortcut they take.
namespace reference {

const std::size_t npos = std::string::npos;

std::string Before(const std::string &text, const std::string &what) {
    std::size_t at = text.find(what);
    return at == npos ? std::string() : text.substr(0, at);
}

std::string Trim(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    return text.substr(i);
}

// The run of characters strictly between the first "(" and the first " =".
std::string Label(const std::string &text) {
    std::size_t open = text.find('(');
    std::size_t equals = text.find(" =");
    if (open == npos || equals == npos || equals <= open + 1)
        return std::string();
    return text.substr(open + 1, equals - open - 1);
}

struct Parser {
    std::string recFile;
    std::string label;
    std::string marker;
    std::vector<std::string> rows;

    bool Line(const std::string &line) {
        if (marker.empty()) {
            if (line.find("  Field: ") == npos)
                return false;
            std::string h = Before(line, "  Field: ");
            std::size_t open = h.find('(');
            if (open == npos) {
                label = "Record:";
            } else if (open + 1 < h.size() && h[open + 1] >= '0' && h[open + 1] <= '9') {
                std::string left = h.substr(open + 1);
                label = left.find('(') == npos ? "Record:" : Label(left);
            } else {
                label = Label(h);
            }
            marker = label == "Record:" ? "  Field: " : " (" + label + " =";
        }
        const bool recordMode = label == "Record:";
        if (line.find(marker) == npos) {
            if (!rows.empty())
                rows.back() += line;
            return true;
        }
        if (rows.empty())
            rows.push_back("recfile\ttime\t" + (recordMode ? std::string("record") : label) +
                           "\tfield\tnote");
        std::string row = recFile + "\t" + Before(line, " Record") + "\t";
        std::string rest;
        std::string record;
        const std::size_t field = line.find("  Field: ");
        if (!recordMode) {
            rest = Trim(line.substr(line.find(marker) + marker.size()));
            record = Before(rest, ")");
        } else if (Before(line, "  Field: ").find('(') != npos) {
            rest = Trim(line.substr(line.find('(') + 1));
            record = Before(rest, ")");
        } else if (line.find(" Record") != npos && line.find(" Record") + 7 <= field) {
            // (No record number where " Record" is missing or not wholly
            // ahead of "  Field: ".)
            rest = line.substr(std::min(line.size(), line.find(" Record") + 8));
            record = Before(rest, " ");
        } else {
            rest = line;
        }
        row += record + "\t";
        std::string afterMarker;
        if (rest.find("  Field: ") != npos) {
            afterMarker = rest.substr(rest.find("  Field: ") + 9);
        } else if (field != npos) {
            afterMarker = line.substr(field + 9);
        } else {
            // A key-field entry without "  Field: ": no field; what follows
            // the key value's ")" is the whole note.
            std::size_t close = rest.find(')');
            std::string note = Trim(close == npos ? rest : rest.substr(close + 1));
            rows.push_back(row + "\t" + (note.empty() ? "" : note + "; "));
            return true;
        }
        std::size_t blank = afterMarker.find(' ');
        row += afterMarker.substr(0, blank) + "\t"; // no blank: the field runs to the end
        if (blank != npos) {
            std::string note = Trim(afterMarker.substr(blank));
            if (!note.empty())
                row += note.substr(std::min<std::size_t>(2, note.size())) + "; ";
        }
        rows.push_back(row);
        return true;
    }
};

// The run's end and, when it converted, the output file.
quentra::RunEnd Convert(const std::string &notes, std::string &output) {
    std::size_t at = 0;
    auto atEnd = [&] { return at >= notes.size() || notes[at] == '\x1A'; };
    auto readLine = [&] {
        std::size_t lf = notes.find('\n', at);
        std::string line = notes.substr(at, lf == npos ? npos : lf - at);
        at = lf == npos ? notes.size() : lf + 1;
        std::string withoutCr;
        for (char c : line)
            if (c != '\r')
                withoutCr += c;
        return withoutCr;
    };
    std::string first = atEnd() ? std::string() : readLine();
    if (first.compare(0, 21, "Data entry notes for ") != 0 || first.size() < 21)
        return quentra::RunEnd::NotNotesFile;
    Parser parser;
    parser.recFile = first.substr(21);
    readLine();
    while (!atEnd()) {
        std::string line = readLine();
        if (!line.empty() && !parser.Line(line))
            return quentra::RunEnd::NotNotesFile;
    }
    if (parser.rows.empty())
        return quentra::RunEnd::NoEntries;
    for (const std::string &row : parser.rows)
        output += row + "\r\n";
    return quentra::RunEnd::Converted;
}

} // namespace reference

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Small chunks send lines down the roads of pieces parsed on several
    // threads and of lines longer than a chunk; the default size reads an
    // input of the fuzzer's lengths as one chunk, on one thread.
    static quentra::ConversionRun chunked(61);
    static quentra::ConversionRun whole;
    const std::string notes(reinterpret_cast<const char *>(data), size);
    const Result crlf = Convert(chunked, notes);
    const Result inOne = Convert(whole, notes);
    Check(inOne.end == crlf.end, "small chunks end the run as one chunk does");
    Check(inOne.output == crlf.output, "small chunks give the output of one chunk");
    Check(inOne.summary == crlf.summary, "small chunks give the summary of one chunk");
    std::string expected;
    Check(inOne.end == reference::Convert(notes, expected), "the run ends as the plain reference does");
    Check(inOne.output == expected, "the output is the plain reference's");
    const std::string lf = quentra::test::WithLineFeedEnds(notes);
    if (lf.size() != notes.size()) {
        const Result other = Convert(chunked, lf);
        Check(other.end == crlf.end, "LF line ends end the run as CR LF ones do");
        Check(other.output == crlf.output, "LF line ends give the output of CR LF ones");
        Check(other.summary == crlf.summary, "LF line ends give the summary of CR LF ones");
    }
    return 0;
}
