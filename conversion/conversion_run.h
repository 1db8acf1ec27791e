// SPDX-License-Identifier: MIT
// One conversion run: from the Start conversion button to the written
// output file, reaching the window only through WindowOperations.
#pragma once

#include "conversion/entry_lines.h"
#include "conversion/line_reader.h"
#include "conversion/row_pieces.h"

#include <memory>
#include <string>

namespace quentra {

enum class Label { Label5, Label6 };
enum class Button { Button1, Button2, Button3, Button4 };

// What a run asks of the window. The desktop window, the command line and
// the tests each supply their own.
class WindowOperations {
  public:
    virtual ~WindowOperations() = default;
    // The text the label shows: Label5 the notes file, Label6 the accepted
    // output file; empty while nothing is chosen.
    virtual std::string Caption(Label label) const = 0;
    // Shows the summary (Label8); a CR starts a new line.
    virtual void SetSummary(const std::string &text) = 0;
    // A modal message with one OK button; a CR starts a new line.
    virtual void ShowMessage(const std::string &text) = 0;
    virtual void MoveFocus(Button button) = 0;
};

enum class RunEnd {
    Converted,    // output written, focus on Button4
    NotReady,     // a file was not chosen: message shown, focus moved
    NotNotesFile, // message shown, nothing written
    NoEntries,    // message shown, nothing written
};

// Takes the tab-delimited output of a run, in pieces that follow each
// other, once the notes file has been read and the summary shown. The
// default writes the bytes unchanged to the output file; the command line
// brings its own for standard output and the other formats.
class OutputWriter {
  public:
    virtual ~OutputWriter() = default;
    // Failures throw IoFailure, as a file's do.
    virtual void Open(const std::string &outputFileName) = 0;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Close() = 0;
};

// The default output: the bytes unchanged in a file, created or emptied;
// failures throw IoFailure.
class FileOutput : public OutputWriter {
  public:
    FileOutput();
    ~FileOutput() override;
    void Open(const std::string &outputFileName) override;
    void Write(std::string_view bytes) override;
    void Close() override;

  private:
    struct File;
    std::unique_ptr<File> file_;
};

// Where a run reads and writes when not the files its two names give; the
// names still appear in its messages.
struct RunStreams {
    ByteSource *input = nullptr;    // the notes file's bytes
    OutputWriter *output = nullptr; // the tab-delimited output
};

// The conversion of the Start conversion button.
//
// The notes file is read in chunks of whole lines. The lines up to the
// first entry are parsed one by one, as they fix the mode; the lines after
// it in pieces, on several threads (see RowPieces). The run is still
// synchronous: it returns once every thread has ended.
class ConversionRun {
  public:
    // Small enough that a chunk is still in the processor's cache when it
    // is parsed after reading.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

    // `chunkSize`: how many bytes a chunk of lines holds, more only for a
    // line longer than that; tests make it small so that many chunks, and
    // lines longer than a chunk, are met.
    explicit ConversionRun(std::size_t chunkSize = kChunkSize) : chunkSize_(chunkSize) {}

    // Runs one conversion of `notesFileName` to `outputFileName`. An input
    // or output failure throws IoFailure once both files are closed and
    // the priority is normal again; the caller reports it.
    RunEnd Run(WindowOperations &window, const std::string &notesFileName, const std::string &outputFileName,
               const RunStreams &streams = {});

    // The parser that met the first entry of the last run, which fixed
    // the mode and the label.
    const EntryLineParser &Parser() const { return parser_; }
    // The number of output rows of the last run, the header row included;
    // 0 when it found no entry.
    std::size_t RowCount() const { return recordNumbers_.size(); }

  private:
    RunEnd Convert(WindowOperations &window, const std::string &notesFileName,
                   const std::string &outputFileName, const RunStreams &streams);

    std::size_t chunkSize_;
    EntryLineParser parser_;  // up to the first entry, then the run thread's pieces
    RowPieces pieces_;        // the rows of the last run, in file order
    WordArray recordNumbers_; // of every row, in ascending order
};

// The messages of a run, as the window shows them.
std::string NotNotesFileMessage(const std::string &notesFileName);
std::string NoEntriesMessage(const std::string &notesFileName);
extern const char kSpecifyNotesAndOutputMessage[];
extern const char kSpecifyOutputMessage[];

} // namespace quentra
