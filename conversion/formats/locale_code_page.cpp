// SPDX-License-Identifier: MIT
// The ANSI code page Windows gives a user's language and territory, for the
// systems that have no ANSI code page of their own: notes files come from
// Windows, so a user in Prague most likely has them in Windows-1250.
#include "conversion/formats/text_system.h"

#include <cstdlib>

namespace quentra {
namespace formats {
namespace detail {

namespace {

struct LanguagePage {
    const char *language; // "cs", or language and territory: "zh_TW"
    unsigned codePage;
};

// Windows' ANSI code page of each language that has one other than 1252;
// a language with a territory first, so that it wins over its language.
const LanguagePage kLanguagePages[] = {
    {"zh_CN", 936}, {"zh_SG", 936}, {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO", 950}, {"cs", 1250},
    {"pl", 1250},   {"hu", 1250},   {"sk", 1250},   {"sl", 1250},   {"hr", 1250},   {"ro", 1250},
    {"sq", 1250},   {"ru", 1251},   {"uk", 1251},   {"bg", 1251},   {"be", 1251},   {"mk", 1251},
    {"sr", 1251},   {"el", 1253},   {"tr", 1254},   {"az", 1254},   {"he", 1255},   {"ar", 1256},
    {"fa", 1256},   {"ur", 1256},   {"et", 1257},   {"lv", 1257},   {"lt", 1257},   {"vi", 1258},
    {"th", 874},    {"ja", 932},    {"ko", 949},
};

} // namespace

unsigned AnsiCodePageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t end = locale.find_first_of(".@");
    const std::string_view name = locale.substr(0, end);
    const std::string_view language = name.substr(0, name.find('_'));
    for (const LanguagePage &entry : kLanguagePages) {
        const std::string_view wanted = entry.language;
        if (wanted == name || wanted == language)
            return entry.codePage;
    }
    return 1252;
}

std::string UserLocale() {
    // The locale of the program's character handling, as the C library
    // would take it: LC_ALL over LC_CTYPE over LANG.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return std::string();
}

} // namespace detail
} // namespace formats
} // namespace quentra
