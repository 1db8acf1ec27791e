// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include "conversion/formats/output_formats.h"
#include "conversion/formats/text.h"

namespace quentra::cli {

const char kProgram[] = "quentra-convert";

std::string Usage() {
    using formats::OutputFormat;
    std::string formats;
    std::string tableFormats;
    for (OutputFormat format : {OutputFormat::Csv, OutputFormat::Xlsx, OutputFormat::Dta, OutputFormat::Sav})
        if (quentra::formats::FormatAvailable(format)) {
            formats += std::string(", ") + quentra::formats::FormatName(format);
            tableFormats +=
                std::string(tableFormats.empty() ? "" : ", ") + quentra::formats::FormatName(format);
        }
    return "Usage: quentra-convert [-f FORMAT] [-e ENCODING] [--summary=KIND] [-o OUTPUT | -d DIR] "
           "NOTESFILE...\n"
           "Convert EpiData notes files (.not) into tab-delimited text" +
           formats +
           ".\n"
           "\n"
           "  -f, --format FORMAT      tsv (the default): tab-delimited text, the notes file's bytes;\n"
           "                           " +
           tableFormats +
           ": a table in UTF-8\n"
           "      --summary=KIND       text (the default) or json: one JSON object a line per\n"
           "                           notes file (docs/summary.schema.json)\n"
           "  -e, --encoding ENCODING  the notes file's code page, for every format but tsv\n"
           "                           (default: " +
           quentra::formats::CodePage::SystemDefault().Name() +
           "); one that --list-code-pages lists\n"
           "  -o, --output OUTPUT      write to OUTPUT (- for standard output); with several\n"
           "                           NOTESFILEs one table of all their rows; by default\n"
           "                           NOTESFILE with the format's extension (.txt for tsv)\n"
           "                           appended\n"
           "  -d, --output-dir DIR     write each output into DIR (made if missing; its parent\n"
           "                           must exist) under the notes file's name with the\n"
           "                           format's extension appended\n"
           "      --list-code-pages    list the code pages -e accepts, one name a line, and exit:\n"
           "                           the system's names of the code pages that write\n"
           "                           \"Data entry notes for \", \"  Field: \", TAB, CR and LF\n"
           "                           as ASCII and that the conversion can read\n"
           "  -h, --help               show this help and exit\n"
           "  -V, --version            show the version and exit\n"
           "\n"
           "A NOTESFILE of - is read from standard input (with -o). The summary of each\n"
           "conversion goes to standard output (to standard error when the output is\n"
           "standard output: -o -, -o /dev/stdout); messages and failures go to standard\n"
           "error.\n"
           "Exit status: 0 when every file was converted, 1 when any stopped or failed,\n"
           "2 for a usage error.\n";
}

const char kStandardInputName[] = "(standard input)";
const char kStandardOutputName[] = "(standard output)";

std::string UsageErrorLine(const std::string &problem) {
    return std::string(kProgram) + ": " + problem + " (try '" + kProgram + " --help')";
}
std::string OptionNeedsValue(const std::string &option) { return "option '" + option + "' needs a value"; }
std::string OptionGivenTwice(const std::string &longName) {
    return "option '" + longName + "' may be given only once";
}
std::string UnknownOption(const std::string &option) { return "unknown option '" + option + "'"; }
std::string UnknownFormat(const std::string &format) {
    return "unknown format '" + format + "': tsv, csv, xlsx, dta or sav";
}
std::string UnknownSummary(const std::string &summary) {
    return "unknown summary '" + summary + "': text or json";
}
const char kNoNotesFile[] = "no notes file given";
const char kEmptyNotesFileName[] = "a notes file's name is empty";
const char kEmptyOutputFileName[] = "the output file's name is empty";
const char kStandardInputInTable[] = "standard input (-) cannot be one of several notes files of one table";
const char kStandardInputNeedsOutput[] = "a notes file read from standard input (-) needs -o OUTPUT";
const char kEmptyOutputFolderName[] = "the output folder's name is empty";
const char kOutputAndOutputFolder[] = "-o and --output-dir exclude each other";

std::string FormatNotBuilt(const std::string &format, const std::string &library) {
    return "this build cannot write " + format + ": it was built without " + library +
           " (tsv and csv are always available)";
}

std::string OutputOverwritesNotes(const std::string &output, const std::string &notes) {
    return output + ": the output would overwrite the notes file " + notes + "; nothing converted";
}

std::string SameOutputFor(const std::string &output, const std::string &notes,
                          const std::string &otherNotes) {
    return output + ": the output of both " + notes + " and " + otherNotes + "; nothing converted";
}

std::string NotReadForTable(const std::string &notes) {
    return "not read: the table is written with every notes file or not at all, and " + notes +
           " was not converted";
}
std::string TableNotWritten(const std::string &notes) {
    return "nothing written: " + notes +
           " was not converted, and the table is written with every notes "
           "file or not at all";
}
std::string TableCutShort(const std::string &notes) {
    return "the table is cut short: " + notes + " was not converted";
}
std::string TableOf(const std::string &output, std::size_t files) {
    return output + ": one table of " + std::to_string(files) + " notes files";
}

std::string ConvertedTo(const std::string &notes, const std::string &output) {
    return notes + ": converted to " + output;
}

std::string NothingWritten(const std::string &refusal) { return refusal + "; nothing written"; }

} // namespace quentra::cli
