// SPDX-License-Identifier: MIT
// File names on Windows. The system names files in UTF-16; the library and
// both programs carry a name as a std::string in UTF-8, converted from the
// system's UTF-16 where the name enters (the command line, a file dialog, a
// dropped file) and back exactly where a file is opened, created, compared,
// renamed or deleted. A name never passes through the ANSI code page, whose
// "best fit" would turn a letter it lacks into a look-alike, and so into
// another file.
//
// NTFS takes any sequence of 16-bit units as a name, unpaired surrogates
// included; those are carried as the three bytes UTF-8 would give their
// code point (the "WTF-8" form), so that every name the system gives comes
// back to the same file.
#pragma once

#include <cstddef>
#include <string>

namespace quentra::platform {

// The UTF-8 form of a name of `length` UTF-16 units.
std::string NameFromWide(const wchar_t *wide, std::size_t length);
inline std::string NameFromWide(const std::wstring &wide) { return NameFromWide(wide.data(), wide.size()); }

// The UTF-16 form of a name, up to its first NUL (where the system's
// functions stop). A name that is not UTF-8 (nor the form above) names no
// file: it throws IoFailure with ERROR_NO_UNICODE_TRANSLATION.
std::wstring WideName(const std::string &name);

// True when `name` converts (WideName does not throw).
bool IsWideName(const std::string &name);

// The name as the wide file functions take it at any length: a name too
// long for the plain form made a full path in the long form ("\\?\C:\...",
// "\\?\UNC\server\..."). Throws as WideName does.
std::wstring WidePath(const std::string &name);

// The UTF-8 form of a name from the wide functions, up to a NUL.
std::string NarrowPath(const std::wstring &wide);
// The UTF-8 form of a full name from the wide functions, without the
// long form's prefix ("\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as
// "\\server\..."), as a user and the file dialogs write it.
std::string NarrowFullPath(const std::wstring &wide);

} // namespace quentra::platform
