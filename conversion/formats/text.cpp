// SPDX-License-Identifier: MIT
#include "conversion/formats/text.h"

#include <cctype>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace quentra {
namespace formats {

namespace {

// Windows-1252 from 0x80 to 0x9F; every other byte is its own code point.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string Utf8Of(char32_t codePoint) {
    std::string text;
    AppendUtf8(text, codePoint);
    return text;
}

#ifdef _WIN32

// "1250", "cp1250", "windows-1250", "ibm850", "iso-8859-2" (Windows knows
// the ISO code pages as 28591 and on); 0 when the name is none of these.
unsigned CodePageNumber(const std::string &name) {
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto number = [](const std::string &digits) -> unsigned {
        if (digits.empty() || digits.size() > 5)
            return 0;
        unsigned value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    };
    for (const char *prefix : {"iso-8859-", "iso8859-", "iso_8859-"}) {
        std::string p = prefix;
        if (lower.compare(0, p.size(), p) == 0) {
            unsigned part = number(lower.substr(p.size()));
            return part >= 1 && part <= 16 ? 28590 + part : 0;
        }
    }
    for (const char *prefix : {"windows-", "cp", "ibm", ""}) {
        std::string p = prefix;
        if (lower.compare(0, p.size(), p) == 0)
            if (unsigned value = number(lower.substr(p.size())))
                return value;
    }
    return 0;
}

bool FillTable(const std::string &name, std::array<std::string, 256> &utf8) {
    unsigned codePage = CodePageNumber(name);
    CPINFO info;
    if (codePage == 0 || !GetCPInfo(codePage, &info) || info.MaxCharSize != 1)
        return false;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        wchar_t wide[4];
        int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
        if (n <= 0) {
            utf8[byte] = Utf8Of(static_cast<char32_t>(byte));
            continue;
        }
        std::string text;
        for (int i = 0; i < n; ++i) {
            char32_t c = wide[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00);
            AppendUtf8(text, c);
        }
        utf8[byte] = text;
    }
    return true;
}

#else

bool FillTable(const std::string &name, std::array<std::string, 256> &utf8) {
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool singleByte = true;
    for (int byte = 0; byte < 256 && singleByte; ++byte) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        unsigned char out[64];
        char *inPtr = &in;
        char *outPtr = reinterpret_cast<char *>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (done == static_cast<std::size_t>(-1) && errno == EINVAL) {
            singleByte = false; // the start of a longer sequence
        } else if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
            utf8[byte] = Utf8Of(static_cast<char32_t>(byte)); // undefined in this code page
        } else {
            std::string text;
            for (unsigned char *p = out; p + 4 <= reinterpret_cast<unsigned char *>(outPtr); p += 4)
                AppendUtf8(text, static_cast<char32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                                       static_cast<std::uint32_t>(p[3]) << 24));
            utf8[byte] = text;
        }
    }
    iconv_close(cd);
    return singleByte;
}

#endif

} // namespace

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

CodePage CodePage::Windows1252() {
    CodePage page;
    page.name_ = "Windows-1252";
    for (int byte = 0; byte < 256; ++byte)
        page.utf8_[byte] =
            Utf8Of(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char32_t>(byte));
    return page;
}

CodePage CodePage::Named(const std::string &name) {
    CodePage page;
    page.name_ = name;
    // An empty name would be the locale's own code page to iconv.
    if (name.empty() || !FillTable(name, page.utf8_))
        throw UnknownCodePage("unknown 8-bit code page '" + name + "'");
    return page;
}

std::string CodePage::Decode(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out += utf8_[static_cast<unsigned char>(c)];
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c < 0xE0) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF5) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = value << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) ||
            (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::string DisplayText(std::string_view text, const CodePage &codePage) {
    return IsValidUtf8(text) ? std::string(text) : codePage.Decode(text);
}

} // namespace formats
} // namespace quentra
