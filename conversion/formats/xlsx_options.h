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
// `fallbackFolder` (the output's, Rows::FallbackFolder) where that one is
// unusable; without a name on Linux, else removed at the end and after a
// signal. A failure in the temporary folder without a fallback throws
// platform::TemporaryFolderFailure.
class XlsxScratch {
  public:
    // `inFallback`: straight in the fallback folder (the temporary folder
    // filled up before).
    XlsxScratch(const std::string &outputFileName, const std::string &fallbackFolder, bool inFallback);
    // The scratch file is in the system's temporary folder.
    bool InTemporaryFolder() const { return inTemporaryFolder_; }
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
    bool inTemporaryFolder_ = true;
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
// A failure of the library's own temporary files is the temporary
// folder's where `scratch` is there (platform::TemporaryFolderFailure).
void CheckXlsxClose(lxw_error error, int systemError, const std::string &outputFileName,
                    const XlsxScratch &scratch);

} // namespace formats
} // namespace quentra
