// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"

#include "conversion/formats/csv_writer.h"
#include "conversion/formats/table_writers.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/file_identity.h"
#include "conversion/platform/file_names.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/replacing_output_file.h"
#include "conversion/platform/spool_file.h"
#include "conversion/reading/summary.h"
#include "conversion/replacing_output.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quentra {

namespace {

constexpr std::string_view kNotesFileMark = "Data entry notes for ";

class FileSource : public ByteSource {
  public:
    explicit FileSource(platform::InputFile &file) : file_(file) {}
    std::size_t Read(char *buffer, std::size_t size) override { return file_.Read(buffer, size); }

  private:
    platform::InputFile &file_;
};

// The failure as the user is told of it: one in the temporary folder names
// the folder, any other the file it is about.
std::exception_ptr Named(const IoFailure &failure, const std::string &fileName) {
    if (const auto *folder = dynamic_cast<const platform::TemporaryFolderFailure *>(&failure))
        return std::make_exception_ptr(TemporaryFolderFileFailure(*folder));
    return std::make_exception_ptr(FileFailure(failure, fileName));
}

// The folder that takes the row spool where the temporary folder cannot:
// the output's; none for a sink of the caller's (standard output).
std::string SpoolFallbackFolder(const std::string &outputFileName, bool ownSink) {
    return ownSink ? platform::OutputFolder(outputFileName) : std::string();
}

} // namespace

TableModesDiffer::TableModesDiffer(const std::string &first, const std::string &second)
    : std::runtime_error(TableModesDifferText(first, second)), first_(first), second_(second) {}

TemporaryFolderFileFailure::TemporaryFolderFileFailure(const platform::TemporaryFolderFailure &failure)
    : FileFailure(failure, std::string(kTemporaryFolderName) + failure.Folder()) {}

SameFileFailure::SameFileFailure(const std::string &outputFileName)
    : FileFailure(EINVAL, kOutputIsNotesFileText, outputFileName) {}

void RefuseOutputOverNotes(const std::string &notesFileName, const std::string &outputFileName) {
    if (platform::SameExistingFile(notesFileName, outputFileName))
        throw SameFileFailure(outputFileName);
}

NotesConversion::NotesConversion(std::size_t chunkSize, unsigned threads)
    : chunkSize_(chunkSize), threads_(threads) {}

NotesConversion::~NotesConversion() = default;

const formats::Rows &NotesConversion::Rows() const {
    if (!spool_)
        throw std::logic_error("no rows with their columns: not a table format, or finished");
    return *spool_;
}

std::optional<Stop> NotesConversion::Convert(const std::string &notesFileName, const OutputOptions &options,
                                             OutputWriter &sink, const std::string &outputFileName,
                                             ByteSource *source) {
    csv_.reset();
    file_.reset(); // an unfinished output of an earlier run goes
    return Run(notesFileName, options, sink, outputFileName, source);
}

std::optional<Stop> NotesConversion::ConvertFile(const std::string &notesFileName,
                                                 const OutputOptions &options,
                                                 const std::string &outputFileName, ByteSource *source) {
    // Every format, tab-delimited text too, replaces an existing output
    // only when whole.
    csv_.reset();
    file_ = std::make_unique<ReplacingFileOutput>(outputNotices_);
    return Run(notesFileName, options, *file_, outputFileName, source);
}

void NotesConversion::Discard() {
    finishable_ = false;
    assembler_.reset();
    spool_.reset();
    measure_.reset();
    csv_.reset();
    file_.reset(); // without Close(): the unfinished file is taken away
    opened_ = false;
}

void NotesConversion::BeginOutput(const OutputOptions &options, OutputWriter &sink,
                                  const std::string &outputFileName) {
    finishable_ = false;
    assembler_.reset();
    spool_.reset();
    measure_.reset();
    csv_.reset();
    csvColumns_.clear();
    csvAbove127_ = formats::Above127Scan();
    opened_ = false;
    outputFailure_ = nullptr;
    summary_.clear();
    facts_ = SummaryFacts();
    lastNoteTime_.clear();
    options_ = options;
    sink_ = &sink;
    outputFileName_ = outputFileName;
    laterFile_ = false;
}

std::optional<Stop> NotesConversion::ReadNotes(const std::string &notesFileName, ByteSource *source,
                                               bool first) {
    laterFile_ = !first;
    lastNoteTime_.clear();
    const bool table = options_.format != formats::OutputFormat::Tsv;
    try {
        // The notes file closes on every way out, failures included.
        std::optional<platform::InputFile> notes;
        std::optional<FileSource> file;
        if (!source) {
            notes.emplace(notesFileName);
            file.emplace(*notes);
        }
        ChunkReader chunks(source ? *source : static_cast<ByteSource &>(*file), chunkSize_);
        ByteStore chunk;
        LineReader reader(chunks, chunk);

        // Its first 21 characters tell a notes file: a file that is none
        // is refused once they are read, however long its first line (or
        // endless, as /dev/zero); the rest of a notes file's first line is
        // the data file's name, in every row, and is read whole.
        bool notesFile = false;
        std::string_view firstLine =
            reader.AtEnd() ? std::string_view() : reader.ReadLineStartingWith(kNotesFileMark, notesFile);
        if (!notesFile)
            return Stop::NotNotesFile;
        // A table's mode and header row are its first file's.
        const bool recordMode = parser_.IsRecordMode();
        const std::string recordLabel = parser_.RecordLabel();
        parser_.BeginEntryLines(firstLine.substr(kNotesFileMark.size()), table);
        counts_.Begin(false);
        reader.SkipLine(); // the second line is never looked at, nor held

        // Line by line up to the first entry, which fixes the mode; the
        // rest of its chunk as the first piece, then the chunks after it.
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser_.ParseNoteLine(line))
                return Stop::NotNotesFile;
            if (parser_.RowCount() > 0) {
                if (!first && (parser_.IsRecordMode() != recordMode || parser_.RecordLabel() != recordLabel))
                    throw TableModesDiffer(std::string(), notesFileName); // named by ConvertTable
                counts_.Begin(!parser_.IsRecordMode());
                if (first && tableCounts_)
                    tableCounts_->Begin(!parser_.IsRecordMode());
                if (table && !outputFailure_) {
                    const std::string label =
                        parser_.IsRecordMode() ? std::string("record") : parser_.RecordLabel();
                    // csv needs no pass ahead: to a file of its own, which
                    // is replaced only when whole, it is written at once.
                    const bool streamCsv =
                        options_.format == formats::OutputFormat::Csv && file_ && sink_ == file_.get();
                    const formats::RowCells header{"recfile", "time", label, "field", "note"};
                    try {
                        if (first && streamCsv) {
                            StartCsv(header);
                        } else if (first) {
                            spool_ = std::make_unique<formats::RowSpool>(
                                header, parser_.IsRecordMode(),
                                SpoolFallbackFolder(outputFileName_, sink_ == file_.get()));
                            if (options_.format == formats::OutputFormat::Dta ||
                                options_.format == formats::OutputFormat::Sav) {
                                codePage_.emplace(options_.codePage ? *options_.codePage
                                                                    : formats::CodePage::SystemDefault());
                                measure_ = formats::ReadStatMeasure(options_.format, header,
                                                                    parser_.IsRecordMode(), *codePage_);
                            }
                        }
                        if (csv_)
                            assembler_ = std::make_unique<RowAssembler>(
                                [this](const formats::RowCells &cells) { CsvRow(cells); });
                        else
                            assembler_ =
                                std::make_unique<RowAssembler>([this](const formats::RowCells &cells) {
                                    spool_->Add(cells);
                                    if (measure_)
                                        measure_->Row(cells);
                                });
                    } catch (const FileFailure &) {
                        outputFailure_ = std::current_exception();
                        spool_.reset();
                        measure_.reset();
                        csv_.reset();
                        file_.reset();
                    } catch (const IoFailure &failure) {
                        outputFailure_ = Named(failure, outputFileName_);
                        spool_.reset();
                        measure_.reset();
                        csv_.reset();
                        file_.reset();
                    }
                }
                ChunkLines rest = reader.TakeRest();
                parser_.ParseLines(rest);
                const bool ctrlZ = rest.AtCtrlZ();
                Take(parser_, true);
                if (!ctrlZ)
                    PieceStream(threads_).Run(chunks, parser_,
                                              [this](const EntryLineParser &piece) { Take(piece, false); });
                break;
            }
        }
        if (assembler_) {
            try {
                assembler_->Finish();
            } catch (const IoFailure &failure) {
                outputFailure_ = Named(failure, outputFileName_);
                assembler_.reset();
                spool_.reset();
                measure_.reset();
                csv_.reset();
                file_.reset();
            }
            assembler_.reset();
        }
        if (notes)
            notes->Close();
    } catch (const FileFailure &) {
        throw;
    } catch (const IoFailure &failure) {
        std::rethrow_exception(Named(failure, notesFileName));
    }
    if (counts_.RowCount() == 0)
        return Stop::NoEntries;
    return std::nullopt;
}

void NotesConversion::BuildSummary(const SummaryFacts &facts) {
    summary_ = BuildSummaryText({facts.recFileName, facts.firstNoteTime, facts.lastNoteTime,
                                 facts.recordMode ? EntryLineParser::kRecordLabel : facts.keyField},
                                facts.notes, facts.cases);
}

namespace {

// The summary's values of the notes file just read.
SummaryFacts FactsOf(const EntryLineParser &parser, const CaseCounts &counts,
                     const std::string &lastNoteTime) {
    SummaryFacts facts;
    facts.recFileName = parser.RecFileName();
    facts.firstNoteTime = parser.FirstNoteTime();
    facts.lastNoteTime = lastNoteTime;
    facts.recordMode = parser.IsRecordMode();
    facts.keyField = parser.IsRecordMode() ? std::string() : parser.RecordLabel();
    facts.notes = counts.RowCount() - 1;
    facts.cases = counts.Cases();
    return facts;
}

} // namespace

std::optional<Stop> NotesConversion::Run(const std::string &notesFileName, const OutputOptions &options,
                                         OutputWriter &sink, const std::string &outputFileName,
                                         ByteSource *source) {
    BeginOutput(options, sink, outputFileName);
    inTable_ = false;
    tableCounts_.reset();
    std::optional<Stop> stop;
    try {
        stop = ReadNotes(notesFileName, source, true);
    } catch (...) {
        Discard();
        throw;
    }
    if (stop) {
        Discard();
        return stop;
    }
    facts_ = FactsOf(parser_, counts_, lastNoteTime_);
    BuildSummary(facts_);
    finishable_ = true;
    return std::nullopt;
}

namespace {

// A notes file read up to its first entry: how it identifies its records,
// or the stop or failure it would meet there.
struct Probe {
    std::optional<std::pair<bool, std::string>> mode;
    std::optional<Stop> stop;
    std::exception_ptr failure;
};

Probe ProbeNotes(const std::string &notesFileName) {
    Probe probe;
    try {
        platform::InputFile notes(notesFileName);
        FileSource file(notes);
        ChunkReader chunks(file, NotesConversion::kChunkSize);
        ByteStore chunk;
        LineReader reader(chunks, chunk);
        // The header is read as a conversion reads it, no further than
        // it must be.
        bool notesFile = false;
        std::string_view first =
            reader.AtEnd() ? std::string_view() : reader.ReadLineStartingWith(kNotesFileMark, notesFile);
        if (!notesFile) {
            probe.stop = Stop::NotNotesFile;
            return probe;
        }
        EntryLineParser parser;
        parser.BeginEntryLines(first.substr(kNotesFileMark.size()));
        reader.SkipLine();
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser.ParseNoteLine(line)) {
                probe.stop = Stop::NotNotesFile;
                return probe;
            }
            if (parser.RowCount() > 0) {
                probe.mode.emplace(parser.IsRecordMode(), parser.RecordLabel());
                notes.Close();
                return probe;
            }
        }
        notes.Close();
        probe.stop = Stop::NoEntries;
    } catch (const IoFailure &failure) {
        probe.failure = Named(failure, notesFileName);
    } catch (...) {
        probe.failure = std::current_exception();
    }
    return probe;
}

// The data files of a table's notes files, each once, in order.
std::string JoinedDataFiles(const std::vector<TableFile> &files) {
    std::vector<std::string> seen;
    std::string joined;
    for (const TableFile &file : files) {
        if (std::find(seen.begin(), seen.end(), file.facts.recFileName) != seen.end())
            continue;
        seen.push_back(file.facts.recFileName);
        joined += (joined.empty() ? "" : ", ") + file.facts.recFileName;
    }
    return joined;
}

} // namespace

std::vector<TableFile> NotesConversion::ConvertTable(const std::vector<TableInput> &inputs,
                                                     const OutputOptions &options, OutputWriter *sink,
                                                     const std::string &outputFileName) {
    if (inputs.empty())
        throw std::logic_error("a table of no notes files");
    // Every file up to its first entry, so that a refused table or one
    // that cannot be whole writes nothing, not even to a pipe.
    std::vector<TableFile> files(inputs.size());
    bool whole = true;
    std::optional<std::pair<std::string, std::pair<bool, std::string>>> firstMode;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // A pipe cannot be read twice: it is checked as it is read.
        if (inputs[i].source || !platform::ReadableTwice(inputs[i].notesFileName))
            continue;
        Probe probe = ProbeNotes(inputs[i].notesFileName);
        files[i].stop = probe.stop;
        files[i].failure = probe.failure;
        if (!probe.mode) {
            whole = false;
            continue;
        }
        if (!firstMode)
            firstMode.emplace(inputs[i].notesFileName, *probe.mode);
        else if (firstMode->second != *probe.mode)
            throw TableModesDiffer(firstMode->first, inputs[i].notesFileName);
    }
    if (!whole) {
        file_.reset();
        finishable_ = false;
        return files;
    }

    file_.reset();
    if (!sink) {
        file_ = std::make_unique<ReplacingFileOutput>(outputNotices_);
        sink = file_.get();
    }
    BeginOutput(options, *sink, outputFileName);
    inTable_ = true;
    tableCounts_ = std::make_unique<CaseCounts>();
    for (std::size_t i = 0; i < inputs.size() && whole; ++i) {
        TableFile &file = files[i];
        try {
            file.stop = ReadNotes(inputs[i].notesFileName, inputs[i].source, i == 0);
        } catch (const TableModesDiffer &) {
            Discard();
            throw TableModesDiffer(inputs[0].notesFileName, inputs[i].notesFileName);
        } catch (...) {
            file.failure = std::current_exception();
        }
        if (file.stop || file.failure) {
            whole = false;
            break;
        }
        file.read = true;
        file.facts = FactsOf(parser_, counts_, lastNoteTime_);
        file.summary = BuildSummaryText({file.facts.recFileName, file.facts.firstNoteTime,
                                         file.facts.lastNoteTime, parser_.RecordLabel()},
                                        file.facts.notes, file.facts.cases);
    }
    if (!whole) {
        Discard();
        return files;
    }
    facts_ = files.front().facts;
    facts_.recFileName = JoinedDataFiles(files);
    // The table's last note is its last file's; a file of one note has
    // no last note time of its own, so its one note's time is that.
    const SummaryFacts &last = files.back().facts;
    facts_.lastNoteTime = last.notes == 1 ? last.firstNoteTime : last.lastNoteTime;
    facts_.notes = tableCounts_->RowCount() - 1;
    facts_.cases = tableCounts_->Cases();
    BuildSummary(facts_);
    finishable_ = true;
    return files;
}

void NotesConversion::Take(const EntryLineParser &piece, bool firstPiece) {
    const RowStore &rows = piece.OutputRows();
    if (rows.RowCount() > 0)
        lastNoteTime_.assign(piece.LastNoteTime());
    counts_.Add(rows);
    // A further notes file of a table: its header row is the first's.
    const bool skipHeader = firstPiece && laterFile_;
    if (tableCounts_)
        tableCounts_->Add(rows, skipHeader);
    if (outputFailure_)
        return; // the output failed: the rest is only counted, for the summary
    try {
        if (assembler_) {
            assembler_->Add(rows);
            return;
        }
        if (!opened_) {
            sink_->Open(outputFileName_);
            opened_ = true;
        }
        std::string_view bytes = rows.Bytes();
        if (skipHeader) {
            // The rows after the header row, after the line end of the
            // file before's last row. No row holds a CR or an LF.
            bytes.remove_prefix(bytes.find("\r\n") + 2);
            sink_->Write("\r\n");
        }
        if (!bytes.empty())
            sink_->Write(bytes);
    } catch (const FileFailure &) {
        outputFailure_ = std::current_exception();
    } catch (const IoFailure &failure) {
        outputFailure_ = Named(failure, outputFileName_);
    }
    // A failed output is told after the summary, as when it fails at the
    // end: reading goes on, and Finish() throws the failure.
    if (outputFailure_) {
        assembler_.reset();
        spool_.reset();
        measure_.reset();
        csv_.reset();
        file_.reset();
    }
}

void NotesConversion::StartCsv(const formats::RowCells &header) {
    // Unless told, the notes are in the code page of the system they were
    // written on (as Finish() says).
    codePage_.emplace(options_.codePage ? *options_.codePage : formats::CodePage::SystemDefault());
    csv_ = std::make_unique<formats::CsvWriter>(*codePage_, *sink_);
    csv_->Open(outputFileName_);
    // The header's names for the report, by a decoder of their own: the
    // header's characters are counted once, as it is written.
    formats::CellDecoder names(*codePage_, formats::CellDecoder::Holds::AllButNul);
    for (std::string_view cell : header) {
        csvColumns_.emplace_back();
        names.Append(csvColumns_.back(), cell);
    }
    CsvRow(header);
}

void NotesConversion::CsvRow(const formats::RowCells &cells) {
    for (std::string_view cell : cells)
        csvAbove127_.Scan(cell);
    csv_->Row(cells);
}

formats::FormatReport NotesConversion::Finish() {
    if (!finishable_)
        throw std::logic_error("no converted output to finish");
    finishable_ = false;
    try {
        if (outputFailure_)
            std::rethrow_exception(outputFailure_);
        // Unless told, the notes are in the code page of the system they
        // were written on: its ANSI code page on Windows, elsewhere the one
        // Windows gives the user's language.
        const formats::CodePage fallback =
            options_.codePage ? formats::CodePage() : formats::CodePage::SystemDefault();
        const formats::CodePage &codePage = options_.codePage ? *options_.codePage : fallback;
        if (options_.format == formats::OutputFormat::Tsv) {
            sink_->Write("\r\n");
            sink_->Close();
            file_.reset();
            opened_ = false;
            // The bytes went out as they are; the names are told in the
            // code page a reader of them would take.
            formats::FormatReport report;
            report.codePage = codePage.Name();
            for (const std::string &name : {std::string("recfile"), std::string("time"),
                                            facts_.recordMode ? std::string("record") : facts_.keyField,
                                            std::string("field"), std::string("note")})
                report.columns.push_back(codePage.Decode(name));
            return report;
        }
        if (csv_) {
            formats::FormatReport report = csv_->Close();
            csv_.reset();
            file_.reset();
            report.columns = std::move(csvColumns_);
            report.codePage = codePage.Name();
            if (!options_.codePage && csvAbove127_.Count() > 0)
                report.defaultCodePage = report.codePage;
            report.bytesAbove127 = csvAbove127_.Count();
            report.above127Example = formats::ExampleText(codePage.Decode(csvAbove127_.FirstCell()));
            return report;
        }
        // Whether the default code page decodes anything of its own.
        const bool byDefault = !options_.codePage && spool_->AnyByteAbove127();
        formats::FormatReport report;
        if (measure_) {
            // Measured as spooled: the spool is read back once, to write.
            const formats::TablePlan plan = measure_->Finish();
            report = options_.format == formats::OutputFormat::Dta
                         ? formats::WriteDta(*spool_, codePage, *sink_, outputFileName_, &plan)
                         : formats::WriteSav(*spool_, codePage, *sink_, outputFileName_, &plan);
        } else {
            report = formats::WriteRows(options_.format, codePage, *spool_, *sink_, outputFileName_);
        }
        report.codePage = codePage.Name();
        if (byDefault)
            report.defaultCodePage = report.codePage;
        report.bytesAbove127 = spool_->BytesAbove127();
        report.above127Example = formats::ExampleText(codePage.Decode(spool_->FirstCellAbove127()));
        assembler_.reset();
        spool_.reset();
        measure_.reset();
        file_.reset();
        return report;
    } catch (const FileFailure &) {
        Discard();
        throw;
    } catch (const IoFailure &failure) {
        Discard();
        std::rethrow_exception(Named(failure, outputFileName_));
    } catch (...) {
        Discard();
        throw;
    }
}

} // namespace quentra
