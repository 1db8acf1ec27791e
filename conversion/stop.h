// SPDX-License-Identifier: MIT
// Why a conversion stopped before writing anything: named by the
// conversion, worded by the library's messages.
#pragma once

namespace quentra {

enum class Stop {
    NotNotesFile, // the first line does not mark a notes file, or no line holds "  Field: "
    NoEntries,    // a notes file without a single entry
};

} // namespace quentra
