// SPDX-License-Identifier: MIT
#include "conversion/formats/xlsx_options.h"

#include "conversion/formats/output_formats.h"

namespace quentra {
namespace formats {

namespace {

std::string ScratchFolder(const std::string &outputFileName) {
    if (outputFileName == "-")
        return platform::TemporaryFolder();
    return platform::OutputFolder(outputFileName);
}

} // namespace

XlsxScratch::XlsxScratch(const std::string &outputFileName)
    : file_(ScratchFolder(outputFileName), ".xlsx", outputFileName) {}

lxw_workbook_options XlsxScratch::Options(bool constantMemory) const {
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char *>(file_.Folder().c_str());
    return options;
}

void CheckXlsxClose(lxw_error error, int systemError, const std::string &outputFileName) {
    if (error == LXW_NO_ERROR)
        return;
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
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
