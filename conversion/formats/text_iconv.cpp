// SPDX-License-Identifier: MIT
// Code pages through iconv (glibc's converters).
#include "conversion/formats/text_system.h"

#include "conversion/formats/text.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

namespace quentra {
namespace formats {
namespace detail {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
const std::size_t kFailed = static_cast<std::size_t>(-1);

// Letters in upper case, without "-", "_" and blanks: "windows-31j" and
// "WINDOWS_31J" are the same name.
std::string Plain(const std::string &name) {
    std::string plain;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ')
            plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return plain;
}

// The double-byte Windows ANSI code pages, by the names iconv knows them
// under, and UTF-8 (for which the name is "UTF-8").
struct MultiBytePage {
    const char *names[6];
    const char *systemName;
} const kMultiBytePages[] = {
    {{"CP932", "MS932", "WINDOWS31J", "WINDOWS932", "932", nullptr}, "CP932"},
    {{"CP936", "MS936", "WINDOWS936", "GBK", "936", nullptr}, "CP936"},
    {{"CP949", "MSCP949", "UHC", "WINDOWS949", "949", nullptr}, "CP949"},
    {{"CP950", "MS950", "WINDOWS950", "950", nullptr}, "CP950"},
    {{"UTF8", "CP65001", "65001", nullptr}, "UTF-8"},
};

const MultiBytePage *FindMultiBytePage(const std::string &name) {
    std::string plain = Plain(name);
    for (const MultiBytePage &page : kMultiBytePages)
        for (const char *const *n = page.names; *n; ++n)
            if (plain == *n)
                return &page;
    return nullptr;
}

void AppendUtf32(std::u32string &out, const char *begin, const char *end) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(begin);
         p + 4 <= reinterpret_cast<const unsigned char *>(end); p += 4)
        out += static_cast<char32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// How one byte decodes on its own, from the start state.
enum class Alone {
    Character,  // a character at once
    HeldBack,   // a character given out only at the end, held back for a mark that may follow
    Undefined,  // no character of the code page
    Incomplete, // the start of a longer sequence
    Shift,      // no character even at the end: it changes the converter's state
};

Alone DecodeAlone(iconv_t cd, unsigned char byte, std::u32string &out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char buffer[64];
    char *inPtr = &in;
    char *outPtr = buffer;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof buffer;
    std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (done == kFailed)
        return errno == EINVAL ? Alone::Incomplete : Alone::Undefined;
    if (inLeft != 0)
        return Alone::Undefined;
    AppendUtf32(out, buffer, outPtr);
    if (!out.empty())
        return Alone::Character;
    outPtr = buffer;
    outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    AppendUtf32(out, buffer, outPtr);
    return out.empty() ? Alone::Shift : Alone::HeldBack;
}

// glibc's iconv_open drops every character of a name but letters, digits
// and "_-.,:" and reads what follows a "/" as flags ("//IGNORE"), so that
// " cp1252" and "cp1252//IGNORE" would open CP1252. A name of letters,
// digits and "_-.:" only is taken as iconv compares it, letter case aside:
// exactly a name of its list.
bool IsNameCharacters(const std::string &name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' && c != ':')
            return false;
    return true;
}

bool IsExactName(const std::string &name) {
    if (!IsNameCharacters(name))
        return false;
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == kNoConverter)
        return false;
    iconv_close(cd);
    return true;
}

} // namespace

bool FindSystemPage(const std::string &name, SystemPage &page) {
    // The double-byte pages' Windows names ("Windows-932") are ours: iconv
    // knows the same pages only under others.
    // A number alone names a page on Windows only.
    const MultiBytePage *multiByte = FindMultiBytePage(name);
    const bool number = name.find_first_not_of("0123456789") == std::string::npos;
    if (!(multiByte && !number && IsNameCharacters(name)) && !IsExactName(name))
        return false;
    page.systemName = multiByte ? multiByte->systemName : name;
    page.utf8 = multiByte && std::string(multiByte->systemName) == "UTF-8";
    page.table = !multiByte;
    iconv_t cd = iconv_open("UTF-32LE", page.systemName.c_str());
    if (cd == kNoConverter)
        return false;
    bool accepted = true;
    for (int byte = 0; byte < 256 && accepted; ++byte) {
        std::u32string alone;
        switch (DecodeAlone(cd, static_cast<unsigned char>(byte), alone)) {
        case Alone::Character:
            break;
        case Alone::HeldBack:
            page.table = false;
            break;
        case Alone::Undefined:
            alone = static_cast<char32_t>(byte);
            page.undefined[byte] = true;
            break;
        case Alone::Incomplete:
            // A lead byte: accepted only in the double-byte pages above.
            accepted = multiByte != nullptr;
            alone = static_cast<char32_t>(byte);
            break;
        case Alone::Shift:
            accepted = false;
            break;
        }
        page.utf8s[byte].clear();
        for (char32_t c : alone)
            AppendUtf8(page.utf8s[byte], c);
    }
    iconv_close(cd);
    return accepted;
}

std::string SystemAnsiCodePageName() {
    const unsigned codePage = AnsiCodePageOfLocale(UserLocale());
    return codePage == 1252 ? std::string() : "Windows-" + std::to_string(codePage);
}

std::vector<std::string> SystemCodePageNames() {
    // iconv's own list, as "iconv --list" prints it: names separated by
    // commas, blanks and line ends, each followed by "//".
    std::vector<std::string> names;
    std::FILE *list = popen("LC_ALL=C iconv --list 2>/dev/null", "r");
    if (!list)
        return names;
    std::string name;
    for (int c; (c = std::fgetc(list)) != EOF;) {
        if (c == ',' || c == ' ' || c == '\n' || c == '/') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += static_cast<char>(c);
        }
    }
    if (!name.empty())
        names.push_back(name);
    pclose(list);
    return names;
}

struct SystemDecoder::Handle {
    iconv_t cd;
};

SystemDecoder::SystemDecoder(const std::string &systemName)
    : handle_(new Handle{iconv_open("UTF-32LE", systemName.c_str())}) {
    if (handle_->cd == kNoConverter) {
        delete handle_;
        throw UnknownCodePage("unknown code page '" + systemName + "'");
    }
}

SystemDecoder::~SystemDecoder() {
    iconv_close(handle_->cd);
    delete handle_;
}

std::size_t SystemDecoder::Decode(std::string_view bytes, std::u32string &out, int &firstUndefined) {
    std::size_t undefined = 0;
    iconv_t cd = handle_->cd;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    // Gives out what the converter holds back and returns it to its start
    // state.
    auto flush = [&] {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        AppendUtf32(out, buffer, outPtr);
    };
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        int error = errno;
        AppendUtf32(out, buffer, outPtr);
        if (done != kFailed || error == E2BIG)
            continue;
        // An undefined or cut sequence: what came before it, then its first
        // byte as the code point of the same number.
        flush();
        out += static_cast<char32_t>(static_cast<unsigned char>(*in));
        if (firstUndefined < 0)
            firstUndefined = static_cast<unsigned char>(*in);
        ++undefined;
        ++in;
        --inLeft;
    }
    flush();
    return undefined;
}

} // namespace detail
} // namespace formats
} // namespace quentra
