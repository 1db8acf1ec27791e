// SPDX-License-Identifier: MIT
// The code pages a notes file may be written in: every character of every
// accepted code page comes back whole, letters held back for an accent
// included, and the code pages that cannot be read are refused.

#include "conversion/formats/text.h"
#include "conversion/formats/text_system.h"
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
                       std::size_t *replaced = nullptr, std::size_t *undefined = nullptr) {
    CellDecoder decoder(page, holds);
    std::string out;
    decoder.Append(out, cell);
    if (replaced)
        *replaced = decoder.Replaced();
    if (undefined)
        *undefined = decoder.Undefined();
    return out;
}

struct LocaleCase {
    const char *locale;
    unsigned codePage;
};

// The ANSI code page Windows gives each language and territory.
TEST(CodePagesTest, LocaleGivesWindowsAnsiCodePage) {
    const LocaleCase cases[] = {
        {"cs_CZ.UTF-8", 1250},
        {"pl_PL", 1250},
        {"hu_HU.ISO-8859-2", 1250},
        {"sq_AL", 1250},
        {"ru_RU.KOI8-R", 1251},
        {"uk_UA.UTF-8", 1251},
        {"sr_RS@latin", 1251},
        {"el_GR", 1253},
        {"tr_TR.UTF-8", 1254},
        {"az_AZ", 1254},
        {"he_IL", 1255},
        {"fa_IR", 1256},
        {"ur_PK", 1256},
        {"lt_LT", 1257},
        {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},
        {"ja_JP.eucJP", 932},
        {"zh_CN.GB18030", 936},
        {"zh_SG", 936},
        {"ko_KR.UTF-8", 949},
        {"zh_TW.Big5", 950},
        {"zh_HK.UTF-8", 950},
        {"cs", 1250},
        {"de_DE@euro", 1252},
        {"en_US.UTF-8", 1252},
        {"zh", 1252},
        {"csb_PL", 1252},
        {"C", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
    };
    for (const LocaleCase &c : cases)
        EXPECT_EQ(detail::AnsiCodePageOfLocale(c.locale), c.codePage) << c.locale;
}

#ifndef _WIN32
// Sets the locale variables for one test and puts them back after it.
class LocaleVariables {
  public:
    LocaleVariables() {
        for (std::size_t i = 0; i < 3; ++i)
            if (const char *value = std::getenv(kNames[i]))
                saved_[i] = value, had_[i] = true;
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < 3; ++i)
            had_[i] ? setenv(kNames[i], saved_[i].c_str(), 1) : unsetenv(kNames[i]);
    }
    void Set(const char *all, const char *ctype, const char *lang) {
        const char *values[] = {all, ctype, lang};
        for (std::size_t i = 0; i < 3; ++i)
            values[i] ? setenv(kNames[i], values[i], 1) : unsetenv(kNames[i]);
    }

  private:
    static constexpr const char *kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved_[3];
    bool had_[3] = {};
};

// Away from Windows the default code page is the locale's: LC_ALL over
// LC_CTYPE over LANG, an empty one passed over.
TEST(CodePagesTest, DefaultCodePageFollowsTheLocale) {
    LocaleVariables variables;
    struct {
        const char *all, *ctype, *lang;
        const char *name;
    } cases[] = {
        {"cs_CZ.UTF-8", "ru_RU", "el_GR", "Windows-1250"},
        {nullptr, "ru_RU", "el_GR", "Windows-1251"},
        {"", "", "el_GR", "Windows-1253"},
        {nullptr, nullptr, "ja_JP.UTF-8", "Windows-932"},
        {nullptr, nullptr, nullptr, "Windows-1252"},
        {"C", "ru_RU", nullptr, "Windows-1252"},
    };
    for (const auto &c : cases) {
        variables.Set(c.all, c.ctype, c.lang);
        EXPECT_EQ(CodePage::SystemDefault().Name(), c.name) << c.name;
    }
    // The locale's code page decodes: "\xe8" is c with caron in Windows-1250.
    variables.Set("cs_CZ.UTF-8", nullptr, nullptr);
    EXPECT_EQ(DecodeCell(CodePage::SystemDefault(), "\xe8"), "\xc4\x8d");
}
#endif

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

// Bytes that stand for themselves are counted: undefined in the code page,
// a lead byte without its trail byte, a byte of no valid UTF-8 sequence.
TEST(CodePagesTest, UndefinedBytesAndInvalidSequencesCounted) {
    struct Case {
        const char *name; // empty: the built-in Windows-1252
        std::string bytes;
        std::size_t undefined;
    } cases[] = {
        {"",
         "a\x81"
         "b\x8D\x8F\x90\x9D\x80\xFF",
         5},
        {"cp1252",
         "a\x81"
         "b\x8D\x8F\x90\x9D\x80\xFF",
         5},
        {"cp1250", "\x81\x83\x88\x90\x98\x8A", 5},
        {"ISO-8859-1", "\x81\x9F", 0}, // C1 controls there, defined
        {"cp932", "\x82\xA0", 0},
        {"cp932", "\x82", 1},
        {"cp932", "\x82=1", 1},
        {"cp950", "\xA4\t\xA4\xA4", 1},
        {"UTF-8", "\xC3\xA9", 0},
        {"UTF-8", "\xC3\xA9\xE9", 1},
        {"UTF-8", "\xE2\x82", 2},
        {"UTF-8", "\xC0\xAF\xED\xA0\x80", 5}, // an overlong "/" and a surrogate
    };
    for (const Case &c : cases) {
        const CodePage page = *c.name ? CodePage::Named(c.name) : CodePage::Windows1252();
        std::size_t undefined = 99;
        DecodeCell(page, c.bytes, CellDecoder::Holds::AllButNul, nullptr, &undefined);
        EXPECT_EQ(c.undefined, undefined) << c.name << " " << c.bytes;
    }
}

// Only names the system knows exactly, and only code pages in which the
// notes file's markers are their ASCII bytes.
TEST(CodePagesTest, RefusesNamesNotExactlyTheSystemsAndPagesWithoutTheMarkers) {
    for (const char *name : {
             "", " cp1252", "cp1252 ", "cp 1252", "cp1252//IGNORE", "cp1252//TRANSLIT", "UTF-8//IGNORE",
             "cp1252/", "cp01252", "cp-1252x", "\tcp1252",
             // EBCDIC: letters, blanks and line ends elsewhere
             "CP037", "IBM037", "CP1047", "IBM500", "IBM1047",
#ifndef _WIN32
             "1252", "932", "65001", // numbers are Windows' names
#endif
         })
        EXPECT_THROW(CodePage::Named(name), UnknownCodePage) << "'" << name << "'";
    for (const char *name : {
             "cp1252",
             "CP1252",
             "Windows-1252",
             "windows-1250",
             "ISO-8859-2",
             "cp850",
             "utf-8",
             "UTF-8",
             "cp932",
             "windows-31j",
#ifdef _WIN32
             "1252",
             "932",
             "65001",
#endif
         })
        EXPECT_NO_THROW(CodePage::Named(name)) << name;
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

// Bytes as C escapes, for a message.
std::string Escaped(const std::string &bytes) {
    std::string out;
    char hex[5];
    for (char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

// The candidates for a character of a double-byte page: every byte alone
// but LF, then every byte from 0x80 up followed by every byte but LF, each
// on a line of its own for iconv. Left out: 0xA2 0xE8 in Windows-949, which
// iconv refuses, but with -c (glibc 2.36) answers with some 147 KB of
// zeros in place of it and of the bytes after it, line ends included.
std::vector<std::string> DoubleByteCandidates(const CodePage &page) {
    const bool korean = page.Decode("\xB0\xA1") == "\xEA\xB0\x80"; // hangul ga
    std::vector<std::string> candidates;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\n')
            candidates.push_back(std::string(1, static_cast<char>(byte)));
    for (int lead = 0x80; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail)
            if (trail != '\n' && !(korean && lead == 0xA2 && trail == 0xE8))
                candidates.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    return candidates;
}

// A double-byte page against iconv's lines for the candidates (iconv -c,
// so a line of what it cannot decode is empty): the characters are the
// bytes and pairs whose line is not empty, and for a pair not what its two
// bytes give each alone, which is what iconv leaves when it skips a lead
// byte it cannot pair or when the first is a character of its own. All of
// them as one cell decode as the lines joined, LF (a character of its own
// in these pages) included.
void CheckDoubleBytePage(const std::string &name, const CodePage &page, const std::string &lines) {
    const std::vector<std::string> candidates = DoubleByteCandidates(page);
    std::vector<std::string> decoded;
    std::size_t at = 0;
    for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', at)) {
        decoded.push_back(lines.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(candidates.size(), decoded.size()) << name << ": a line of iconv's is missing or split";
    std::string alone[256];
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].size() == 1)
            alone[static_cast<unsigned char>(candidates[i][0])] = decoded[i];
    std::string text = "\n";
    std::string expected = "\n";
    std::size_t singles = 0;
    std::size_t pairs = 0;
    std::vector<std::size_t> characters;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string &candidate = candidates[i];
        if (decoded[i].empty())
            continue;
        if (candidate.size() == 2) {
            const std::string &first = alone[static_cast<unsigned char>(candidate[0])];
            const std::string &second = alone[static_cast<unsigned char>(candidate[1])];
            if (decoded[i] == first || decoded[i] == second || decoded[i] == first + second)
                continue;
        }
        ++(candidate.size() == 1 ? singles : pairs);
        characters.push_back(i);
        text += candidate;
        expected += decoded[i];
    }
    // NUL is replaced in a cell.
    std::size_t nul = expected.find('\0');
    ASSERT_NE(std::string::npos, nul) << name;
    expected.replace(nul, 1, "\xEF\xBF\xBD");
    std::size_t replaced = 0;
    const std::string cell = DecodeCell(page, text, CellDecoder::Holds::AllButNul, &replaced);
    EXPECT_EQ(1u, replaced) << name;
    EXPECT_EQ(expected.size(), cell.size()) << name;
    if (cell != expected) {
        // Which characters differ, each decoded alone.
        std::size_t shown = 0;
        for (std::size_t i : characters) {
            std::string one = DecodeCell(page, candidates[i]);
            if (one != decoded[i] && candidates[i] != std::string(1, '\0') && ++shown <= 20)
                ADD_FAILURE() << name << ": " << Escaped(candidates[i]) << " gives " << Escaped(one)
                              << ", iconv " << Escaped(decoded[i]);
        }
        ADD_FAILURE() << name << ": the whole text differs, " << shown << " characters alone";
    }
    // ASCII but LF (Windows-932 has its half-width katakana too), and
    // thousands of pairs in each page.
    EXPECT_GT(singles, 120u) << name;
    EXPECT_GT(pairs, 7000u) << name;
}

// Every code page name the system lists: for each one accepted, a text of
// all its characters decodes as iconv, run as a separate program, decodes
// it; undefined bytes become the code point of the same number.
TEST(CodePagesTest, EveryAcceptedSystemCodePageComesBackWhole) {
    test::TempDir dir;
    std::size_t singleByte = 0;
    std::set<std::string> seen;
    struct DoubleBytePage {
        std::string name;
        CodePage page;
    };
    std::vector<DoubleBytePage> doubleBytePages;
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
        // Pairs of each double-byte page, so that two of them with the same
        // single bytes are not taken for one.
        bool pairs = false;
        for (const char *pair : {"\x81\x40", "\x81\x41", "\xA4\x40", "\xB0\xA1"}) {
            const std::string decoded = page.Decode(pair);
            pairs = pairs || decoded != page.Decode(std::string(1, pair[0])) + page.Decode(pair + 1);
            table += decoded + '\0';
        }
        if (!seen.insert(table).second)
            continue;
        if (pairs) {
            doubleBytePages.push_back({name, page});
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
    for (std::size_t i = 0; i < doubleBytePages.size(); ++i) {
        std::string text;
        for (const std::string &candidate : DoubleByteCandidates(doubleBytePages[i].page))
            text += candidate + '\n';
        const std::string base = dir.File("d" + std::to_string(i));
        test::WriteFile(base + ".in", text);
        script += "iconv -c -f '" + doubleBytePages[i].name + "' -t UTF-8 < " + base + ".in > " + base +
                  ".out 2>/dev/null\n";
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
        // Every byte once: the undefined ones, as iconv found them, counted.
        std::string all;
        for (int byte = 0; byte < 256; ++byte)
            all += static_cast<char>(byte);
        std::size_t counted = 0;
        DecodeCell(page, all, CellDecoder::Holds::AllButNul, nullptr, &counted);
        EXPECT_EQ(static_cast<std::size_t>(std::count(undefined.begin(), undefined.end(), true)), counted)
            << name;
    }
    // glibc lists some 200 single-byte code pages under a thousand names;
    // some 120 of them hold a notes file (not the EBCDIC pages, whose
    // letters, blanks and line ends are other bytes).
    EXPECT_GT(singleByte, 115u);
    for (std::size_t i = 0; i < doubleBytePages.size(); ++i)
        CheckDoubleBytePage(doubleBytePages[i].name, doubleBytePages[i].page,
                            test::ReadFile(dir.File("d" + std::to_string(i)) + ".out"));
    EXPECT_EQ(4u, doubleBytePages.size()); // 932, 936, 949 and 950
}

#endif

} // namespace
} // namespace formats
} // namespace quentra
