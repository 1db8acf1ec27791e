// SPDX-License-Identifier: MIT
#include "conversion/formats/text.h"

#include "conversion/formats/text_system.h"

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

// The length of the valid UTF-8 sequence at the start of `text`, and its
// code point; 0 when the first byte starts none.
std::size_t Utf8Sequence(std::string_view text, char32_t &value) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t length;
    if (c < 0x80) {
        value = c;
        return 1;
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
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) ||
        (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF)
        return 0;
    return length;
}

// UTF-8 as a code page: every valid sequence its character, every other
// byte its own code point; returns how many bytes were those.
std::size_t DecodeUtf8(std::string_view bytes, std::u32string &out) {
    std::size_t invalid = 0;
    while (!bytes.empty()) {
        char32_t value;
        std::size_t length = Utf8Sequence(bytes, value);
        if (length == 0) {
            value = static_cast<unsigned char>(bytes[0]);
            length = 1;
            ++invalid;
        }
        out += value;
        bytes.remove_prefix(length);
    }
    return invalid;
}

// What the conversion looks for in a notes file, as ASCII bytes; a code
// page that reads them as anything else cannot hold a notes file.
constexpr const char *kNotesMarkers[] = {"Data entry notes for ", "  Field: ", "\t", "\r", "\n"};

bool Replaces(char32_t c, CellDecoder::Holds holds) {
    if (c == 0)
        return true;
    return holds == CellDecoder::Holds::XmlCharactersOnly &&
           ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF);
}

const char kReplacement[] = "\xEF\xBF\xBD";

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
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t c =
            byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char32_t>(byte);
        page.utf8_[byte] = Utf8Of(c);
        page.undefined_[byte] = byte >= 0x80 && c == static_cast<char32_t>(byte) && byte < 0xA0;
    }
    return page;
}

CodePage CodePage::SystemDefault() {
    std::string name = detail::SystemAnsiCodePageName();
    if (!name.empty()) {
        try {
            return Named(name);
        } catch (const UnknownCodePage &) {
            // A system code page the conversion cannot read: Windows-1252.
        }
    }
    return Windows1252();
}

CodePage CodePage::Named(const std::string &name) {
    detail::SystemPage found;
    // An empty name would be the locale's own code page to iconv.
    if (name.empty() || !detail::FindSystemPage(name, found))
        throw UnknownCodePage("unknown code page '" + name + "'");
    CodePage page;
    page.name_ = name;
    page.utf8_ = found.utf8s;
    page.undefined_ = found.undefined;
    page.utf8Page_ = found.utf8;
    if (!found.utf8 && !found.table)
        page.systemName_ = found.systemName;
    for (const char *marker : kNotesMarkers)
        if (page.Decode(marker) != marker)
            throw UnknownCodePage(
                "code page '" + name +
                "' does not hold a notes file: \"Data entry notes for \", \"  Field: \", TAB, "
                "CR and LF are not their ASCII bytes in it");
    return page;
}

std::vector<std::string> CodePage::AcceptedNames() {
    std::vector<std::string> accepted;
    for (const std::string &name : detail::SystemCodePageNames()) {
        try {
            Named(name);
            accepted.push_back(name);
        } catch (const UnknownCodePage &) {
            // Known to the system, refused here.
        }
    }
    return accepted;
}

std::string CodePage::Decode(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    if (utf8Page_ || !systemName_.empty()) {
        std::u32string codePoints;
        if (utf8Page_)
            DecodeUtf8(text, codePoints);
        else
            detail::SystemDecoder(systemName_).Decode(text, codePoints);
        for (char32_t c : codePoints)
            AppendUtf8(out, c);
        return out;
    }
    for (char c : text)
        out += utf8_[static_cast<unsigned char>(c)];
    return out;
}

CellDecoder::CellDecoder(const CodePage &codePage, Holds holds)
    : holds_(holds), utf8Page_(codePage.utf8Page_) {
    if (!codePage.systemName_.empty())
        system_ = std::make_unique<detail::SystemDecoder>(codePage.systemName_);
    for (int byte = 0; byte < 256; ++byte) {
        unsigned char b = static_cast<unsigned char>(byte);
        const std::string &text = codePage.Utf8(b);
        // A code page may give a control character to a byte above 0x7F,
        // so the test looks at what the byte decodes to.
        bool replace = false;
        std::u32string codePoints;
        DecodeUtf8(text, codePoints);
        for (char32_t c : codePoints)
            replace = replace || Replaces(c, holds);
        replaces_[b] = replace;
        undefinedBytes_[b] = codePage.Undefined(b);
        utf8_[b] = replace ? kReplacement : text;
    }
}

CellDecoder::~CellDecoder() = default;
CellDecoder::CellDecoder(CellDecoder &&) noexcept = default;
CellDecoder &CellDecoder::operator=(CellDecoder &&) noexcept = default;

void CellDecoder::Append(std::string &out, std::string_view bytes) {
    const std::size_t from = out.size();
    const std::size_t replacedBefore = replaced_, undefinedBefore = undefined_;
    if (system_ || utf8Page_) {
        codePoints_.clear();
        undefined_ += utf8Page_ ? DecodeUtf8(bytes, codePoints_) : system_->Decode(bytes, codePoints_);
        AppendCodePoints(out);
    } else {
        for (char c : bytes) {
            unsigned char b = static_cast<unsigned char>(c);
            replaced_ += replaces_[b];
            undefined_ += undefinedBytes_[b];
            out += utf8_[b];
        }
    }
    if (replacedBefore == 0 && replaced_ > 0)
        replacedExample_ = ExampleText(std::string_view(out).substr(from));
    if (undefinedBefore == 0 && undefined_ > 0)
        undefinedExample_ = ExampleText(std::string_view(out).substr(from));
}

std::string ExampleText(std::string_view utf8) {
    std::size_t characters = 0;
    std::size_t at = 0;
    for (; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && characters++ == kExampleCharacters)
            break;
    return std::string(utf8.substr(0, at));
}

void CellDecoder::AppendCodePoints(std::string &out) {
    for (char32_t c : codePoints_) {
        if (Replaces(c, holds_)) {
            ++replaced_;
            out += kReplacement;
        } else {
            AppendUtf8(out, c);
        }
    }
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        char32_t value;
        std::size_t length = Utf8Sequence(text, value);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string DisplayText(std::string_view text, const CodePage &codePage) {
    return IsValidUtf8(text) ? std::string(text) : codePage.Decode(text);
}

} // namespace formats
} // namespace quentra
