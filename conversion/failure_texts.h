// SPDX-License-Identifier: MIT
// The texts of the failure table, kept in UTF-8 and shared by the platform
// files; Windows hands them out in its code page.
#pragma once

#include <string>

namespace quentra::failure_texts {

inline constexpr char kFileNotFound[] = "Datei nicht gefunden";
inline constexpr char kInvalidFileName[] = "Ung\xC3\xBCltiger Dateiname";
inline constexpr char kTooManyOpenFiles[] = "Zu viele ge\xC3\xB6"
                                            "ffnete Dateien";
inline constexpr char kAccessDenied[] = "Dateizugriff verweigert";

// Every other failure names the system's error number.
inline std::string OtherFailure(int errorNumber) { return "E/A-Fehler " + std::to_string(errorNumber); }

} // namespace quentra::failure_texts
