// SPDX-License-Identifier: MIT
#include "conversion/formats/xlsx_options.h"

#include "conversion/formats/output_formats.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/spool_file.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/write_signals.h"

#include <cerrno>

namespace quentra {
namespace formats {

namespace {

// The system's temporary folder, where the workbook and the library's own
// files (many times the workbook's size while it is written) take no room
// beside the output; the fallback folder only where that folder is
// unusable.
platform::ScratchFile CreateScratch(const std::string &outputFileName, const std::string &fallbackFolder,
                                    bool inFallback, bool &inTemporaryFolder) {
    const std::string temporary = platform::TemporaryFolder();
    if (!inFallback) {
        try {
            inTemporaryFolder = true;
            return platform::ScratchFile(temporary, ".xlsx", temporary + "/");
        } catch (const IoFailure &failure) {
            if (fallbackFolder.empty())
                throw platform::TemporaryFolderFailure(failure.ErrorNumber(), temporary);
        }
    }
    inTemporaryFolder = false;
    return platform::ScratchFile(fallbackFolder, ".xlsx", outputFileName);
}

} // namespace

XlsxScratch::XlsxScratch(const std::string &outputFileName, const std::string &fallbackFolder,
                         bool inFallback)
    : file_(CreateScratch(outputFileName, fallbackFolder, inFallback, inTemporaryFolder_)),
      limitsMet_(platform::FileSizeLimitsMet()) {
    platform::WriteFailuresNotSignals();
}

void XlsxScratch::CheckNothingCut(const std::string &outputFileName) const {
    if (platform::FileSizeLimitsMet() != limitsMet_)
        throw IoFailure(EFBIG, platform::FailureText(EFBIG, outputFileName));
}

lxw_workbook_options XlsxScratch::Options(bool constantMemory) const {
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char *>(file_.Folder().c_str());
    return options;
}

void CheckXlsxClose(lxw_error error, int systemError, const std::string &outputFileName,
                    const XlsxScratch &scratch) {
    if (error == LXW_NO_ERROR)
        return;
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
        if (systemError != 0 && systemError != EFBIG && scratch.InTemporaryFolder())
            throw platform::TemporaryFolderFailure(systemError, platform::TemporaryFolder());
        if (systemError != 0)
            throw IoFailure(systemError, platform::FailureText(systemError, outputFileName));
        break;
    default:
        break;
    }
    throw FormatFailure(std::string("libxlsxwriter could not write the workbook: ") + lxw_strerror(error));
}

} // namespace formats
} // namespace quentra
