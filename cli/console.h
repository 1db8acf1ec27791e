// SPDX-License-Identifier: MIT
// Standard input, standard output and the terminal, for quentra-convert.
#pragma once

#include "conversion/formats/output_writer.h"
#include "conversion/formats/text.h"
#include "conversion/reading/line_reader.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quentra {
namespace cli {

// The command's arguments, the program's name first, as the library takes
// file names: on POSIX `argv`'s bytes; on Windows the wide command line in
// UTF-8, so that a name in any script reaches the file functions whole.
std::vector<std::string> CommandLineArguments(int argc, char **argv);

// Throws the IoFailure of the last failed operation on a standard stream.
[[noreturn]] void ThrowStreamFailure();

// The notes file's bytes from standard input, unchanged (binary mode on
// Windows). Failures throw IoFailure.
class StandardInput : public ByteSource {
  public:
    StandardInput();
    std::size_t Read(char *buffer, std::size_t size) override;
};

// The output's bytes to standard output, unchanged. Failures throw
// IoFailure.
class StandardOutput : public OutputWriter {
  public:
    void Open(const std::string &outputFileName) override;
    void Write(std::string_view bytes) override;
    void Close() override;
};

// Writes our 8-bit texts (file names, summaries, messages) to a stream:
// where the stream is a terminal they are shown as the window shows them
// (formats::DisplayText); anywhere else their bytes go out unchanged.
class Console {
  public:
    // `codePage` reads text that is not UTF-8; unless it was named by the
    // user, a Windows console reads it in the system's code page
    // (CodePage::SystemDefault()) instead, as the window there does.
    Console(const formats::CodePage &codePage, bool codePageNamed);
    // The text, its CRs as line ends, and a line end after it.
    void PutLines(std::FILE *stream, const std::string &text) const;

  private:
    // Shows the lines when the stream is a terminal (console_posix.cpp,
    // console_win32.cpp); false leaves them to be written as bytes.
    bool PutOnTerminal(std::FILE *stream, const std::string &lines) const;

    formats::CodePage codePage_;
    bool utf8Terminal_;
};

} // namespace cli
} // namespace quentra
