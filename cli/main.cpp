// SPDX-License-Identifier: MIT
// quentra-convert: converts EpiData notes files to tab-delimited text, or
// to csv, xlsx, dta or sav, from the command line, with the same
// conversion as the desktop program.

#include "cli/console.h"
#include "conversion/conversion_run.h"
#include "conversion/file_names.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/text.h"
#include "conversion/platform.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using quentra::formats::OutputFormat;

const char kProgram[] = "quentra-convert";
#include "quentra_convert_version.h" // kVersion, with the project's version (made by CMake)
const char kUsage[] =
    "Usage: quentra-convert [-f FORMAT] [-e ENCODING] [-o OUTPUT] NOTESFILE...\n"
    "Convert EpiData notes files (.not) into tab-delimited text, csv, xlsx, dta or sav.\n"
    "\n"
    "  -f, --format FORMAT      tsv (the default): tab-delimited text, the notes file's bytes;\n"
    "                           csv, xlsx, dta (Stata 118), sav (SPSS): text in UTF-8,\n"
    "                           every cell a string\n"
    "  -e, --encoding ENCODING  the notes file's 8-bit code page, for every format but\n"
    "                           tsv (default Windows-1252)\n"
    "  -o, --output OUTPUT      write to OUTPUT (with exactly one NOTESFILE; - for standard\n"
    "                           output); by default NOTESFILE with .txt, .csv, .xlsx, .dta\n"
    "                           or .sav appended\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "A NOTESFILE of - is read from standard input (with -o). The summary of each\n"
    "conversion goes to standard output (to standard error with -o -); messages and\n"
    "failures go to standard error.\n"
    "Exit status: 0 when every file was converted, 1 when any stopped or failed,\n"
    "2 for a usage error.\n";
const char kStandardInputName[] = "(standard input)";
const char kStandardOutputName[] = "(standard output)";

struct Options {
    OutputFormat format = OutputFormat::Tsv;
    std::optional<std::string> encoding;
    std::optional<std::string> output;
    std::vector<std::string> notesFiles;
};

// The window, as far as a run sees it: both files are always chosen, and
// the summary and the messages are kept for the caller to report.
class CommandLineWindow : public quentra::WindowOperations {
  public:
    explicit CommandLineWindow(const std::string &notes) : notes_(notes) {}
    std::string Caption(quentra::Label) const override { return notes_; }
    void SetSummary(const std::string &text) override { summary_ = text; }
    void ShowMessage(const std::string &) override {}
    void MoveFocus(quentra::Button) override {}
    const std::string &Summary() const { return summary_; }

  private:
    std::string notes_;
    std::string summary_;
};

// Tells output failures from input ones: the notes file is read to its end
// and closed before the output is opened.
class OutputTracker : public quentra::OutputWriter {
  public:
    explicit OutputTracker(quentra::OutputWriter &writer) : writer_(writer) {}
    void Open(const std::string &name) override {
        started_ = true;
        writer_.Open(name);
    }
    void Write(std::string_view bytes) override { writer_.Write(bytes); }
    void Close() override { writer_.Close(); }
    bool Started() const { return started_; }

  private:
    quentra::OutputWriter &writer_;
    bool started_ = false;
};

class Converter {
  public:
    Converter(const Options &options, const quentra::formats::CodePage &codePage)
        : options_(options), codePage_(codePage), console_(codePage, options.encoding.has_value()) {}

    // Converts one notes file; true when its output was written.
    bool Convert(const std::string &notes) {
        bool fromStdin = notes == "-";
        bool toStdout = options_.output && *options_.output == "-";
        std::string output = options_.output ? *options_.output : DefaultOutput(notes);
        std::string notesShown = fromStdin ? kStandardInputName : notes;
        std::string outputShown = toStdout ? kStandardOutputName : output;
        // Writing the output would replace the notes with the conversion's
        // own rows before anyone noticed.
        if (!fromStdin && !toStdout && quentra::platform::SameExistingFile(notes, output)) {
            Report(notesShown, "the output file is the notes file itself; nothing converted");
            return false;
        }

        quentra::FileOutput file;
        quentra::cli::StandardOutput standardOutput;
        quentra::formats::FormatWriter writer(options_.format, codePage_,
                                              toStdout ? static_cast<quentra::OutputWriter &>(standardOutput)
                                                       : file);
        OutputTracker tracker(writer);
        quentra::cli::StandardInput standardInput;
        CommandLineWindow window(notesShown);
        quentra::RunStreams streams;
        streams.input = fromStdin ? &standardInput : nullptr;
        streams.output = &tracker;
        try {
            switch (run_.Run(window, notes, output, streams)) {
            case quentra::RunEnd::Converted:
                break;
            case quentra::RunEnd::NoEntries:
                Report(notesShown, "there are no entries in the notes file! Conversion stopped.");
                return false;
            default:
                Report(notesShown,
                       "is not an original EpiData .not-file for data entry notes! Conversion stopped.");
                return false;
            }
        } catch (const quentra::IoFailure &failure) {
            Report(tracker.Started() ? outputShown : notesShown, quentra::FailureReportText(failure.what()));
            return false;
        } catch (const quentra::formats::FormatFailure &failure) {
            Report(outputShown, std::string(failure.what()) + "; nothing written");
            return false;
        } catch (const std::bad_alloc &) {
            Report(notesShown, "Out of memory.");
            return false;
        }

        std::FILE *summaryStream = toStdout ? stderr : stdout;
        if (options_.notesFiles.size() > 1)
            console_.PutLines(summaryStream, notesShown + ": converted to " + outputShown);
        console_.PutLines(summaryStream, window.Summary());
        if (std::size_t replaced = writer.Replaced())
            Report(outputShown, std::to_string(replaced) + (replaced == 1 ? " character" : " characters") +
                                    " that " + quentra::formats::FormatName(options_.format) +
                                    " cannot hold (" + writer.Unholdable() + ") written as U+FFFD");
        if (std::size_t continued = writer.ContinuedNotes())
            Report(outputShown, std::to_string(continued) + (continued == 1 ? " note" : " notes") +
                                    " longer than one cell continued in further note columns");
        return true;
    }

  private:
    std::string DefaultOutput(const std::string &notes) const {
        return options_.format == OutputFormat::Tsv
                   ? quentra::DefaultOutputFileName(notes)
                   : notes + quentra::formats::FormatExtension(options_.format);
    }

    void Report(const std::string &file, const std::string &text) const {
        console_.PutLines(stderr, std::string(kProgram) + ": " + file + ": " + text);
    }

    const Options &options_;
    const quentra::formats::CodePage &codePage_;
    quentra::cli::Console console_;
    quentra::ConversionRun run_;
};

int UsageError(const std::string &problem) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

// The value of an option given as "-x VALUE", "-xVALUE" or "--long=VALUE";
// nothing when `arg` is not that option.
std::optional<std::string> OptionValue(const std::string &arg, const char *shortName, const char *longName,
                                       int argc, char **argv, int &i, bool &missing) {
    std::string longEquals = std::string(longName) + "=";
    if (arg == shortName || arg == longName) {
        if (i + 1 >= argc) {
            missing = true;
            return std::nullopt;
        }
        return std::string(argv[++i]);
    }
    if (arg.compare(0, longEquals.size(), longEquals) == 0)
        return arg.substr(longEquals.size());
    if (arg.compare(0, 2, shortName) == 0 && arg.size() > 2 && arg[1] != '-')
        return arg.substr(2);
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    std::optional<std::string> format;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.notesFiles.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-V" || arg == "--version") {
            std::puts(kVersion);
            return 0;
        }
        struct ValueOption {
            const char *shortName;
            const char *longName;
            std::optional<std::string> *value;
        } valueOptions[] = {
            {"-o", "--output", &options.output},
            {"-f", "--format", &format},
            {"-e", "--encoding", &options.encoding},
        };
        bool known = false;
        for (const ValueOption &option : valueOptions) {
            bool missing = false;
            std::optional<std::string> value =
                OptionValue(arg, option.shortName, option.longName, argc, argv, i, missing);
            if (missing)
                return UsageError("option '" + arg + "' needs a value");
            if (!value)
                continue;
            if (*option.value)
                return UsageError(std::string("option '") + option.longName + "' may be given only once");
            *option.value = value;
            known = true;
            break;
        }
        if (!known)
            return UsageError("unknown option '" + arg + "'");
    }

    if (format) {
        std::optional<OutputFormat> parsed = quentra::formats::ParseOutputFormat(*format);
        if (!parsed)
            return UsageError("unknown format '" + *format + "': tsv, csv, xlsx, dta or sav");
        options.format = *parsed;
        if (!quentra::formats::FormatAvailable(options.format)) {
            std::fprintf(stderr,
                         "%s: this build cannot write %s: it was built without %s "
                         "(tsv and csv are always available)\n",
                         kProgram, format->c_str(), quentra::formats::FormatLibrary(options.format));
            return 2;
        }
    }
    std::optional<quentra::formats::CodePage> codePage;
    try {
        codePage = options.encoding ? quentra::formats::CodePage::Named(*options.encoding)
                                    : quentra::formats::CodePage::Windows1252();
    } catch (const quentra::formats::UnknownCodePage &unknown) {
        return UsageError(unknown.what());
    }
    if (options.notesFiles.empty())
        return UsageError("no notes file given");
    if (options.output && options.notesFiles.size() != 1)
        return UsageError("-o needs exactly one notes file");
    for (const std::string &notes : options.notesFiles)
        if (notes == "-" && !options.output)
            return UsageError("a notes file read from standard input (-) needs -o OUTPUT");

    Converter converter(options, *codePage);
    bool allConverted = true;
    for (const std::string &notes : options.notesFiles)
        allConverted &= converter.Convert(notes);
    return allConverted ? 0 : 1;
}
