// One conversion run: from the Start conversion button to the written
// output file, reaching the window only through WindowOperations.
#pragma once

#include "conversion/entry_lines.h"
#include "conversion/line_reader.h"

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

// The conversion of the Start conversion button. It keeps the row store
// from run to run, so that one allocation serves every run of a session.
class ConversionRun {
  public:
    static constexpr std::size_t kReadBufferSize = std::size_t{1} << 18;

    // `readBufferSize`: the read buffer grows for lines longer than this;
    // tests make it small to send ordinary lines down that road.
    explicit ConversionRun(std::size_t readBufferSize = kReadBufferSize) : readBufferSize_(readBufferSize) {}

    // Runs one conversion of `notesFileName` to `outputFileName`. An input
    // or output failure throws IoFailure once both files are closed and
    // the priority is normal again; the caller reports it.
    RunEnd Run(WindowOperations &window, const std::string &notesFileName, const std::string &outputFileName,
               const RunStreams &streams = {});

    const EntryLineParser &Parser() const { return parser_; }

  private:
    RunEnd Convert(WindowOperations &window, const std::string &notesFileName,
                   const std::string &outputFileName, const RunStreams &streams);

    std::size_t readBufferSize_;
    EntryLineParser parser_;
};

// The messages of a run, as the window shows them.
std::string NotNotesFileMessage(const std::string &notesFileName);
std::string NoEntriesMessage(const std::string &notesFileName);
extern const char kSpecifyNotesAndOutputMessage[];
extern const char kSpecifyOutputMessage[];

} // namespace quentra
