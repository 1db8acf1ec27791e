// SPDX-License-Identifier: MIT
// File names between the library's UTF-8 and the system's UTF-16 (see
// wide_names_win32.h).

#include "conversion/platform/wide_names_win32.h"
#include "conversion/platform/failures.h"

#include <cstdint>
#include <cwchar>
#include <string>

#include <windows.h>

namespace quentra::platform {

namespace {

// A character of a name beyond what UTF-8 can hold: the system's
// functions are never asked about it.
[[noreturn]] void ThrowNotAName(const std::string &name) {
    throw IoFailure(ERROR_INVALID_NAME, FailureText(ERROR_INVALID_NAME, name));
}

// Decodes the UTF-8 (or WTF-8, see wide_names_win32.h) name into `wide`;
// false for bytes that are neither.
bool DecodeName(const std::string &name, std::wstring &wide) {
    wide.clear();
    wide.reserve(name.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(name.c_str());
    const std::size_t size = std::char_traits<char>::length(name.c_str()); // up to a NUL
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::uint32_t code;
        std::size_t length;
        std::uint32_t least;
        if (lead < 0x80) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            length = 4;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF)
            return false;
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code)); // a lone surrogate included
        }
    }
    return true;
}

// The name as the wide functions take it.
std::wstring Widen(const std::string &text) {
    std::wstring wide;
    if (!DecodeName(text, wide))
        ThrowNotAName(text);
    return wide;
}

} // namespace

std::string NarrowPath(const std::wstring &wide) { return NameFromWide(wide.c_str(), wcslen(wide.c_str())); }

std::string NarrowFullPath(const std::wstring &wide) {
    if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return NarrowPath(L"\\" + wide.substr(7));
    if (wide.compare(0, 4, L"\\\\?\\") == 0)
        return NarrowPath(wide.substr(4));
    return NarrowPath(wide);
}

std::string NameFromWide(const wchar_t *wide, std::size_t length) {
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(wide[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
            const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            name += static_cast<char>(code);
        } else if (code < 0x800) {
            name += static_cast<char>(0xC0 | (code >> 6));
            name += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            name += static_cast<char>(0xE0 | (code >> 12));
            name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            name += static_cast<char>(0xF0 | (code >> 18));
            name += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return name;
}

std::wstring WideName(const std::string &name) { return Widen(name); }

// A file name as the wide functions take it. The ANSI functions stop at
// MAX_PATH characters, even in a program declared aware of long paths, so
// every name goes through the wide ones, and a name too long for the plain
// form is made a full path with the "\\?\" prefix (which also turns off the
// normalisation of "/", "." and "..": the full path has none).
std::wstring WidePath(const std::string &path) {
    std::wstring wide = Widen(path);
    // Folders are limited a little below MAX_PATH (room for an 8.3 name).
    if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0)
        return wide;
    DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (fullLength == 0)
        return wide; // no full form: the functions report what is wrong with it
    std::wstring full(fullLength, L'\0');
    fullLength = GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr);
    full.resize(fullLength);
    if (full.compare(0, 4, L"\\\\.\\") == 0 || full.compare(0, 4, L"\\\\?\\") == 0)
        return full; // a device, or already in the long form
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}

bool IsWideName(const std::string &name) {
    std::wstring wide;
    return DecodeName(name, wide);
}

} // namespace quentra::platform
