// SPDX-License-Identifier: MIT
// The system's own code page converter, behind CodePage and CellDecoder:
// iconv (text_iconv.cpp) or MultiByteToWideChar (text_win32.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {
namespace formats {
namespace detail {

// What the system tells of a code page.
struct SystemPage {
    std::string systemName;             // what SystemDecoder opens
    bool utf8 = false;                  // UTF-8 itself (decoded by our own rule)
    bool table = false;                 // one byte is one character, decoded alone: the table suffices
    std::array<std::string, 256> utf8s; // each byte read on its own
    std::array<bool, 256> undefined{};  // bytes that are no character of the page on their own
};

// Fills `page` for a code page name the conversion accepts; false when the
// system knows no code page of exactly that name (in any letter case, as
// the system itself compares them; no blanks, no "//IGNORE" or other
// flags, no leading zeros) or it is of a kind the conversion refuses.
bool FindSystemPage(const std::string &name, SystemPage &page);

// Every code page name the system knows (iconv's list, Windows' installed
// code pages by number), accepted or not.
std::vector<std::string> SystemCodePageNames();

// The name of the system's ANSI code page: on Windows its own; elsewhere
// the one Windows gives the user's language (AnsiCodePageOfLocale of
// UserLocale), empty for Windows-1252, which is built in.
std::string SystemAnsiCodePageName();

// The ANSI code page Windows assigns to a POSIX locale's language and
// territory ("cs_CZ.UTF-8": 1250; "zh_TW": 950); 1252 for every other.
unsigned AnsiCodePageOfLocale(std::string_view locale);

// The user's locale for characters: LC_ALL, LC_CTYPE or LANG, the first
// one set; empty when none is.
std::string UserLocale();

// Decodes whole texts in one code page. A byte sequence the code page
// leaves undefined gives the code point of its first byte, and decoding
// goes on after that byte.
class SystemDecoder {
  public:
    explicit SystemDecoder(const std::string &systemName);
    ~SystemDecoder();
    SystemDecoder(const SystemDecoder &) = delete;
    SystemDecoder &operator=(const SystemDecoder &) = delete;
    // Appends the code points of `bytes`, every character held back for a
    // mark that might follow given out at the end; returns how many bytes
    // stood for themselves, undefined or part of no valid sequence, and
    // sets `firstUndefined`, where it is below 0, to the first of them.
    std::size_t Decode(std::string_view bytes, std::u32string &out, int &firstUndefined);

  private:
    struct Handle;
    Handle *handle_;
};

} // namespace detail
} // namespace formats
} // namespace quentra
