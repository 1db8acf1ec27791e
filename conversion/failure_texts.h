// SPDX-License-Identifier: MIT
// The texts of the failure table, in UTF-8 on every system (as the file
// names beside them in a message), shared by the platform files.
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
