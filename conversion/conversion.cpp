// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/file_identity.h"
#include "conversion/platform/input_file.h"
#include "conversion/reading/summary.h"
#include "conversion/replacing_output.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>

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

} // namespace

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
    file_.reset(); // an unfinished output of an earlier run goes
    return Run(notesFileName, options, sink, outputFileName, source);
}

std::optional<Stop> NotesConversion::ConvertFile(const std::string &notesFileName,
                                                 const OutputOptions &options,
                                                 const std::string &outputFileName, ByteSource *source) {
    // Every format, tab-delimited text too, replaces an existing output
    // only when whole.
    file_ = std::make_unique<ReplacingFileOutput>();
    return Run(notesFileName, options, *file_, outputFileName, source);
}

void NotesConversion::Discard() {
    finishable_ = false;
    assembler_.reset();
    spool_.reset();
    file_.reset(); // without Close(): the unfinished file is taken away
    opened_ = false;
}

std::optional<Stop> NotesConversion::Run(const std::string &notesFileName, const OutputOptions &options,
                                         OutputWriter &sink, const std::string &outputFileName,
                                         ByteSource *source) {
    finishable_ = false;
    assembler_.reset();
    spool_.reset();
    opened_ = false;
    outputFailure_ = nullptr;
    summary_.clear();
    facts_ = SummaryFacts();
    lastNoteTime_.clear();
    options_ = options;
    sink_ = &sink;
    outputFileName_ = outputFileName;
    const bool table = options.format != formats::OutputFormat::Tsv;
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

        std::string_view first = reader.AtEnd() ? std::string_view() : reader.ReadLine();
        if (first.substr(0, kNotesFileMark.size()) != kNotesFileMark) {
            Discard();
            return Stop::NotNotesFile;
        }
        parser_.BeginEntryLines(first.substr(kNotesFileMark.size()), table);
        counts_.Begin(false);
        reader.ReadLine(); // the second line is never looked at

        // Line by line up to the first entry, which fixes the mode; the
        // rest of its chunk as the first piece, then the chunks after it.
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser_.ParseNoteLine(line)) {
                Discard();
                return Stop::NotNotesFile;
            }
            if (parser_.RowCount() > 0) {
                counts_.Begin(!parser_.IsRecordMode());
                if (table) {
                    const std::string label =
                        parser_.IsRecordMode() ? std::string("record") : parser_.RecordLabel();
                    try {
                        spool_ = std::make_unique<formats::RowSpool>(
                            formats::RowCells{"recfile", "time", label, "field", "note"},
                            parser_.IsRecordMode());
                        assembler_ = std::make_unique<RowAssembler>(
                            [this](const formats::RowCells &cells) { spool_->Add(cells); });
                    } catch (const IoFailure &failure) {
                        outputFailure_ = std::make_exception_ptr(FileFailure(failure, outputFileName_));
                        spool_.reset();
                    }
                }
                ChunkLines rest = reader.TakeRest();
                parser_.ParseLines(rest);
                const bool ctrlZ = rest.AtCtrlZ();
                Take(parser_);
                if (!ctrlZ)
                    PieceStream(threads_).Run(chunks, parser_,
                                              [this](const EntryLineParser &piece) { Take(piece); });
                break;
            }
        }
        if (assembler_) {
            try {
                assembler_->Finish();
            } catch (const IoFailure &failure) {
                outputFailure_ = std::make_exception_ptr(FileFailure(failure, outputFileName_));
                assembler_.reset();
                spool_.reset();
                file_.reset();
            }
        }
        if (notes)
            notes->Close();
    } catch (const FileFailure &) {
        Discard();
        throw;
    } catch (const IoFailure &failure) {
        Discard();
        throw FileFailure(failure, notesFileName);
    } catch (...) {
        Discard();
        throw;
    }
    if (counts_.RowCount() == 0) {
        Discard();
        return Stop::NoEntries;
    }
    facts_.recFileName = parser_.RecFileName();
    facts_.firstNoteTime = parser_.FirstNoteTime();
    facts_.lastNoteTime = lastNoteTime_;
    facts_.recordMode = parser_.IsRecordMode();
    facts_.keyField = parser_.IsRecordMode() ? std::string() : parser_.RecordLabel();
    facts_.notes = counts_.RowCount() - 1;
    facts_.cases = counts_.Cases();
    summary_ = BuildSummaryText(
        {parser_.RecFileName(), parser_.FirstNoteTime(), lastNoteTime_, parser_.RecordLabel()}, facts_.notes,
        facts_.cases);
    finishable_ = true;
    return std::nullopt;
}

void NotesConversion::Take(const EntryLineParser &piece) {
    const RowStore &rows = piece.OutputRows();
    if (rows.RowCount() > 0)
        lastNoteTime_.assign(piece.LastNoteTime());
    counts_.Add(rows);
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
        if (!rows.Bytes().empty())
            sink_->Write(rows.Bytes());
    } catch (const FileFailure &) {
        outputFailure_ = std::current_exception();
    } catch (const IoFailure &failure) {
        outputFailure_ = std::make_exception_ptr(FileFailure(failure, outputFileName_));
    }
    // A failed output is told after the summary, as when it fails at the
    // end: reading goes on, and Finish() throws the failure.
    if (outputFailure_) {
        assembler_.reset();
        spool_.reset();
        file_.reset();
    }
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
        // Whether the default code page decodes anything of its own.
        const bool byDefault = !options_.codePage && spool_->AnyByteAbove127();
        formats::FormatReport report =
            formats::WriteRows(options_.format, codePage, *spool_, *sink_, outputFileName_);
        report.codePage = codePage.Name();
        if (byDefault)
            report.defaultCodePage = report.codePage;
        report.bytesAbove127 = spool_->BytesAbove127();
        report.above127Example = formats::ExampleText(codePage.Decode(spool_->FirstCellAbove127()));
        assembler_.reset();
        spool_.reset();
        file_.reset();
        return report;
    } catch (const FileFailure &) {
        Discard();
        throw;
    } catch (const IoFailure &failure) {
        Discard();
        throw FileFailure(failure, outputFileName_);
    } catch (...) {
        Discard();
        throw;
    }
}

} // namespace quentra
