// SPDX-License-Identifier: MIT
// The failure table's texts, the same on every system.

#include "conversion/platform/failures.h"

#include <string>

namespace quentra {

namespace failure_texts {

const char kFileNotFound[] = "Datei nicht gefunden";
const char kInvalidFileName[] = "Ung\xC3\xBCltiger Dateiname";
const char kTooManyOpenFiles[] = "Zu viele ge\xC3\xB6"
                                 "ffnete Dateien";
const char kAccessDenied[] = "Dateizugriff verweigert";

std::string OtherFailure(int errorNumber) { return "E/A-Fehler " + std::to_string(errorNumber); }

} // namespace failure_texts

} // namespace quentra
