// SPDX-License-Identifier: MIT
#include "tests/test_support.h"
#include "conversion/platform/failures.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quentra::test {

void FakeWindow::SetSummary(const std::string &text) {
    summary = text;
    priorityWhenAsked.push_back(CurrentPriority());
}

void FakeWindow::ShowMessage(const std::string &text) {
    messages.push_back(text);
    priorityWhenAsked.push_back(CurrentPriority());
}

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    auto base = std::filesystem::temp_directory_path();
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        auto path = base / ("quentra-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        if (std::filesystem::create_directory(path)) {
            path_ = path.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored; // a leftover temporary folder harms no test
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool FileExists(const std::string &path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::string FixturePath(const std::string &name) { return std::string(QUENTRA_FIXTURES) + "/" + name; }
std::string Fixture(const std::string &name) { return ReadFile(FixturePath(name)); }

#ifdef _WIN32

int OpenDescriptorCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

Priority CurrentPriority() {
    switch (GetPriorityClass(GetCurrentProcess())) {
    case NORMAL_PRIORITY_CLASS:
        return Priority::Normal;
    case HIGH_PRIORITY_CLASS:
        return Priority::High;
    default:
        return Priority::Other;
    }
}

#else

int OpenDescriptorCount() {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}

Priority CurrentPriority() {
    switch (getpriority(PRIO_PROCESS, 0)) {
    case 0:
        return Priority::Normal;
    case -10:
        return Priority::High;
    default:
        return Priority::Other;
    }
}

std::string InChild(const std::function<std::string()> &body, bool unprivileged) {
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        std::string result;
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            result = "(could not drop root)";
        else
            result = body();
        ssize_t written = write(channel[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += "(child failed)";
    return result;
}

#endif

Conversion ConvertBytes(const std::string &notes, std::size_t chunkSize) {
    TempDir dir;
    std::string notesPath = dir.File("in.not");
    std::string outputPath = dir.File("out.txt");
    WriteFile(notesPath, notes);
    Conversion result;
    result.window.label5 = notesPath;
    result.window.label6 = outputPath;
    ConversionRun run(chunkSize);
    result.end = run.Run(result.window, notesPath, outputPath);
    result.output = FileExists(outputPath) ? ReadFile(outputPath) : "";
    result.rowCount = run.RowCount();
    result.recordLabel = run.Parser().RecordLabel();
    return result;
}

Failure RunExpectingFailure(FakeWindow &window, const std::string &notes, const std::string &output) {
    window.label5 = notes;
    window.label6 = output;
    ConversionRun run;
    Failure f;
    try {
        f.end = run.Run(window, notes, output);
    } catch (const IoFailure &failure) {
        f.failed = true;
        f.errorNumber = failure.ErrorNumber();
        f.text = FailureReportText(failure.what());
    }
    return f;
}

} // namespace quentra::test
