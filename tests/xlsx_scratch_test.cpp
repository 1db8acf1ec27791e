// SPDX-License-Identifier: MIT
// libxlsxwriter's files in the system's temporary folder: one that does
// not exist changes nothing (the output's folder serves), a full disk is
// reported once as the system's failure with nothing of the library's on
// standard error, and no file is left behind.

#include "conversion/formats/xlsx_options.h"
#include "conversion/platform/failures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quentra;
using namespace quentra::test;

namespace {

std::size_t FileCount(const std::string &folder) {
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Writes a workbook of `rows` rows as the xlsx writer does; the failure
// text, or "written".
std::string WriteWorkbook(const std::string &output, int rows) {
    try {
        formats::XlsxScratch scratch(output, std::filesystem::path(output).parent_path().string(), false);
        lxw_workbook_options options = scratch.Options(true);
        lxw_error closed;
        int closeErrno;
        {
            formats::XlsxMessagesHeld held;
            lxw_workbook *workbook = workbook_new_opt(scratch.Path().c_str(), &options);
            if (!workbook)
                return "no workbook";
            lxw_worksheet *sheet = workbook_add_worksheet(workbook, "notes");
            for (int row = 0; row < rows; ++row)
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 0,
                                       ("a note of some length, row " + std::to_string(row)).c_str(),
                                       nullptr);
            errno = 0;
            closed = workbook_close(workbook);
            closeErrno = errno;
        }
        formats::CheckXlsxClose(closed, closeErrno, output, scratch);
        return std::filesystem::file_size(scratch.Path()) > 0 ? "written" : "empty";
    } catch (const IoFailure &failure) {
        return failure.what();
    }
}

TEST(XlsxScratch, MissingTemporaryFolderChangesNothing) {
    TempDir dir;
    std::string text = InChild([&] {
        setenv("TMPDIR", "/nonexistent/folder", 1);
        std::string result = WriteWorkbook(dir.File("out.xlsx"), 10);
        if (FileCount(dir.Path()) != 0)
            result += " (a file left behind)";
        return result;
    });
    EXPECT_EQ(text, "written");
}

TEST(XlsxScratch, FullDiskReportedOnceAsTheSystemsFailure) {
    // The scratch files go to the temporary folder, not beside the output:
    // a small file system there fails the workbook, once, as the system's
    // failure; the same one as the output's folder is never written to.
    for (bool temporaryFolderSmall : {true, false}) {
        TempDir dir;
        std::string text = InChild([&]() -> std::string {
            std::string folder = dir.File("small");
            mkdir(folder.c_str(), 0700);
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
                return "(no file system to fill)";
            setenv("TMPDIR", (temporaryFolderSmall ? folder : dir.Path()).c_str(), 1);
            // Standard error into a file, to see what the library printed.
            std::string errors = dir.File("stderr");
            if (!freopen(errors.c_str(), "w", stderr))
                return "(no standard error to watch)";
            std::string result = WriteWorkbook(folder + "/out.xlsx", 200000);
            std::fflush(stderr);
            std::string printed = ReadFile(errors);
            if (!printed.empty())
                result += " (printed: " + printed + ")";
            if (FileCount(folder) != 0)
                result += " (a file left behind)";
            if (FileCount(dir.Path()) != 2)
                result += " (a file left in the temporary folder)";
            return result;
        });
        if (text == "(no file system to fill)")
            GTEST_SKIP() << text;
        EXPECT_EQ(text, temporaryFolderSmall ? "E/A-Fehler 28" : "written");
    }
}

} // namespace
