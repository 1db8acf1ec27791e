#include "test_support.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quentra-test-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
        // Nothing more to do: a leftover temporary folder harms no test.
    }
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
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string FixturePath(const std::string &name) { return std::string(QUENTRA_FIXTURES) + "/" + name; }
std::string Fixture(const std::string &name) { return ReadFile(FixturePath(name)); }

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

int CurrentPriority() { return getpriority(PRIO_PROCESS, 0); }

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

Conversion ConvertBytes(const std::string &notes) {
    TempDir dir;
    std::string notesPath = dir.File("in.not");
    std::string outputPath = dir.File("out.txt");
    WriteFile(notesPath, notes);
    Conversion result;
    result.window.label5 = notesPath;
    result.window.label6 = outputPath;
    ConversionRun run;
    result.end = run.Run(result.window, notesPath, outputPath);
    result.output = FileExists(outputPath) ? ReadFile(outputPath) : "";
    return result;
}

} // namespace quentra::test
