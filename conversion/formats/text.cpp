// SPDX-License-Identifier: MIT
#include "conversion/formats/text.h"

#include "conversion/formats/text_system.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define QUENTRA_SSE2 1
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
        else {
            int first = -1;
            detail::SystemDecoder(systemName_).Decode(text, codePoints, first);
        }
        for (char32_t c : codePoints)
            AppendUtf8(out, c);
        return out;
    }
    for (char c : text)
        out += utf8_[static_cast<unsigned char>(c)];
    return out;
}

CellDecoder::CellDecoder(const CodePage &codePage, Holds holds, char doubled)
    : holds_(holds), doubled_(doubled), utf8Page_(codePage.utf8Page_) {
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
        table_[b].replaced = replace;
        table_[b].undefined = codePage.Undefined(b);
        table_[b].text = replace ? kReplacement : text;
        if (doubled != '\0' && !replace && text == std::string(1, doubled))
            table_[b].text += doubled;
        maxBytesPerByte_ = std::max(maxBytesPerByte_, table_[b].text.size());
        table_[b].fits = table_[b].text.size() <= sizeof table_[b].four;
        if (table_[b].fits)
            std::memcpy(table_[b].four, table_[b].text.data(), table_[b].text.size());
        plain_[b] = IsPlain(b);
        if (IsPlain(b) && (replace || table_[b].undefined || text != std::string(1, static_cast<char>(b))))
            asciiCopies_ = false;
    }
}

CellDecoder::~CellDecoder() = default;
CellDecoder::CellDecoder(CellDecoder &&) noexcept = default;
CellDecoder &CellDecoder::operator=(CellDecoder &&) noexcept = default;

// Inlined where it is called: most cells are short, and a call per run
// would cost as much as the scan.
#if defined(__GNUC__)
#define QUENTRA_INLINE __attribute__((always_inline)) inline
#else
#define QUENTRA_INLINE inline
#endif

QUENTRA_INLINE std::size_t CellDecoder::PlainRun(std::string_view bytes) const {
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#ifdef QUENTRA_SSE2
    // Compared as signed bytes, those above 127 are negative: below the
    // lowest plain byte too.
    const __m128i limit = _mm_set1_epi8(holds_ == Holds::XmlCharactersOnly ? 0x20 : 0x01);
    const __m128i doubled = _mm_set1_epi8(doubled_);
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, limit), _mm_cmpeq_epi8(v, doubled));
        const int stops = _mm_movemask_epi8(stop);
        if (stops)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stops)));
    }
#endif
    // Eight bytes at a time: a top bit set, a byte below the lowest plain
    // one, or the doubled byte (NUL where none is, and NUL is never plain).
    const std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t tops = 0x8080808080808080ull;
    const std::uint64_t below = ones * (holds_ == Holds::XmlCharactersOnly ? 0x20u : 0x01u);
    const std::uint64_t doubled8 = ones * static_cast<unsigned char>(doubled_);
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t same = word ^ doubled8;
        if ((word | ((word - below) & ~word) | ((same - ones) & ~same)) & tops)
            break;
    }
    for (; i < n; ++i)
        if (!plain_[static_cast<unsigned char>(p[i])])
            return i;
    return n;
}

bool CellDecoder::DecodesToItself(std::string_view bytes) const {
    return asciiCopies_ && PlainRun(bytes) == bytes.size();
}

void CellDecoder::Append(std::string &out, std::string_view bytes) {
    if (DecodesToItself(bytes)) {
        out.append(bytes);
        return;
    }
    const std::size_t from = out.size();
    const std::size_t replacedBefore = replaced_, undefinedBefore = undefined_;
    if (system_) {
        AppendSystem(out, bytes);
    } else {
        out.resize(from + MaxBytes(bytes.size()));
        char *end = utf8Page_ ? WriteUtf8Page(&out[from], bytes) : WriteTable(&out[from], bytes);
        out.resize(static_cast<std::size_t>(end - out.data()));
    }
    if (FirstMet(replacedBefore, undefinedBefore))
        NoteExamples(std::string_view(out).substr(from), replacedBefore, undefinedBefore);
}

char *CellDecoder::Write(char *out, std::string_view bytes) {
    if (system_)
        throw std::logic_error("a cell of a system code page written in place");
    const std::size_t replacedBefore = replaced_, undefinedBefore = undefined_;
    char *end = utf8Page_ ? WriteUtf8Page(out, bytes) : WriteTable(out, bytes);
    if (FirstMet(replacedBefore, undefinedBefore))
        NoteExamples(std::string_view(out, static_cast<std::size_t>(end - out)), replacedBefore,
                     undefinedBefore);
    return end;
}

void CellDecoder::NoteExamples(std::string_view written, std::size_t replacedBefore,
                               std::size_t undefinedBefore) {
    const bool replacedFirst = replacedBefore == 0 && replaced_ > 0;
    const bool undefinedFirst = undefinedBefore == 0 && undefined_ > 0;
    // The cell as decoded, its doubled bytes once.
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        text += written[i];
        if (doubled_ != '\0' && written[i] == doubled_)
            ++i;
    }
    if (replacedFirst)
        replacedExample_ = ExampleText(text);
    if (undefinedFirst)
        undefinedExample_ = ExampleText(text);
}

std::string ExampleText(std::string_view utf8) {
    std::size_t characters = 0;
    std::size_t at = 0;
    for (; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && characters++ == kExampleCharacters)
            break;
    return std::string(utf8.substr(0, at));
}

char *CellDecoder::WriteTable(char *out, std::string_view bytes) {
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        if (asciiCopies_) {
            const std::size_t run = PlainRun(std::string_view(p, static_cast<std::size_t>(end - p)));
            std::memcpy(out, p, run);
            out += run;
            p += run;
        }
        // The bytes up to the next plain ASCII one, from the table.
        for (; p < end; ++p) {
            const unsigned char b = static_cast<unsigned char>(*p);
            if (asciiCopies_ && plain_[b])
                break;
            const ByteText &text = table_[b];
            replaced_ += text.replaced;
            if (text.undefined) {
                ++undefined_;
                if (firstUndefined_ < 0)
                    firstUndefined_ = b;
            }
            if (text.fits)
                std::memcpy(out, text.four, 4);
            else
                std::memcpy(out, text.text.data(), text.text.size());
            out += text.text.size();
        }
    }
    return out;
}

char *CellDecoder::WriteCodePoint(char *out, char32_t c) {
    if (Replaces(c, holds_)) {
        ++replaced_;
        std::memcpy(out, kReplacement, 3);
        return out + 3;
    }
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
        if (doubled_ != '\0' && c == static_cast<unsigned char>(doubled_))
            *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char *CellDecoder::WriteUtf8Page(char *out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t run = PlainRun(bytes);
        std::memcpy(out, bytes.data(), run);
        out += run;
        bytes.remove_prefix(run);
        if (bytes.empty())
            break;
        char32_t value;
        std::size_t length = Utf8Sequence(bytes, value);
        if (length == 0) {
            // A byte of no valid sequence: the code point of its value.
            const unsigned char b = static_cast<unsigned char>(bytes[0]);
            ++undefined_;
            if (firstUndefined_ < 0)
                firstUndefined_ = b;
            out = WriteCodePoint(out, b);
            length = 1;
        } else {
            out = WriteCodePoint(out, value);
        }
        bytes.remove_prefix(length);
    }
    return out;
}

void CellDecoder::AppendSystem(std::string &out, std::string_view bytes) {
    if (!asciiCopies_) {
        // Not met in the code pages a notes file can be in (their ASCII is
        // ASCII), and exact all the same: the whole cell at once.
        codePoints_.clear();
        undefined_ += system_->Decode(bytes, codePoints_, firstUndefined_);
        AppendCodePoints(out);
        return;
    }
    // The system's converter takes every stretch that holds a byte above
    // 127 or one the format does not hold as it is, with the plain ASCII
    // byte on either side of it: the one before may be a letter that an
    // accent after it joins, the one after may be the trail byte of a
    // double-byte character. A plain ASCII byte between two plain ones is
    // a character of its own in every code page taken, so the runs
    // between are copied.
    const std::size_t n = bytes.size();
    for (std::size_t at = 0; at < n;) {
        const std::size_t run = PlainRun(bytes.substr(at));
        if (at + run == n) {
            out.append(bytes.data() + at, run);
            return;
        }
        // The run's last byte goes with the stretch after it.
        std::size_t end = at + run;
        if (run > 0) {
            out.append(bytes.data() + at, run - 1);
            at = end - 1;
        }
        // The stretch: up to and including the first byte of a plain run
        // of three bytes or more, or to the end.
        for (;;) {
            while (end < n && !IsPlain(static_cast<unsigned char>(bytes[end])))
                ++end;
            if (end == n)
                break;
            const std::size_t plain = PlainRun(bytes.substr(end));
            if (plain >= 3) {
                ++end;
                break;
            }
            end += plain;
        }
        codePoints_.clear();
        undefined_ += system_->Decode(bytes.substr(at, end - at), codePoints_, firstUndefined_);
        AppendCodePoints(out);
        at = end;
    }
}

void CellDecoder::AppendCodePoints(std::string &out) {
    char utf8[8];
    for (char32_t c : codePoints_)
        out.append(utf8, static_cast<std::size_t>(WriteCodePoint(utf8, c) - utf8));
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
