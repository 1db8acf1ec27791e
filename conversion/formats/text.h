// SPDX-License-Identifier: MIT
// Turning the 8-bit text of a conversion into Unicode (UTF-8), for the
// output formats that need it and for a display.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {
namespace formats {

// A code page of the notes files: the single-byte code pages, the
// double-byte Windows ANSI code pages 932, 936, 949 and 950, and UTF-8. In
// all of these a byte below 0x40 is always a character of its own, so the
// blanks, TABs, line ends, parentheses and digits the conversion looks for
// are never part of another character.
//
// A byte that the code page leaves undefined stands for the code point of
// the same value (0x81 becomes U+0081), as Windows decodes its own code
// pages, so no byte of a notes file is lost or merged with another. A text
// is decoded whole, so that a code page that combines a letter with the
// accent after it (Windows-1258, Windows-1255) gives every letter out.
class CodePage {
  public:
    // Windows-1252, with 0x81 0x8D 0x8F 0x90 0x9D as U+0081 U+008D U+008F
    // U+0090 U+009D.
    static CodePage Windows1252();
    // The code page that notes files are written in where this program
    // runs: the system's ANSI code page on Windows (the one the data-entry
    // program writes); elsewhere the ANSI code page Windows gives the
    // user's language and territory (the locale's), Windows-1252 for most.
    static CodePage SystemDefault();
    // A code page by name ("cp1250", "windows-1250", "ISO-8859-2",
    // "cp850", "cp932", "UTF-8"...; on Windows also the number, "1250");
    // throws UnknownCodePage when the system knows no code page of exactly
    // that name, when it is none of the kinds above (ISO-2022, the EBCDIC
    // pages with shift bytes, GB18030, Johab, UTF-16...), or when the
    // notes file's markers are not their ASCII bytes in it (the EBCDIC
    // pages): a notes file cannot be written in it.
    static CodePage Named(const std::string &name);
    // The names Named accepts, as the system lists them.
    static std::vector<std::string> AcceptedNames();

    const std::string &Name() const { return name_; }
    // The UTF-8 of one byte read on its own. In a code page of one byte
    // per character that is the byte's character; in the others a byte
    // that is not a character on its own gives its own code point.
    const std::string &Utf8(unsigned char byte) const { return utf8_[byte]; }
    // True for a byte that is no character of the code page on its own
    // (in Windows-1252 0x81, 0x8D, 0x8F, 0x90 and 0x9D): it is decoded
    // as the code point of the same value, and counted.
    bool Undefined(unsigned char byte) const { return undefined_[byte]; }
    // The whole text in UTF-8.
    std::string Decode(std::string_view text) const;

  private:
    friend class CellDecoder;
    std::string name_;
    std::array<std::string, 256> utf8_;
    std::array<bool, 256> undefined_{};
    // What the system's converter opens (an iconv name, a Windows code
    // page number); empty when the table above decodes every text.
    std::string systemName_;
    bool utf8Page_ = false;
};

class UnknownCodePage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {
class SystemDecoder;
}

// Decodes cells into UTF-8 through a code page, each cell on its own and
// whole; a character the format cannot hold is written as U+FFFD and
// counted, and so is a byte that the code page does not define or that
// starts no valid sequence (written as the code point of its value).
//
// A cell is decoded in runs, not byte by byte: a run of ASCII bytes that
// stand for themselves is found many bytes at a time and copied at once;
// the other bytes of a single-byte code page come from a table of their
// UTF-8, and UTF-8 itself is checked and copied as it is. Only the bytes
// around the others (the double-byte pages, the pages that hold a letter
// back for an accent) go through the system's converter.
class CellDecoder {
  public:
    enum class Holds {
        AllButNul,         // everything but NUL (csv, Stata, SPSS)
        XmlCharactersOnly, // no NUL and no control character but TAB, LF and CR, no U+FFFE or U+FFFF (xlsx)
    };
    // `doubled`, where not NUL, is an ASCII byte written twice (csv's
    // quote inside a quoted field).
    CellDecoder(const CodePage &codePage, Holds holds, char doubled = '\0');
    ~CellDecoder();
    CellDecoder(CellDecoder &&) noexcept;
    CellDecoder &operator=(CellDecoder &&) noexcept;
    // Appends the UTF-8 of one whole cell.
    void Append(std::string &out, std::string_view bytes);
    // True where Write may be used: the code page's characters are known
    // byte by byte (every page but those the system's converter reads,
    // which may give several characters for a byte).
    bool WritesInPlace() const { return !system_; }
    // The most bytes that Write writes for a cell of `size` bytes.
    std::size_t MaxBytes(std::size_t size) const { return size * maxBytesPerByte_; }
    // Writes the UTF-8 of one whole cell at `out`, which has room for
    // MaxBytes(bytes.size()); returns the end of what it wrote. Only where
    // WritesInPlace().
    char *Write(char *out, std::string_view bytes);
    // True when the cell decodes to itself: only ASCII bytes that the
    // format holds and that are written once.
    bool DecodesToItself(std::string_view bytes) const;
    std::size_t Replaced() const { return replaced_; }
    std::size_t Undefined() const { return undefined_; }
    // The value of the first byte counted in Undefined(), -1 while none was.
    int FirstUndefined() const { return firstUndefined_; }
    // The start (ExampleText) of the first cell, as appended, in which a
    // character was replaced or an undefined byte met; empty before.
    const std::string &ReplacedExample() const { return replacedExample_; }
    const std::string &UndefinedExample() const { return undefinedExample_; }

  private:
    // One byte of the code page read on its own: its UTF-8 (U+FFFD where
    // the format cannot hold it), and whether it is counted.
    struct ByteText {
        std::string text;
        // The same, where it fits, padded to four bytes: copied whole,
        // four bytes at once (every byte of a cell has room for four).
        char four[4] = {};
        bool fits = false;
        bool replaced = false;
        bool undefined = false;
    };
    char *WriteTable(char *out, std::string_view bytes);
    char *WriteUtf8Page(char *out, std::string_view bytes);
    void AppendSystem(std::string &out, std::string_view bytes);
    // Keeps the examples of the first cell with a character replaced or
    // an undefined byte: `written`, with the counts before it.
    void NoteExamples(std::string_view written, std::size_t replacedBefore, std::size_t undefinedBefore);
    bool FirstMet(std::size_t replacedBefore, std::size_t undefinedBefore) const {
        return (replacedBefore == 0 && replaced_ > 0) || (undefinedBefore == 0 && undefined_ > 0);
    }
    void AppendCodePoints(std::string &out);
    char *WriteCodePoint(char *out, char32_t c);
    // The length of the run from the start of `bytes` of ASCII bytes that
    // the format holds as they are.
    std::size_t PlainRun(std::string_view bytes) const;
    bool IsPlain(unsigned char b) const {
        return b < 0x80 && b >= (holds_ == Holds::XmlCharactersOnly ? 0x20 : 0x01) &&
               b != static_cast<unsigned char>(doubled_);
    }

    Holds holds_;
    char doubled_;
    std::size_t maxBytesPerByte_ = 4;
    std::array<ByteText, 256> table_;
    std::array<bool, 256> plain_{}; // IsPlain, by byte
    // The ASCII bytes the format holds decode to themselves: PlainRun's
    // runs are copied as they are.
    bool asciiCopies_ = true;
    std::size_t replaced_ = 0;
    std::size_t undefined_ = 0;
    std::string replacedExample_, undefinedExample_;
    int firstUndefined_ = -1;
    bool utf8Page_ = false;
    std::unique_ptr<detail::SystemDecoder> system_; // null when the table decodes every cell
    std::u32string codePoints_;
};

// The first kExampleCharacters characters of a UTF-8 text (cut between
// characters): enough of a cell to find it by.
constexpr std::size_t kExampleCharacters = 64;
std::string ExampleText(std::string_view utf8);

// Appends the UTF-8 of a code point.
void AppendUtf8(std::string &out, char32_t codePoint);

bool IsValidUtf8(std::string_view text);

// The text a display shows for an 8-bit text of a conversion (a file name,
// a summary): text that is valid UTF-8 stays as it is; any other is read
// in `codePage`, Windows-1252 unless told.
std::string DisplayText(std::string_view text, const CodePage &codePage = CodePage::Windows1252());

} // namespace formats
} // namespace quentra
