// SPDX-License-Identifier: MIT
#include "conversion/formats/xlsx_options.h"

#include "conversion/formats/output_formats.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quentra {
namespace formats {

namespace {

std::string ScratchFolder(const std::string &outputFileName) {
    if (outputFileName == "-") {
#ifdef _WIN32
        const char *folder = std::getenv("TEMP");
        return folder && *folder ? folder : ".";
#else
        const char *folder = std::getenv("TMPDIR");
        return folder && *folder ? folder : "/tmp";
#endif
    }
    return platform::OutputFolder(outputFileName);
}

} // namespace

XlsxScratch::XlsxScratch(const std::string &outputFileName)
    : folder_(ScratchFolder(outputFileName)), file_(folder_, ".xlsx", outputFileName) {}

lxw_workbook_options XlsxScratch::Options(bool constantMemory) const {
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char *>(folder_.c_str());
    return options;
}

XlsxMessagesHeld::XlsxMessagesHeld() {
    std::fflush(stderr);
#ifdef _WIN32
    saved_ = _dup(2);
    int nowhere = _open("NUL", _O_WRONLY);
    if (saved_ >= 0 && nowhere >= 0)
        _dup2(nowhere, 2);
    if (nowhere >= 0)
        _close(nowhere);
#else
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0)
        dup2(nowhere, 2);
    if (nowhere >= 0)
        close(nowhere);
#endif
}

XlsxMessagesHeld::~XlsxMessagesHeld() {
    int error = errno; // the caller's to report
    std::fflush(stderr);
    if (saved_ >= 0) {
#ifdef _WIN32
        _dup2(saved_, 2);
        _close(saved_);
#else
        dup2(saved_, 2);
        close(saved_);
#endif
    }
    errno = error;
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
