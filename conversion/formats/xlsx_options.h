// SPDX-License-Identifier: MIT
// Where libxlsxwriter writes: its workbook file and its own temporary
// files in the system's temporary folder, not beside the output, and its
// failures reported as ours instead of its lines on standard error.
#pragma once

#include "conversion/platform/standard_error.h"
#include "conversion/platform/temporary_files.h"

#include <xlsxwriter.h>

#include <string>

namespace quentra {
namespace formats {

// The workbook file that libxlsxwriter writes by name, before it is
// copied to the output: in the system's temporary folder (TMPDIR), or in
// the folder of `outputFileName` (links followed) where that one is
// unusable; without a name on Linux, else removed at the end and after a
// signal.
class XlsxScratch {
  public:
    explicit XlsxScratch(const std::string &outputFileName);
    XlsxScratch(const XlsxScratch &) = delete;
    XlsxScratch &operator=(const XlsxScratch &) = delete;

    const std::string &Path() const { return file_.Path(); }
    // Options for workbook_new_opt(): temporary files in the same folder.
    lxw_workbook_options Options(bool constantMemory) const;
    // Throws IoFailure (EFBIG) about `outputFileName` when a write of the
    // library met the file-size limit since the scratch file was made:
    // libxlsxwriter does not check the writes of its own temporary files,
    // and would close a workbook with a sheet cut short as if whole.
    void CheckNothingCut(const std::string &outputFileName) const;

  private:
    platform::ScratchFile file_;
    unsigned limitsMet_;
};

// Keeps libxlsxwriter's own messages ("[ERROR]...", which it prints to
// standard error) from the user for its lifetime: standard error leads
// nowhere meanwhile. The failure is reported by the caller, once.
using XlsxMessagesHeld = platform::StandardErrorHeld;

// Throws for a failed workbook_close() (or workbook_new_opt(): give
// LXW_ERROR_MEMORY_MALLOC_FAILED): IoFailure with the system's error about
// `outputFileName` when the library failed at a file (a full disk, a
// temporary file refused), FormatFailure otherwise. `systemError` is errno
// as it was right after the call.
void CheckXlsxClose(lxw_error error, int systemError, const std::string &outputFileName);

} // namespace formats
} // namespace quentra
