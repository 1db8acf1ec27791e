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

#include "conversion/platform.h"
#include "tests/conversion_properties.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_parser.h"
#include "window/conversion_run.h"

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

using quentra::test::Broken;
using quentra::test::Check;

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
const std::string &Folder() { return quentra::test::FuzzFolder("quentra-fuzz-"); }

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
    Check(inOne.end == quentra::test::reference::Convert(notes, expected),
          "the run ends as the plain reference does");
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
