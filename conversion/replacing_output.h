// SPDX-License-Identifier: MIT
// The output of a conversion in a file, every format: it replaces the
// output file only when whole, at Close() (see ReplacingOutputFile), so
// that a refused table, a failure or a stop leaves an existing output as
// it was.
#pragma once

#include "conversion/formats/output_writer.h"
#include "conversion/platform/replacing_output_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace quentra {

class ReplacingFileOutput : public OutputWriter {
  public:
    void Open(const std::string &outputFileName) override {
        file_ = std::make_unique<platform::ReplacingOutputFile>(outputFileName);
    }
    void Write(std::string_view bytes) override { file_->Write(bytes.data(), bytes.size()); }
    void Close() override {
        file_->Commit();
        file_.reset();
    }
    // Without Close(), the destructor takes the unfinished file away.

  private:
    std::unique_ptr<platform::ReplacingOutputFile> file_;
};

} // namespace quentra
