// SPDX-License-Identifier: MIT
// Converts arbitrary bytes as a notes file and checks what every conversion
// must hold, whatever the input: no crash, and when rows are written, a
// header row of the file's reading mode, one CR LF line per row with its four
// TABs, a summary that counts the rows, and the same result whether the
// input's lines end in CR LF or in LF, and whether it is cut into many small
// chunks, shared out among threads, or read as one chunk; and the output
// that a plain reference parser, written here from the rules of entry
// lines, gives. The bytes reach the library from memory, through its
// ByteSource, and the output stays in memory: no file is written.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; otherwise it is
// linked with replay_main.cpp and runs given inputs once each.

#include "conversion/conversion.h"
#include "conversion/platform/failures.h"
#include "tests/conversion_properties.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_parser.h"
#include "window/conversion_run.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using quentra::test::Broken;
using quentra::test::Check;

struct Result {
    quentra::RunEnd end;
    std::string output;
    std::string summary;
};

// Reads the bytes through the library's ByteSource seam and writes the
// tab-delimited text to memory, as the window's run does to files.
// Conversions are kept from input to input, as the window keeps its run.
Result Convert(quentra::NotesConversion &conversion, const std::string &notes) {
    quentra::test::MemorySource source(notes.data(), notes.size());
    Result result{quentra::RunEnd::NotReady, {}, {}};
    quentra::test::MemoryOutput output;
    std::optional<quentra::Stop> stop;
    try {
        stop = conversion.Convert("in.not", quentra::OutputOptions{}, output, "out.txt", &source);
    } catch (const quentra::IoFailure &) {
        Broken("no input failure on bytes in memory");
    }
    if (stop) {
        result.end =
            *stop == quentra::Stop::NoEntries ? quentra::RunEnd::NoEntries : quentra::RunEnd::NotNotesFile;
        return result;
    }
    result.end = quentra::RunEnd::Converted;
    try {
        conversion.Finish();
    } catch (const quentra::IoFailure &) {
        Broken("no output failure in memory");
    }
    Check(output.closed, "a written output is closed");
    result.output = output.bytes;
    result.summary = conversion.Summary();
    if (const char *broken = quentra::test::BrokenProperty(
            conversion.RowCount(), conversion.Parser().RecordLabel(), result.output, result.summary))
        Broken(broken);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Small chunks send lines down the roads of pieces parsed on several
    // threads and of lines longer than a chunk; the default size reads an
    // input of the fuzzer's lengths as one chunk, on one thread.
    static quentra::NotesConversion chunked(61);
    static quentra::NotesConversion whole;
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
