// SPDX-License-Identifier: MIT
// The cell decoder, which decodes in runs, against plain references that
// take one byte (or, through the system's converter, one whole cell) at a
// time: random cells and the edges of the runs (a run crossing the
// scanner's word and block boundaries, a byte above 127 at every offset, a
// lead byte at the end, a letter before an accent).

#include "conversion/formats/text.h"
#include "conversion/formats/text_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quentra {
namespace formats {
namespace {

struct Decoded {
    std::string utf8;
    std::size_t replaced = 0;
    std::size_t undefined = 0;
    int firstUndefined = -1;
};

bool Unholdable(char32_t c, CellDecoder::Holds holds) {
    if (c == 0)
        return true;
    return holds == CellDecoder::Holds::XmlCharactersOnly &&
           ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF);
}

void Put(Decoded &out, char32_t c, CellDecoder::Holds holds, char doubled) {
    if (Unholdable(c, holds)) {
        out.utf8 += "\xEF\xBF\xBD";
        ++out.replaced;
    } else {
        AppendUtf8(out.utf8, c);
        if (doubled != '\0' && c == static_cast<char32_t>(doubled))
            out.utf8 += doubled;
    }
}

void Stood(Decoded &out, unsigned char byte) {
    ++out.undefined;
    if (out.firstUndefined < 0)
        out.firstUndefined = byte;
}

// The length of the well-formed UTF-8 sequence at `at` (the table of
// RFC 3629, byte by byte), 0 for none.
std::size_t WellFormed(const std::string &s, std::size_t at) {
    auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100u; };
    const unsigned b = byte(at);
    auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    if (b < 0x80)
        return 1;
    if (in(b, 0xC2, 0xDF))
        return in(byte(at + 1), 0x80, 0xBF) ? 2 : 0;
    unsigned lo = 0x80, hi = 0xBF;
    std::size_t length = 0;
    if (b == 0xE0)
        lo = 0xA0, length = 3;
    else if (b == 0xED)
        hi = 0x9F, length = 3;
    else if (in(b, 0xE1, 0xEF))
        length = 3;
    else if (b == 0xF0)
        lo = 0x90, length = 4;
    else if (b == 0xF4)
        hi = 0x8F, length = 4;
    else if (in(b, 0xF1, 0xF3))
        length = 4;
    else
        return 0;
    if (!in(byte(at + 1), lo, hi))
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!in(byte(at + k), 0x80, 0xBF))
            return 0;
    return length;
}

char32_t CodePointAt(const std::string &s, std::size_t at, std::size_t length) {
    const unsigned char b = static_cast<unsigned char>(s[at]);
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = c << 6 | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return c;
}

// A code page and how the reference reads it.
struct Page {
    std::string name;
    CodePage page;
    enum { ByteTable, WholeCell, Utf8 } reading;
    std::string systemName;
};

Page Open(const std::string &name) {
    if (name == "Windows-1252")
        return {name, CodePage::Windows1252(), Page::ByteTable, ""};
    detail::SystemPage found;
    EXPECT_TRUE(detail::FindSystemPage(name, found)) << name;
    return {name, CodePage::Named(name),
            found.utf8    ? Page::Utf8
            : found.table ? Page::ByteTable
                          : Page::WholeCell,
            found.systemName};
}

Decoded Reference(const Page &page, const std::string &cell, CellDecoder::Holds holds, char doubled) {
    Decoded out;
    switch (page.reading) {
    case Page::ByteTable:
        for (char ch : cell) {
            const unsigned char b = static_cast<unsigned char>(ch);
            const std::string &text = page.page.Utf8(b);
            bool unholdable = false;
            for (std::size_t at = 0; at < text.size();) {
                std::size_t length = WellFormed(text, at);
                unholdable = unholdable || Unholdable(CodePointAt(text, at, length), holds);
                at += length;
            }
            if (unholdable) {
                out.utf8 += "\xEF\xBF\xBD";
                ++out.replaced;
            } else {
                out.utf8 += text;
                if (doubled != '\0' && text == std::string(1, doubled))
                    out.utf8 += doubled;
            }
            if (page.page.Undefined(b))
                Stood(out, b);
        }
        break;
    case Page::Utf8:
        for (std::size_t at = 0; at < cell.size();) {
            std::size_t length = WellFormed(cell, at);
            if (length == 0) {
                const unsigned char b = static_cast<unsigned char>(cell[at]);
                Put(out, b, holds, doubled);
                Stood(out, b);
                length = 1;
            } else {
                Put(out, CodePointAt(cell, at, length), holds, doubled);
            }
            at += length;
        }
        break;
    case Page::WholeCell: {
        std::u32string codePoints;
        detail::SystemDecoder system(page.systemName);
        int first = -1;
        out.undefined = system.Decode(cell, codePoints, first);
        out.firstUndefined = first;
        for (char32_t c : codePoints)
            Put(out, c, holds, doubled);
        break;
    }
    }
    return out;
}

// Cells at the edges of the runs, for a page whose bytes of interest are
// `high` (bytes above 127, lead bytes, accents).
std::vector<std::string> EdgeCells(const std::string &high) {
    std::vector<std::string> cells = {"", "a", "\x80", std::string(1, '\0'), "\t\r\n", std::string(64, 'x')};
    for (char h : high) {
        for (std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48}) {
            // One byte of interest at every offset of an ASCII run.
            for (std::size_t at = 0; at < length; ++at) {
                std::string cell(length, 'a');
                cell[at] = h;
                cells.push_back(cell);
            }
            // Ending in it (a lead byte without its trail byte), and
            // followed by a byte that may be its trail byte or an accent's
            // letter before it.
            cells.push_back(std::string(length, 'b') + h);
            cells.push_back(std::string(length, 'b') + h + "A" + std::string(length, 'c'));
            cells.push_back(std::string(length, 'b') + h + h + "@" + std::string(2, 'c') + h);
        }
    }
    return cells;
}

std::string RandomCell(std::mt19937 &random, const std::string &high) {
    std::uniform_int_distribution<int> length(0, 80), kind(0, 9), any(0, 255);
    std::string cell;
    for (int n = length(random); n > 0; --n) {
        switch (kind(random)) {
        case 0:
            cell += static_cast<char>(any(random));
            break;
        case 1:
        case 2:
            cell += high[static_cast<std::size_t>(any(random)) % high.size()];
            break;
        case 3:
            cell += "\0\t\x01\x1F=@A~\x7F\""[any(random) % 11];
            break;
        default:
            cell += static_cast<char>('a' + any(random) % 26);
        }
    }
    return cell;
}

TEST(CellDecoderTest, RunsDecodeAsTheReferenceDoes) {
    struct Case {
        const char *name;
        std::string high; // the bytes of interest in this page
    } cases[] = {
        {"Windows-1252", "\x80\x81\x8D\x9F\xA0\xE9\xFF"},
        {"cp1250", "\x81\x83\x8A\xB9\xE8"},
        {"cp850", "\x81\x82\xB0\xFF"},
        {"ISO-8859-1", "\x80\x85\x9F\xE9"},
        {"cp1258", "\xCC\xDE\xEC\xD2\xF2\xC3\xE0"}, // accents and letters they join
        {"cp1255", "\xC4\xC8\xD2\xE0\xE9\xFF"},
        {"cp932", "\x81\x82\x9F\xA0\xE0\xFC\xFD\xA4"},
        {"cp936", "\x80\x81\xC4\xE3\xFE\xFF"},
        {"cp949", "\x81\xB0\xA1\xC9\xFE\xFF"},
        {"cp950", "\x81\xA4\xA1\xF9\xFE\xFF"},
        {"UTF-8", "\xC2\xC3\xA9\xE0\xED\xA0\xBF\xEF\xBE\xF0\x9F\x98\xF4\x8F\xF5\xFF\x80"},
    };
    std::mt19937 random(31);
    for (const Case &c : cases) {
        const Page page = Open(c.name);
        std::vector<std::string> cells = EdgeCells(c.high);
        for (int n = 0; n < 3000; ++n)
            cells.push_back(RandomCell(random, c.high));
        // Decoded for each format, and for csv with its quotes doubled.
        const struct {
            CellDecoder::Holds holds;
            char doubled;
        } uses[] = {{CellDecoder::Holds::AllButNul, '\0'},
                    {CellDecoder::Holds::XmlCharactersOnly, '\0'},
                    {CellDecoder::Holds::AllButNul, '"'}};
        for (const auto &use : uses) {
            for (const std::string &cell : cells) {
                const std::string what = std::string(c.name) + " " + testing::PrintToString(cell);
                const Decoded expected = Reference(page, cell, use.holds, use.doubled);
                CellDecoder decoder(page.page, use.holds, use.doubled);
                std::string out = "kept";
                decoder.Append(out, cell);
                ASSERT_EQ("kept" + expected.utf8, out) << what;
                ASSERT_EQ(expected.replaced, decoder.Replaced()) << what;
                ASSERT_EQ(expected.undefined, decoder.Undefined()) << what;
                ASSERT_EQ(expected.firstUndefined, decoder.FirstUndefined()) << what;
                // Told only where it is so (a TAB or a byte above 127 may
                // decode to itself too, unseen).
                if (decoder.DecodesToItself(cell)) {
                    ASSERT_EQ(cell, expected.utf8) << what;
                }
                // In place, into room of exactly the most it may take.
                CellDecoder inPlace(page.page, use.holds, use.doubled);
                if (inPlace.WritesInPlace()) {
                    std::vector<char> room(inPlace.MaxBytes(cell.size()));
                    char *end = inPlace.Write(room.data(), cell);
                    ASSERT_EQ(expected.utf8, std::string(room.data(), end)) << what;
                    ASSERT_EQ(expected.replaced, inPlace.Replaced()) << what;
                    ASSERT_EQ(expected.undefined, inPlace.Undefined()) << what;
                }
            }
        }
    }
}

// The first byte counted stays the first over the cells after it.
TEST(CellDecoderTest, FirstUndefinedIsTheFirstMet) {
    CellDecoder decoder(CodePage::Named("UTF-8"), CellDecoder::Holds::AllButNul);
    std::string out;
    decoder.Append(out, "plain");
    EXPECT_EQ(-1, decoder.FirstUndefined());
    decoder.Append(out, "ok \xC3\xA9 \xF0\x9F\x98");
    EXPECT_EQ(0xF0, decoder.FirstUndefined());
    decoder.Append(out, "\xFF");
    EXPECT_EQ(0xF0, decoder.FirstUndefined());
    EXPECT_EQ(4u, decoder.Undefined());
}

// The example of a cell is the cell as decoded: a doubled quote once.
TEST(CellDecoderTest, ExamplesAreTheCellsAsDecoded) {
    CellDecoder decoder(CodePage::Windows1252(), CellDecoder::Holds::AllButNul, '"');
    std::vector<char> room(decoder.MaxBytes(11));
    std::string_view cell = std::string_view("say \"x\" \x81\0!", 11);
    char *end = decoder.Write(room.data(), cell);
    EXPECT_EQ(std::string("say \"\"x\"\" \xC2\x81\xEF\xBF\xBD!"), std::string(room.data(), end));
    EXPECT_EQ("say \"x\" \xC2\x81\xEF\xBF\xBD!", decoder.UndefinedExample());
    EXPECT_EQ("say \"x\" \xC2\x81\xEF\xBF\xBD!", decoder.ReplacedExample());
}

} // namespace
} // namespace formats
} // namespace quentra
