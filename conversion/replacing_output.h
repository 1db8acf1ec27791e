// SPDX-License-Identifier: MIT
// The output of a conversion in a file, every format: it replaces the
// output file only when whole, at Close() (see ReplacingOutputFile), so
// that a refused table, a failure or a stop leaves an existing output as
// it was.
#pragma once

#include "conversion/formats/output_writer.h"
#include "conversion/messages.h"
#include "conversion/platform/replacing_output_file.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quentra {

// What replacing an output tells while it goes on, with its text
// (messages.cpp's) for the program to show.
enum class OutputNotice {
    Waiting,          // another program holds the output: the commit waits
    Released,         // the wait is over
    EarlierRunCutOff, // an earlier run was cut off; the old bytes are kept
};
using OutputNotices = std::function<void(OutputNotice notice, const std::string &text)>;

class ReplacingFileOutput : public OutputWriter {
  public:
    explicit ReplacingFileOutput(OutputNotices notices = nullptr) : notices_(std::move(notices)) {}
    void Open(const std::string &outputFileName) override {
        file_ = std::make_unique<platform::ReplacingOutputFile>(outputFileName, &notices_);
    }
    void Write(std::string_view bytes) override { file_->Write(bytes.data(), bytes.size()); }
    void Close() override {
        file_->Commit();
        file_.reset();
    }
    // Without Close(), the destructor takes the unfinished file away.

  private:
    // The platform's notices, worded.
    class Worded : public platform::ReplacementNotices {
      public:
        explicit Worded(OutputNotices told) : told_(std::move(told)) {}
        void WaitingForOutput() override { Tell(OutputNotice::Waiting, kWaitingForOutput); }
        void OutputReleased() override { Tell(OutputNotice::Released, std::string()); }
        void EarlierRunCutOff(const std::string &keptPath, bool putBack) override {
            Tell(OutputNotice::EarlierRunCutOff, EarlierRunCutOffText(keptPath, putBack));
        }

      private:
        void Tell(OutputNotice notice, const std::string &text) {
            if (told_)
                told_(notice, text);
        }
        OutputNotices told_;
    };

    Worded notices_;
    std::unique_ptr<platform::ReplacingOutputFile> file_;
};

} // namespace quentra
