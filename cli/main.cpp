// SPDX-License-Identifier: MIT
// quentra-convert: converts EpiData notes files to tab-delimited text, or
// to csv, xlsx, dta or sav, from the command line, with the same
// conversion as the desktop program.

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/summary_json.h"
#include "conversion/conversion.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/text.h"
#include "conversion/platform/commit_signals.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/file_identity.h"
#include "conversion/platform/file_names.h"
#include "conversion/platform/write_signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using quentra::formats::OutputFormat;

using quentra::cli::kProgram;
using quentra::cli::kStandardInputName;
using quentra::cli::kStandardOutputName;
#include "quentra_convert_version.h" // kVersion, with the project's version (made by CMake)

struct Options {
    OutputFormat format = OutputFormat::Tsv;
    std::optional<std::string> encoding;
    std::optional<std::string> output;
    std::optional<std::string> outputDir;
    bool jsonSummary = false;
    std::vector<std::string> notesFiles;
};

// A name as a one-line message shows it: control characters, which would
// break the line or steer the terminal, escaped.
std::string Escaped(const std::string &name) { return quentra::OneLineText(name); }

// Set once a failure of standard output has been reported: the end of the
// command does not report it again.
bool standardOutputReported = false;

// A write to standard output that failed: the summary or a message lost is
// a failure of the conversion that had it to say.
class StandardOutputLost : public std::runtime_error {
  public:
    StandardOutputLost() : std::runtime_error("standard output"), errorNumber(errno) {}
    int errorNumber;
};

// A file's name without its folder. Windows takes "/" for "\" in names
// on a command line, so it cuts there too.
std::string BaseName(const std::string &path) {
    std::string name = quentra::SplitNotesFileName(path).name;
#ifdef _WIN32
    const std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
#endif
    return name;
}

// `name` in the folder `folder`, with a delimiter between them unless the
// folder's name ends in one.
std::string InFolder(const std::string &folder, const std::string &name) {
    if (!BaseName(folder).empty())
        return folder + "/" + name;
    return folder + name;
}

// An output's name as the system tells names apart: on Windows letters
// of either case are the same (ASCII here; the rest of the name as it is).
std::string ComparedFileName(std::string name) {
#ifdef _WIN32
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
#endif
    return name;
}

class Converter {
  public:
    Converter(const Options &options, const quentra::formats::CodePage &codePage)
        : options_(options), codePage_(codePage), console_(codePage, options.encoding.has_value()) {}

    bool ToStandardOutput() const { return options_.output && *options_.output == "-"; }
    std::string OutputOf(const std::string &notes) const {
        return options_.output ? *options_.output : DefaultOutput(notes);
    }

    // Converts one notes file; true when its output was written. Throws
    // StandardOutputLost when its summary could not be written.
    bool Convert(const std::string &notes) {
        const bool fromStdin = notes == "-";
        const bool toStdout = ToStandardOutput();
        const std::string notesShown = fromStdin ? kStandardInputName : notes;
        const std::string output = toStdout ? kStandardOutputName : OutputOf(notes);
        // An output that is standard output's file under another name
        // (/dev/stdout, a redirection to it) must not get the summary in it.
        const bool outputOnStdout = toStdout || quentra::platform::IsStandardOutput(output);

        quentra::NotesConversion conversion;
        quentra::cli::StandardInput standardInput;
        quentra::cli::StandardOutput standardOutput;
        quentra::formats::FormatReport report;
        std::FILE *summaryStream = outputOnStdout ? stderr : stdout;
        // What replacing the output has to tell goes to standard error at
        // once (a wait for another program must not look like a hang),
        // unless the JSON is there.
        if (!options_.jsonSummary || summaryStream != stderr)
            TellOutputNotices(conversion, output);
        quentra::cli::SummaryRecord record = Record(notes, toStdout ? "-" : output);
        // A failure: its line on standard error, unless the JSON is there
        // (a stream of JSON lines holds nothing else); its object.
        const auto failed = [&](const std::string &file, const std::string &text) {
            if (!options_.jsonSummary || summaryStream != stderr)
                Report(file, text);
            if (options_.jsonSummary) {
                record.status = 1;
                record.failure = text;
                record.failureFile = file == notesShown ? record.notesFile
                                     : file == output   ? record.output
                                                        : file;
                PutJson(summaryStream, record);
            }
            return false;
        };
        try {
            if (!fromStdin && !toStdout)
                quentra::RefuseOutputOverNotes(notes, output);
            quentra::OutputOptions outputOptions;
            outputOptions.format = options_.format;
            // Without -e the conversion takes its default code page itself,
            // and says so where that decoded anything.
            outputOptions.codePage = options_.encoding ? &codePage_ : nullptr;
            quentra::ByteSource *input = fromStdin ? &standardInput : nullptr;
            // Standard output is written as the rows come; a file is
            // replaced only once whole.
            if (std::optional<quentra::Stop> stop =
                    toStdout ? conversion.Convert(notesShown, outputOptions, standardOutput, output, input)
                             : conversion.ConvertFile(notesShown, outputOptions, output, input))
                return failed(notesShown, quentra::StopLine(*stop));
            report = conversion.Finish();
        } catch (const quentra::FileFailure &failure) {
            if (failure.FileName() == kStandardOutputName)
                standardOutputReported = true;
            return failed(failure.FileName(), quentra::FailureReportText(failure.what()));
        } catch (const quentra::formats::FormatFailure &failure) {
            return failed(output, quentra::cli::NothingWritten(failure.what()));
        } catch (const std::bad_alloc &) {
            return failed(notesShown, quentra::kOutOfMemory);
        }

        if (options_.jsonSummary) {
            record.facts = &conversion.Facts();
            record.report = &report;
            PutJson(summaryStream, record);
            return true;
        }
        if (options_.notesFiles.size() > 1)
            console_.PutLines(summaryStream, quentra::cli::ConvertedTo(Escaped(notesShown), Escaped(output)));
        console_.PutLines(summaryStream, conversion.Summary());
        if (summaryStream == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            throw StandardOutputLost();
        for (const std::string &notice : quentra::ConversionNotices(options_.format, report, true))
            Report(output, notice);
        return true;
    }

    // Converts every notes file into the one output, a table of all of
    // them. An exit status when the table is refused before anything is
    // read (notes files of different modes), else nothing: whether it was
    // written is TableConverted(). Throws StandardOutputLost when a
    // summary could not be written.
    std::optional<int> ConvertTable() {
        const bool toStdout = ToStandardOutput();
        const std::string output = toStdout ? kStandardOutputName : *options_.output;
        const bool outputOnStdout = toStdout || quentra::platform::IsStandardOutput(output);
        std::FILE *summaryStream = outputOnStdout ? stderr : stdout;
        const bool linesToStderr = !options_.jsonSummary || summaryStream != stderr;

        quentra::NotesConversion conversion;
        if (linesToStderr)
            TellOutputNotices(conversion, output);
        quentra::cli::StandardOutput standardOutput;
        quentra::OutputOptions outputOptions;
        outputOptions.format = options_.format;
        outputOptions.codePage = options_.encoding ? &codePage_ : nullptr;
        std::vector<quentra::TableInput> inputs;
        for (const std::string &notes : options_.notesFiles)
            inputs.push_back({notes, nullptr});
        std::vector<quentra::TableFile> files;
        try {
            files =
                conversion.ConvertTable(inputs, outputOptions, toStdout ? &standardOutput : nullptr, output);
        } catch (const quentra::TableModesDiffer &refused) {
            std::fprintf(
                stderr, "%s: %s\n", kProgram,
                quentra::TableModesDifferText(Escaped(refused.First()), Escaped(refused.Second())).c_str());
            return 2;
        }

        // Each notes file: converted into the table, stopped, failed, or
        // not read after one that was not converted.
        const std::string outputNamed = toStdout ? "-" : output;
        std::string notConverted; // the first notes file that was not
        for (std::size_t i = 0; i < files.size() && notConverted.empty(); ++i)
            if (files[i].stop || files[i].failure)
                notConverted = options_.notesFiles[i];
        std::vector<quentra::cli::SummaryRecord> records;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const quentra::TableFile &file = files[i];
            const std::string &notes = options_.notesFiles[i];
            quentra::cli::SummaryRecord record = Record(notes, outputNamed);
            record.table = outputNamed;
            std::string failureFile = notes, text;
            if (file.stop) {
                text = quentra::StopLine(*file.stop);
            } else if (file.failure) {
                try {
                    std::rethrow_exception(file.failure);
                } catch (const quentra::FileFailure &failure) {
                    failureFile = failure.FileName();
                    text = quentra::FailureReportText(failure.what());
                } catch (const std::bad_alloc &) {
                    text = quentra::kOutOfMemory;
                } catch (const std::exception &failure) {
                    text = failure.what();
                }
            } else if (!file.read) {
                text = quentra::cli::NotReadForTable(Escaped(notConverted));
            } else if (!notConverted.empty()) {
                text = quentra::cli::TableNotWritten(Escaped(notConverted)); // read, but not written
            }
            if (!text.empty()) {
                if (linesToStderr && (file.stop || file.failure))
                    Report(failureFile, text);
                record.status = 1;
                record.failure = text;
                record.failureFile = failureFile;
            } else {
                record.facts = &file.facts;
            }
            records.push_back(record);
        }

        quentra::formats::FormatReport report;
        quentra::cli::SummaryRecord table = Record(std::string(), outputNamed);
        table.kind = "table";
        table.notesFiles = options_.notesFiles;
        std::string failureFile = output, text;
        if (!notConverted.empty()) {
            // Standard output takes the rows as they come: where a pipe
            // read as a notes file failed late, some may be out.
            const bool anyRead =
                std::any_of(files.begin(), files.end(), [](const auto &f) { return f.read; });
            text = toStdout && anyRead ? quentra::cli::TableCutShort(Escaped(notConverted))
                                       : quentra::cli::TableNotWritten(Escaped(notConverted));
        } else {
            try {
                report = conversion.Finish();
            } catch (const quentra::FileFailure &failure) {
                if (failure.FileName() == kStandardOutputName)
                    standardOutputReported = true;
                failureFile = failure.FileName();
                text = quentra::FailureReportText(failure.what());
            } catch (const quentra::formats::FormatFailure &failure) {
                text = quentra::cli::NothingWritten(failure.what());
            } catch (const std::bad_alloc &) {
                text = quentra::kOutOfMemory;
            }
        }
        if (!text.empty()) {
            tableConverted_ = false;
            if (linesToStderr)
                Report(failureFile, text);
            table.status = 1;
            table.failure = text;
            table.failureFile = failureFile;
        } else {
            tableConverted_ = true;
            table.facts = &conversion.Facts();
            table.report = &report;
            for (quentra::cli::SummaryRecord &record : records)
                record.numericRange = report.numericKey;
            for (const quentra::TableFile &file : files)
                if (std::find(table.dataFiles.begin(), table.dataFiles.end(), file.facts.recFileName) ==
                    table.dataFiles.end())
                    table.dataFiles.push_back(file.facts.recFileName);
        }

        if (options_.jsonSummary) {
            for (const quentra::cli::SummaryRecord &record : records)
                PutJson(summaryStream, record);
            PutJson(summaryStream, table);
            return std::nullopt;
        }
        if (!tableConverted_)
            return std::nullopt;
        for (std::size_t i = 0; i < files.size(); ++i) {
            console_.PutLines(summaryStream,
                              quentra::cli::ConvertedTo(Escaped(options_.notesFiles[i]), Escaped(output)));
            console_.PutLines(summaryStream, files[i].summary);
        }
        console_.PutLines(summaryStream, quentra::cli::TableOf(Escaped(output), files.size()));
        console_.PutLines(summaryStream, conversion.Summary());
        if (summaryStream == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            throw StandardOutputLost();
        for (const std::string &notice : quentra::ConversionNotices(options_.format, report, true))
            Report(output, notice);
        return std::nullopt;
    }
    bool TableConverted() const { return tableConverted_; }

  private:
    quentra::cli::SummaryRecord Record(const std::string &notes, const std::string &output) const {
        quentra::cli::SummaryRecord record;
        record.kind = "notes_file";
        record.notesFile = notes;
        record.output = output;
        record.format = options_.format;
        record.codePage = &codePage_;
        record.codePageNamed = options_.encoding.has_value();
        return record;
    }

    // One JSON line; a failure of standard output ends the command.
    void PutJson(std::FILE *stream, const quentra::cli::SummaryRecord &record) const {
        const std::string line = quentra::cli::SummaryJson(record) + "\n";
        std::fwrite(line.data(), 1, line.size(), stream);
        if (stream == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            throw StandardOutputLost();
    }

    // Beside the notes file, or in the output folder under the notes
    // file's own name, with the format's extension appended to either.
    std::string DefaultOutput(const std::string &notes) const {
        const std::string named = options_.outputDir ? InFolder(*options_.outputDir, BaseName(notes)) : notes;
        return options_.format == OutputFormat::Tsv
                   ? quentra::DefaultOutputFileName(named)
                   : named + quentra::formats::FormatExtension(options_.format);
    }

    // What replacing `output` tells, each on a line of its own on
    // standard error as it happens.
    void TellOutputNotices(quentra::NotesConversion &conversion, const std::string &output) const {
        conversion.SetOutputNotices([this, output](quentra::OutputNotice notice, const std::string &text) {
            if (notice != quentra::OutputNotice::Released)
                Report(output, text);
        });
    }

    void Report(const std::string &file, const std::string &text) const {
        console_.PutLines(stderr, std::string(kProgram) + ": " + Escaped(file) + ": " + text);
    }

    const Options &options_;
    const quentra::formats::CodePage &codePage_;
    bool tableConverted_ = false;
    quentra::cli::Console console_;
};

// The reason no output may be written, when two notes files would have
// the same output (files of one name from different folders, into one
// output folder): the second would replace the first's. Names are told
// apart as the system's file names are: in any letter case on Windows.
std::optional<std::string> SameOutputs(const Converter &converter, const Options &options) {
    std::vector<std::pair<std::string, std::string>> seen; // output compared, notes file
    for (const std::string &notes : options.notesFiles) {
        const std::string output = converter.OutputOf(notes);
        const std::string compared = ComparedFileName(output);
        for (const auto &[other, otherNotes] : seen)
            if (other == compared)
                return quentra::cli::SameOutputFor(Escaped(output), Escaped(otherNotes), Escaped(notes));
        seen.emplace_back(compared, notes);
    }
    return std::nullopt;
}

// The reason no output of the command may be written, when one of them is
// one of its notes files (standard input and output by the files they are
// open on); nothing when none is.
std::optional<std::string> OutputOverNotes(const Converter &converter, const Options &options) {
    using quentra::platform::FileIdentity;
    using quentra::platform::IdentityOf;
    using quentra::platform::StandardStream;
    std::vector<std::pair<std::string, FileIdentity>> notesFiles;
    for (const std::string &notes : options.notesFiles) {
        std::optional<FileIdentity> identity =
            notes == "-" ? IdentityOf(StandardStream::Input) : IdentityOf(notes);
        if (identity)
            notesFiles.emplace_back(notes == "-" ? kStandardInputName : notes, *identity);
    }
    for (const std::string &notes : options.notesFiles) {
        const bool toStdout = converter.ToStandardOutput();
        const std::string output = toStdout ? kStandardOutputName : converter.OutputOf(notes);
        std::optional<FileIdentity> identity =
            toStdout ? IdentityOf(StandardStream::Output) : IdentityOf(output);
        if (!identity)
            continue;
        for (const auto &[name, notesIdentity] : notesFiles)
            if (notesIdentity == *identity)
                return quentra::cli::OutputOverwritesNotes(Escaped(output), Escaped(name));
    }
    return std::nullopt;
}

int UsageError(const std::string &problem) {
    std::fprintf(stderr, "%s\n", quentra::cli::UsageErrorLine(Escaped(problem)).c_str());
    return 2;
}

// A write to standard output that failed, reported; the exit status.
int StandardOutputFailed(int error = errno) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, kStandardOutputName,
                 quentra::FailureReportText(quentra::platform::FailureText(error, "")).c_str());
    return 1;
}

// The end of a command that wrote to standard output: whatever is still
// buffered must get out, or the command failed.
int Finish(int status) {
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !standardOutputReported)
        return StandardOutputFailed();
    return standardOutputReported ? 1 : status;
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
    // A reader of standard output that goes away (`| head`) or a file-size
    // limit ends a write with a reported failure, never a silent death
    // that leaves the outputs' temporary files to the signal.
    quentra::platform::WriteFailuresNotSignals();
    // The arguments as the library takes file names (UTF-8 on Windows).
    std::vector<std::string> arguments = quentra::cli::CommandLineArguments(argc, argv);
    std::vector<char *> argumentPointers;
    for (std::string &argument : arguments)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = argumentPointers.data();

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
            std::fputs(quentra::cli::Usage().c_str(), stdout);
            return Finish(0);
        }
        if (arg == "-V" || arg == "--version") {
            std::puts(kVersion);
            return Finish(0);
        }
        if (arg == "--summary" || arg.compare(0, 10, "--summary=") == 0) {
            std::string value;
            if (arg == "--summary") {
                if (i + 1 >= argc)
                    return UsageError(quentra::cli::OptionNeedsValue(arg));
                value = argv[++i];
            } else {
                value = arg.substr(10);
            }
            if (value != "text" && value != "json")
                return UsageError(quentra::cli::UnknownSummary(value));
            options.jsonSummary = value == "json";
            continue;
        }
        if (arg == "--list-code-pages") {
            for (const std::string &name : quentra::formats::CodePage::AcceptedNames())
                std::puts(name.c_str());
            return Finish(0);
        }
        struct ValueOption {
            const char *shortName;
            const char *longName;
            std::optional<std::string> *value;
        } valueOptions[] = {
            {"-o", "--output", &options.output},
            {"-d", "--output-dir", &options.outputDir},
            {"-f", "--format", &format},
            {"-e", "--encoding", &options.encoding},
        };
        bool known = false;
        for (const ValueOption &option : valueOptions) {
            bool missing = false;
            std::optional<std::string> value =
                OptionValue(arg, option.shortName, option.longName, argc, argv, i, missing);
            if (missing)
                return UsageError(quentra::cli::OptionNeedsValue(arg));
            if (!value)
                continue;
            if (*option.value)
                return UsageError(quentra::cli::OptionGivenTwice(option.longName));
            *option.value = value;
            known = true;
            break;
        }
        if (!known)
            return UsageError(quentra::cli::UnknownOption(arg));
    }

    if (format) {
        std::optional<OutputFormat> parsed = quentra::formats::ParseOutputFormat(*format);
        if (!parsed)
            return UsageError(quentra::cli::UnknownFormat(*format));
        options.format = *parsed;
        if (!quentra::formats::FormatAvailable(options.format)) {
            const std::string refusal =
                quentra::cli::FormatNotBuilt(*format, quentra::formats::FormatLibrary(options.format));
            std::fprintf(stderr, "%s: %s\n", kProgram, refusal.c_str());
            return 2;
        }
    }
    std::optional<quentra::formats::CodePage> codePage;
    try {
        codePage = options.encoding ? quentra::formats::CodePage::Named(*options.encoding)
                                    : quentra::formats::CodePage::SystemDefault();
    } catch (const quentra::formats::UnknownCodePage &unknown) {
        return UsageError(unknown.what());
    }
    if (options.notesFiles.empty())
        return UsageError(quentra::cli::kNoNotesFile);
    for (const std::string &notes : options.notesFiles)
        if (notes.empty())
            return UsageError(quentra::cli::kEmptyNotesFileName);
    if (options.output && options.output->empty())
        return UsageError(quentra::cli::kEmptyOutputFileName);
    if (options.output && options.notesFiles.size() > 1)
        for (const std::string &notes : options.notesFiles)
            if (notes == "-")
                return UsageError(quentra::cli::kStandardInputInTable);
    if (options.outputDir && options.outputDir->empty())
        return UsageError(quentra::cli::kEmptyOutputFolderName);
    if (options.outputDir && options.output)
        return UsageError(quentra::cli::kOutputAndOutputFolder);
    for (const std::string &notes : options.notesFiles)
        if (notes == "-" && !options.output)
            return UsageError(quentra::cli::kStandardInputNeedsOutput);

    Converter converter(options, *codePage);
    // Before anything is read or written: a command whose output would
    // overwrite one of its notes files, under any name, is refused whole.
    if (std::optional<std::string> refused = OutputOverNotes(converter, options)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, refused->c_str());
        return 2;
    }
    if (std::optional<std::string> refused =
            options.outputDir ? SameOutputs(converter, options) : std::nullopt) {
        std::fprintf(stderr, "%s: %s\n", kProgram, refused->c_str());
        return 2;
    }
    if (options.outputDir) {
        try {
            quentra::platform::MakeFolder(*options.outputDir);
        } catch (const quentra::IoFailure &failure) {
            std::fprintf(stderr, "%s: %s: %s\n", kProgram, Escaped(*options.outputDir).c_str(),
                         quentra::FailureReportText(failure.what()).c_str());
            return 1;
        }
    }
    bool allConverted = true;
    try {
        if (options.output && options.notesFiles.size() > 1) {
            // One output: a signal after its commit is forgotten once the
            // success is reported, as for the last of several files.
            quentra::platform::SignalsAfterCommit afterCommit;
            if (std::optional<int> refused = converter.ConvertTable())
                return Finish(*refused);
            allConverted = converter.TableConverted();
        } else {
            for (std::size_t i = 0; i < options.notesFiles.size(); ++i) {
                // A signal that comes once the output is replaced lets the
                // run report its success; then it ends the command, if
                // files are left to convert, and is forgotten if none is.
                quentra::platform::SignalsAfterCommit afterCommit;
                allConverted &= converter.Convert(options.notesFiles[i]);
                if (i + 1 < options.notesFiles.size() && afterCommit.Kept() != 0) {
                    std::fflush(stdout);
                    afterCommit.Honour();
                }
            }
        }
    } catch (const StandardOutputLost &lost) {
        return StandardOutputFailed(lost.errorNumber);
    }
    return Finish(allConverted ? 0 : 1);
}
