// SPDX-License-Identifier: MIT
// Turning the 8-bit text of a conversion into Unicode (UTF-8), for the
// output formats that need it and for a display.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quentra {
namespace formats {

// An 8-bit code page: one Unicode text for each of the 256 byte values.
// A byte that the code page leaves undefined stands for the code point of
// the same value (0x81 becomes U+0081), as Windows decodes its own code
// pages, so no byte of a notes file is lost or merged with another.
class CodePage {
  public:
    // The default: Windows-1252, with 0x81 0x8D 0x8F 0x90 0x9D as
    // U+0081 U+008D U+008F U+0090 U+009D.
    static CodePage Windows1252();
    // Another 8-bit code page by name ("cp1250", "windows-1250", "1250",
    // "ISO-8859-2", "cp850"...); throws UnknownCodePage when the system
    // knows no 8-bit code page of that name.
    static CodePage Named(const std::string &name);

    const std::string &Name() const { return name_; }
    // The UTF-8 of one byte.
    const std::string &Utf8(unsigned char byte) const { return utf8_[byte]; }
    // The whole text in UTF-8.
    std::string Decode(std::string_view text) const;

  private:
    std::string name_;
    std::array<std::string, 256> utf8_;
};

class UnknownCodePage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Appends the UTF-8 of a code point.
void AppendUtf8(std::string &out, char32_t codePoint);

bool IsValidUtf8(std::string_view text);

// The text a display shows for an 8-bit text of a conversion (a file name,
// a summary): text that is valid UTF-8 stays as it is; any other is read
// in `codePage`, Windows-1252 unless told.
std::string DisplayText(std::string_view text, const CodePage &codePage = CodePage::Windows1252());

} // namespace formats
} // namespace quentra
