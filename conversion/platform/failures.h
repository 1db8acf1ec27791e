// SPDX-License-Identifier: MIT
// Input and output failures, as the user is told of them: the exception
// every system service throws, and the failure table's texts for the
// system's error numbers (failures_posix.cpp, failures_win32.cpp).
#pragma once

#include <stdexcept>
#include <string>

namespace quentra {

// An input or output failure. It carries the operating system's error
// number (errno here, GetLastError() on Windows) and the user-facing text
// of the failure table, without the closing full stop.
class IoFailure : public std::runtime_error {
  public:
    IoFailure(int errorNumber, const std::string &text)
        : std::runtime_error(text), errorNumber_(errorNumber) {}
    int ErrorNumber() const { return errorNumber_; }

  private:
    int errorNumber_;
};

// The text of the failure report: the failure's text, with "." appended
// when its last byte is above "." (every text of the table qualifies).
inline std::string FailureReportText(const std::string &failureText) {
    if (!failureText.empty() && static_cast<unsigned char>(failureText.back()) > '.')
        return failureText + ".";
    return failureText;
}

// The texts of the failure table, in UTF-8 on every system, as the file
// names beside them in a message (failures.cpp).
namespace failure_texts {

extern const char kFileNotFound[];
extern const char kInvalidFileName[];
extern const char kTooManyOpenFiles[];
extern const char kAccessDenied[];

// Every other failure names the system's error number.
std::string OtherFailure(int errorNumber);

} // namespace failure_texts

namespace platform {

// The failure-table text for an operating-system error number. `path` is
// the file the operation was about; on POSIX it tells a missing file from a
// missing folder on its path, which share one error number there.
std::string FailureText(int errorNumber, const std::string &path);

} // namespace platform
} // namespace quentra
