// SPDX-License-Identifier: MIT
// Code pages through Windows (MultiByteToWideChar).
#include "conversion/formats/text_system.h"

#include "conversion/formats/text.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <windows.h>

namespace quentra {
namespace formats {
namespace detail {

namespace {

// "1250", "cp1250", "windows-1250", "ibm850", "iso-8859-2" (Windows knows
// the ISO code pages as 28591 and on), "utf-8", "gbk", "uhc",
// "windows-31j"; 0 when the name is none of these.
unsigned CodePageNumber(const std::string &name) {
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Digits only, without a leading zero: "cp01252" is no name of 1252.
    auto number = [](const std::string &digits) -> unsigned {
        if (digits.empty() || digits.size() > 5 || digits[0] == '0')
            return 0;
        unsigned value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    };
    struct Alias {
        const char *name;
        unsigned number;
    } const aliases[] = {{"utf-8", 65001}, {"utf8", 65001},  {"windows-31j", 932},
                         {"ms932", 932},   {"gbk", 936},     {"ms936", 936},
                         {"uhc", 949},     {"mscp949", 949}, {"ms950", 950}};
    for (const Alias &alias : aliases)
        if (lower == alias.name)
            return alias.number;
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

bool IsDoubleByteWindowsPage(unsigned codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The Windows ANSI code pages of one byte fill the bytes they leave
// undefined (Windows-1252's 0x81, 0x8D, 0x8F, 0x90, 0x9D) with the C1
// control of the same value: those bytes are no character of the page,
// as iconv tells on Linux.
bool IsAnsiSingleBytePage(unsigned codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

void AppendWide(std::u32string &out, const wchar_t *wide, int n) {
    for (int i = 0; i < n; ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
            c = 0x10000 + ((c - 0xD800) << 10) +
                (static_cast<char32_t>(static_cast<char16_t>(wide[++i])) - 0xDC00);
        out += c;
    }
}

// The characters of `bytes` when they are all defined; false otherwise.
bool DecodeDefined(unsigned codePage, const char *bytes, int size, std::u32string &out) {
    if (size == 0)
        return true;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, &wide[0], n);
    AppendWide(out, wide.data(), n);
    return true;
}

} // namespace

bool FindSystemPage(const std::string &name, SystemPage &page) {
    unsigned codePage = CodePageNumber(name);
    if (codePage == 0)
        return false;
    page.systemName = std::to_string(codePage);
    page.utf8 = codePage == CP_UTF8;
    CPINFO info;
    if (!page.utf8 && !GetCPInfo(codePage, &info))
        return false;
    if (!page.utf8 && info.MaxCharSize != 1 && !IsDoubleByteWindowsPage(codePage))
        return false;
    page.table = !page.utf8 && info.MaxCharSize == 1;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        std::u32string alone;
        if ((page.utf8 && byte >= 0x80) || !DecodeDefined(codePage, &in, 1, alone)) {
            alone.clear();
            alone += static_cast<char32_t>(byte);
            page.undefined[byte] = page.table;
        } else if (IsAnsiSingleBytePage(codePage) && byte >= 0x80 && byte < 0xA0 &&
                   alone == std::u32string(1, static_cast<char32_t>(byte))) {
            page.undefined[byte] = true;
        }
        page.utf8s[byte].clear();
        for (char32_t c : alone)
            AppendUtf8(page.utf8s[byte], c);
    }
    return true;
}

// Named as on Linux ("Windows-1252"), so that both systems' notices name a
// code page alike.
std::string SystemAnsiCodePageName() {
    const unsigned codePage = GetACP();
    return codePage == CP_UTF8 ? std::string("UTF-8") : "Windows-" + std::to_string(codePage);
}

namespace {
std::vector<std::string> *enumerated = nullptr;
BOOL CALLBACK AddCodePage(LPSTR number) {
    enumerated->push_back(number);
    return TRUE;
}
} // namespace

std::vector<std::string> SystemCodePageNames() {
    std::vector<std::string> names;
    enumerated = &names;
    EnumSystemCodePagesA(AddCodePage, CP_INSTALLED);
    enumerated = nullptr;
    // UTF-8 is no installed code page to every Windows (nor to Wine).
    if (std::find(names.begin(), names.end(), "65001") == names.end())
        names.push_back("65001");
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return std::stoul(a) < std::stoul(b); });
    return names;
}

struct SystemDecoder::Handle {
    unsigned codePage;
};

SystemDecoder::SystemDecoder(const std::string &systemName)
    : handle_(new Handle{static_cast<unsigned>(std::stoul(systemName))}) {}

SystemDecoder::~SystemDecoder() { delete handle_; }

std::size_t SystemDecoder::Decode(std::string_view bytes, std::u32string &out, int &firstUndefined) {
    const unsigned codePage = handle_->codePage;
    std::size_t undefined = 0;
    // The whole cell at once; only a cell with an undefined sequence is
    // walked character by character.
    if (bytes.size() < 0x7FFFFFFF &&
        DecodeDefined(codePage, bytes.data(), static_cast<int>(bytes.size()), out))
        return 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length =
            IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (!DecodeDefined(codePage, bytes.data() + i, static_cast<int>(length), out)) {
            // An undefined sequence: its first byte as the code point of
            // the same number.
            out += static_cast<char32_t>(static_cast<unsigned char>(bytes[i]));
            if (firstUndefined < 0)
                firstUndefined = static_cast<unsigned char>(bytes[i]);
            ++undefined;
            length = 1;
        }
        i += length;
    }
    return undefined;
}

} // namespace detail
} // namespace formats
} // namespace quentra
