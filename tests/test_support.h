// Helpers shared by the conversion tests.
#pragma once

#include "conversion_run.h"

#include <functional>
#include <string>
#include <vector>

namespace quentra::test {

// A window that records what a run asks of it.
class FakeWindow : public WindowOperations {
  public:
    std::string label5;
    std::string label6;
    std::string summary = "(untouched)";
    std::vector<std::string> messages;
    std::vector<Button> focus;
    std::vector<int> priorityWhenAsked; // the process priority at each call

    std::string Caption(Label label) const override {
        return label == Label::Label5 ? label5 : label6;
    }
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(Button button) override { focus.push_back(button); }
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

int OpenDescriptorCount();
int CurrentPriority();

// Runs `body` in a child process and hands back the text it returned; with
// `unprivileged`, the child first drops root, so that file permissions
// hold for it as they do for an ordinary user.
std::string InChild(const std::function<std::string()> &body, bool unprivileged = false);

// Converts `notes` bytes in a fresh folder; gives back the output bytes
// ("" when none was written) and the window.
struct Conversion {
    RunEnd end;
    std::string output;
    FakeWindow window;
};
Conversion ConvertBytes(const std::string &notes);

} // namespace quentra::test
