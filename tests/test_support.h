// SPDX-License-Identifier: MIT
// Helpers shared by the conversion tests.
#pragma once

#include "conversion/platform/priority.h"
#include "conversion/reading/line_reader.h"
#include "window/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quentra::test {

// Notes held in memory, handed out at most `step` bytes at a time, as a
// pipe might.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string bytes, std::size_t step = static_cast<std::size_t>(-1))
        : bytes_(std::move(bytes)), step_(step) {}
    std::size_t Read(char *buffer, std::size_t size) override {
        const std::size_t n = std::min({size, step_, bytes_.size() - at_});
        bytes_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }
    std::size_t BytesRead() const { return at_; }

  private:
    std::string bytes_;
    std::size_t step_;
    std::size_t at_ = 0;
};

// A string literal with every byte, NULs included.
template <std::size_t N> std::string Bytes(const char (&literal)[N]) { return std::string(literal, N - 1); }

enum class Priority { Normal, High, Other };
Priority CurrentPriority();

// A window that records what a run asks of it.
class FakeWindow : public WindowOperations {
  public:
    std::string label5;
    std::string label6;
    std::string summary = "(untouched)";
    std::vector<std::string> messages;
    std::vector<Button> focus;
    std::vector<Priority> priorityWhenAsked; // the process priority at each call
    // What was told as a status, each with the focus moves made before it.
    std::vector<std::pair<std::string, std::size_t>> statuses;

    std::string Caption(Label label) const override { return label == Label::Label5 ? label5 : label6; }
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(Button button) override { focus.push_back(button); }
    void AnnounceStatus(const std::string &text) override { statuses.emplace_back(text, focus.size()); }
};

// A fresh folder below the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
std::string Fixture(const std::string &name);
std::string FixturePath(const std::string &name);

// The files (descriptors, or handles on Windows) the process has open.
int OpenDescriptorCount();

#ifndef _WIN32
// Runs `body` in a child process and hands back the text it returned; with
// `unprivileged`, the child first drops root, so that file permissions
// hold for it as they do for an ordinary user.
std::string InChild(const std::function<std::string()> &body, bool unprivileged = false);
#endif

// Converts `notes` bytes in a fresh folder; gives back the output bytes
// ("" when none was written), the window and what the run counted. A
// small `chunkSize` cuts the notes into many chunks, parsed in pieces on
// several threads, with ordinary lines longer than a chunk.
struct Conversion {
    RunEnd end;
    std::string output;
    FakeWindow window;
    std::size_t rowCount = 0;
    std::string recordLabel;
};
Conversion ConvertBytes(const std::string &notes, std::size_t chunkSize = ConversionRun::kChunkSize);

// How a run ended that may throw: the failure's report text in UTF-8.
struct Failure {
    RunEnd end = RunEnd::NotReady;
    bool failed = false;
    int errorNumber = 0;
    std::string text;
};
Failure RunExpectingFailure(FakeWindow &window, const std::string &notes, const std::string &output);

// Every run must leave the process at normal priority and with no file of
// its own open; that needs a process that can be put back there.
class ConversionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetNormalPriority();
        if (CurrentPriority() != Priority::Normal)
            GTEST_SKIP() << "this process cannot run at normal priority";
        descriptors_ = OpenDescriptorCount();
    }
    void ExpectCleanEnd() {
        EXPECT_EQ(OpenDescriptorCount(), descriptors_);
        EXPECT_EQ(CurrentPriority(), Priority::Normal);
    }
    int descriptors_ = 0;
};

} // namespace quentra::test
