// quentra-convert: converts EpiData notes files to tab-delimited text from
// the command line, with the same conversion as the desktop program.

#include "conversion/conversion_run.h"
#include "conversion/file_names.h"
#include "conversion/platform.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "quentra-convert";
const char kVersion[] = "quentra-convert 1.0";
const char kUsage[] = "Usage: quentra-convert [-o OUTPUT] NOTESFILE...\n"
                      "Convert EpiData notes files (.not) into tab-delimited text files.\n"
                      "\n"
                      "  -o, --output OUTPUT  write to OUTPUT (with exactly one NOTESFILE);\n"
                      "                       by default NOTESFILE.txt, beside the notes file\n"
                      "  -h, --help           show this help and exit\n"
                      "  -V, --version        show the version and exit\n"
                      "\n"
                      "The summary of each conversion goes to standard output; messages and\n"
                      "failures go to standard error.\n"
                      "Exit status: 0 when every file was converted, 1 when any stopped or\n"
                      "failed, 2 for a usage error.\n";

// Writes a window text: its CRs become line ends, and one follows it.
void PutLines(std::FILE *stream, const std::string &text) {
    for (char c : text)
        std::fputc(c == '\r' ? '\n' : c, stream);
    std::fputc('\n', stream);
}

// The window, as far as a run sees it: both files are always chosen, the
// summary is kept for standard output, and messages go to standard error.
class CommandLineWindow : public quentra::WindowOperations {
  public:
    CommandLineWindow(const std::string &notes, const std::string &output) : notes_(notes), output_(output) {}
    std::string Caption(quentra::Label label) const override {
        return label == quentra::Label::Label5 ? notes_ : output_;
    }
    void SetSummary(const std::string &text) override { summary_ = text; }
    void ShowMessage(const std::string &text) override { PutLines(stderr, text); }
    void MoveFocus(quentra::Button) override {}
    const std::string &Summary() const { return summary_; }

  private:
    std::string notes_;
    std::string output_;
    std::string summary_;
};

int UsageError(const std::string &problem) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

void ReportFailure(const std::string &notes, const std::string &text) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, notes.c_str(), text.c_str());
}

// Converts one notes file; true when its output was written.
bool Convert(quentra::ConversionRun &run, const std::string &notes, const std::string &output) {
    // Writing the output would replace the notes with the conversion's own
    // rows before anyone noticed.
    if (quentra::platform::SameExistingFile(notes, output)) {
        ReportFailure(notes, "the output file is the notes file itself; nothing converted");
        return false;
    }
    CommandLineWindow window(notes, output);
    try {
        if (run.Run(window, notes, output) != quentra::RunEnd::Converted)
            return false;
    } catch (const quentra::IoFailure &failure) {
        ReportFailure(notes, quentra::FailureReportText(failure.what()));
        return false;
    } catch (const std::bad_alloc &) {
        ReportFailure(notes, "Out of memory.");
        return false;
    }
    PutLines(stdout, window.Summary());
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> notesFiles;
    std::string output;
    bool haveOutput = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            notesFiles.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-V" || arg == "--version") {
            std::puts(kVersion);
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc)
                return UsageError("option '" + arg + "' needs a file name");
            if (haveOutput)
                return UsageError("only one output file may be given");
            output = argv[++i];
            haveOutput = true;
        } else if (arg.compare(0, 9, "--output=") == 0 || arg.compare(0, 2, "-o") == 0) {
            if (haveOutput)
                return UsageError("only one output file may be given");
            output = arg.substr(arg[1] == 'o' ? 2 : 9);
            haveOutput = true;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (notesFiles.empty())
        return UsageError("no notes file given");
    if (haveOutput && notesFiles.size() != 1)
        return UsageError("-o needs exactly one notes file");

    quentra::ConversionRun run;
    bool allConverted = true;
    for (const std::string &notes : notesFiles)
        allConverted &= Convert(run, notes, haveOutput ? output : quentra::DefaultOutputFileName(notes));
    return allConverted ? 0 : 1;
}
