// SPDX-License-Identifier: MIT
// The code pages a notes file may be written in: every character of every
// accepted code page comes back whole, letters held back for an accent
// included, and the code pages that cannot be read are refused.

#include "conversion/formats/text.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace quentra {
namespace formats {
namespace {

std::string Utf8(std::u32string_view codePoints) {
    std::string out;
    for (char32_t c : codePoints)
        AppendUtf8(out, c);
    return out;
}

std::string DecodeCell(const CodePage &page, const std::string &cell,
                       CellDecoder::Holds holds = CellDecoder::Holds::AllButNul,
                       std::size_t *replaced = nullptr) {
    CellDecoder decoder(page, holds);
    std::string out;
    decoder.Append(out, cell);
    if (replaced)
        *replaced = decoder.Replaced();
    return out;
}

TEST(CodePagesTest, LettersHeldBackForAnAccentAreGivenOut) {
    // Windows-1258 and Windows-1255 hold a letter back until they know no
    // combining mark follows it; the cell's end must give it out.
    const CodePage vietnamese = CodePage::Named("windows-1258");
    EXPECT_EQ("Nguyen Van A", DecodeCell(vietnamese, "Nguyen Van A"));
    EXPECT_EQ("Nguyen Van A", vietnamese.Decode("Nguyen Van A"));
    // A with a combining acute: composed (glibc) or as two characters (Windows).
    const std::string acute = DecodeCell(vietnamese, "A\xEC");
    EXPECT_TRUE(acute == "\xC3\x81" || acute == "A\xCC\x81") << acute;
    // An undefined byte after a held letter keeps its place.
    EXPECT_EQ("A\xC2\x81"
              "B",
              DecodeCell(vietnamese, "A\x81"
                                     "B"));
    // Cells are decoded each on its own: no accent joins the cell before.
    CellDecoder decoder(vietnamese, CellDecoder::Holds::AllButNul);
    std::string out;
    decoder.Append(out, "A");
    decoder.Append(out, "\xEC");
    EXPECT_EQ("A\xCC\x81", out);

    // The Hebrew letters alef to tav (0xE0 to 0xFA) and the three Yiddish
    // ligatures (0xD4 to 0xD6).
    std::string hebrew;
    std::u32string expected;
    for (int byte = 0xE0; byte <= 0xFA; ++byte) {
        hebrew += static_cast<char>(byte);
        expected += static_cast<char32_t>(0x05D0 + byte - 0xE0);
    }
    hebrew += "\xD4\xD5\xD6";
    expected += U"\u05F0\u05F1\u05F2";
    EXPECT_EQ(Utf8(expected), DecodeCell(CodePage::Named("cp1255"), hebrew));
    EXPECT_EQ(Utf8(expected), CodePage::Named("cp1255").Decode(hebrew));
}

TEST(CodePagesTest, DoubleByteWindowsCodePagesAndUtf8) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"cp932", "\x82\xA0 (\x93\xFA)", "\xE3\x81\x82 (\xE6\x97\xA5)"}, // hiragana a, "day"
        {"windows-31j", "\x83\x41", "\xE3\x82\xA2"},                     // katakana a
        {"cp936", "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},       // "hello"
        {"GBK", "\xD6\xD0", "\xE4\xB8\xAD"},
        {"cp949", "\xB0\xA1", "\xEA\xB0\x80"}, // hangul ga
        {"UHC", "\x81\x41", "\xEA\xB0\x82"},
        {"cp950", "\xA4\xA4", "\xE4\xB8\xAD"},
        // A lead byte without its trail byte, or before a byte below 0x40,
        // is its own code point; the byte after it stays a character.
        {"cp932", "\x82", "\xC2\x82"},
        {"cp932", "\x82=1", "\xC2\x82=1"},
        {"cp950", "\xA4\t", "\xC2\xA4\t"},
        {"UTF-8", "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"}, // a byte that is not UTF-8 is its own code point
        {"utf8", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const Case &c : cases) {
        const CodePage page = CodePage::Named(c.name);
        EXPECT_EQ(c.utf8, DecodeCell(page, c.bytes)) << c.name << " " << c.bytes;
        EXPECT_EQ(c.utf8, page.Decode(c.bytes)) << c.name << " " << c.bytes;
    }
    // NUL and control characters in a double-byte cell: replaced and counted.
    std::size_t replaced = 0;
    EXPECT_EQ("\xC2\x82\xEF\xBF\xBD\xEF\xBF\xBD",
              DecodeCell(CodePage::Named("cp932"), test::Bytes("\x82\0\x01"),
                         CellDecoder::Holds::XmlCharactersOnly, &replaced));
    EXPECT_EQ(2u, replaced);
    EXPECT_EQ("\xEF\xBF\xBD\x01", DecodeCell(CodePage::Named("UTF-8"), test::Bytes("\0\x01"),
                                             CellDecoder::Holds::AllButNul, &replaced));
    EXPECT_EQ(1u, replaced);
    // Characters XML cannot hold, from UTF-8.
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", DecodeCell(CodePage::Named("UTF-8"), "\xEF\xBF\xBE\xEF\xBF\xBF",
                                                     CellDecoder::Holds::XmlCharactersOnly, &replaced));
    EXPECT_EQ(2u, replaced);
}

TEST(CodePagesTest, RefusesWhatIsNotReadByteForByte) {
    // Shift bytes (ISO-2022, the EBCDIC double-byte pages), four-byte
    // sequences with digits in them (GB18030), trail bytes below 0x40
    // (Johab, Shift-JIS, Big5), and the UTF-16 and UTF-7 forms.
    for (const char *name : {"IBM930", "IBM939", "IBM1399", "ISO-2022-JP", "ISO-2022-KR", "GB18030", "JOHAB",
                             "SHIFT_JIS", "BIG5", "UTF-16", "UTF-16LE", "UTF-7", "UCS-2", "UTF-32"})
        EXPECT_THROW(CodePage::Named(name), UnknownCodePage) << name;
}

#ifndef _WIN32

// Runs a command through the shell; true when it exits 0.
bool RunCommand(const std::string &command, std::string &output) {
    output.clear();
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

std::vector<std::string> SystemCodePageNames() {
    std::string listing;
    EXPECT_TRUE(RunCommand("iconv -l", listing));
    std::vector<std::string> names;
    std::string name;
    for (char c : listing + "\n") {
        if (c == ',' || c == ' ' || c == '\n') {
            while (!name.empty() && name.back() == '/')
                name.pop_back();
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

// The bytes a single-byte code page leaves undefined, found by iconv's
// complaints about the whole text, one run per byte it stops at: the slow
// road, for the pages whose lines the run of all pages cannot split.
void UndefinedByComplaints(const std::string &name, const std::string &file, std::vector<bool> &undefined) {
    for (;;) {
        std::string text;
        for (int byte = 0; byte < 256; ++byte)
            if (!undefined[byte])
                text += static_cast<char>(byte);
        test::WriteFile(file, text);
        std::string complaint;
        if (RunCommand("LC_ALL=C iconv -f '" + name + "' -t UTF-8 < " + file + " 2>&1 >/dev/null", complaint))
            return;
        std::size_t position = complaint.find("position ");
        ASSERT_NE(std::string::npos, position) << name << ": " << complaint;
        undefined[static_cast<unsigned char>(text.at(std::stoul(complaint.substr(position + 9))))] = true;
    }
}

// Every code page name the system lists: for each one accepted, a text of
// all its characters decodes as iconv, run as a separate program, decodes
// it; undefined bytes become the code point of the same number.
TEST(CodePagesTest, EveryAcceptedSystemCodePageComesBackWhole) {
    test::TempDir dir;
    std::size_t singleByte = 0;
    std::size_t doubleByte = 0;
    std::set<std::string> seen;
    struct SingleBytePage {
        std::string name;
        CodePage page;
        char lineEnd; // the byte that ends a line in it
    };
    std::vector<SingleBytePage> pages;
    for (const std::string &name : SystemCodePageNames()) {
        CodePage page = CodePage::Windows1252();
        try {
            page = CodePage::Named(name);
        } catch (const UnknownCodePage &) {
            continue;
        }
        // Names of one code page (aliases) are checked once.
        std::string table;
        for (int byte = 0; byte < 256; ++byte)
            table += page.Utf8(static_cast<unsigned char>(byte)) + '\0';
        table += page.Decode("A\xEC");
        if (!seen.insert(table).second)
            continue;
        if (page.Decode("\x81\x40") != page.Decode("\x81") + page.Decode("\x40")) {
            // The double-byte pages and UTF-8: their own test above.
            ++doubleByte;
            continue;
        }
        // LF where the page has it at 0x0A, else where it has it at all
        // (EBCDIC's 0x25); iconv's lines tell whether that holds.
        char lineEnd = '\n';
        for (int byte = 0; byte < 256 && page.Decode("\n") != "\n"; ++byte)
            if (page.Utf8(static_cast<unsigned char>(byte)) == "\n") {
                lineEnd = static_cast<char>(byte);
                break;
            }
        pages.push_back({name, page, lineEnd});
    }

    // iconv on every page in one shell, each page's text: every byte on a
    // line of its own, then all 256 bytes in one run, where a letter may
    // meet the accent after it. With -c iconv drops what it cannot decode,
    // so an empty line is an undefined byte, and the run of all bytes
    // comes out as that of the defined ones would.
    std::string script;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string text;
        for (int byte = 0; byte < 256; ++byte)
            if (static_cast<char>(byte) != pages[i].lineEnd)
                text += std::string{static_cast<char>(byte), pages[i].lineEnd};
        for (int byte = 0; byte < 256; ++byte)
            text += static_cast<char>(byte);
        const std::string base = dir.File(std::to_string(i));
        test::WriteFile(base + ".in", text);
        script +=
            "iconv -c -f '" + pages[i].name + "' -t UTF-8 < " + base + ".in > " + base + ".out 2>/dev/null\n";
    }
    test::WriteFile(dir.File("all.sh"), script);
    std::string ignored;
    RunCommand("sh " + dir.File("all.sh"), ignored);

    const std::string file = dir.File("text");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string &name = pages[i].name;
        const CodePage &page = pages[i].page;
        const std::string lines = test::ReadFile(dir.File(std::to_string(i)) + ".out");
        std::vector<bool> undefined(256, false);
        std::string expected;
        std::size_t at = 0;
        bool split = true;
        for (int byte = 0; byte < 256 && split; ++byte) {
            if (static_cast<char>(byte) == pages[i].lineEnd)
                continue;
            std::size_t end = lines.find('\n', at);
            if (end == std::string::npos) {
                split = false;
                break;
            }
            std::string line = lines.substr(at, end - at);
            at = end + 1;
            if (line.empty())
                undefined[byte] = true;
        }
        // The run of all bytes follows the 255 lines; a page in which
        // another byte too is LF has more.
        std::string whole = split ? lines.substr(at) : std::string();
        std::string text;
        for (int byte = 0; byte < 256; ++byte)
            if (!undefined[byte])
                text += static_cast<char>(byte);
        if (!split || page.Decode(text) != whole) {
            std::fill(undefined.begin(), undefined.end(), false);
            UndefinedByComplaints(name, file, undefined);
            text.clear();
            for (int byte = 0; byte < 256; ++byte)
                if (!undefined[byte])
                    text += static_cast<char>(byte);
            test::WriteFile(file, text);
            ASSERT_TRUE(RunCommand("iconv -f '" + name + "' -t UTF-8 < " + file, whole)) << name;
        }
        expected = whole;
        for (int byte = 0; byte < 256; ++byte) {
            std::string alone;
            AppendUtf8(alone, static_cast<char32_t>(byte));
            if (undefined[byte]) {
                EXPECT_EQ(alone, page.Decode(std::string(1, static_cast<char>(byte)))) << name << " " << byte;
            }
        }
        ++singleByte;
        EXPECT_EQ(expected, page.Decode(text)) << name;
        // Through the cell decoder, NUL replaced.
        std::string withoutNul = expected;
        std::size_t nuls = 0;
        for (std::size_t nul = withoutNul.find('\0'); nul != std::string::npos; nul = withoutNul.find('\0')) {
            withoutNul.replace(nul, 1, "\xEF\xBF\xBD");
            ++nuls;
        }
        std::size_t replaced = 0;
        EXPECT_EQ(withoutNul, DecodeCell(page, text, CellDecoder::Holds::AllButNul, &replaced)) << name;
        EXPECT_EQ(nuls, replaced) << name;
    }
    // glibc lists some 200 single-byte code pages under a thousand names.
    EXPECT_GT(singleByte, 150u);
    EXPECT_GE(doubleByte, 2u); // those with a character at 0x81 0x40 (932, 936)
}

#endif

} // namespace
} // namespace formats
} // namespace quentra
