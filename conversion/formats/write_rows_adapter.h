// SPDX-License-Identifier: MIT
// TEMPORARY, until the format writers take Rows themselves (output_formats.h
// then declares FormatReport and WriteRows, and this file goes): the table
// formats written from the rows' own columns through the writers as they are.
#pragma once

#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/text.h"
#include "conversion/output_writer.h"

#include <cstddef>
#include <string>

namespace quentra {
namespace formats {

struct FormatReport {
    std::size_t replaced = 0;       // characters written as U+FFFD
    std::size_t continuedNotes = 0; // notes continued in further columns
};

// Writes csv, xlsx, dta or sav (never tsv). Throws FormatFailure (nothing
// written) or IoFailure.
FormatReport WriteRows(OutputFormat format, const CodePage &codePage, const Rows &rows, OutputWriter &sink,
                       const std::string &outputFileName);

} // namespace formats
} // namespace quentra
