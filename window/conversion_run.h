// SPDX-License-Identifier: MIT
// One conversion run: from the Start conversion button to the written
// output file, reaching the window only through WindowOperations.
#pragma once

#include "conversion/conversion.h"
#include "conversion/formats/output_writer.h"

#include <string>

namespace quentra {

enum class Label { Label5, Label6 };
enum class Button { Button1, Button2, Button3, Button4 };

// What a run asks of the window. The desktop windows and the tests each
// supply their own.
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
    // Tells assistive technology (a screen reader) `text` as a status, at
    // the end of a run, without moving the focus: the summary's gist or
    // the message that ended it. A window without it tells nothing.
    virtual void AnnounceStatus(const std::string &text) { (void)text; }
};

enum class RunEnd {
    Converted,    // output written, focus on Button4
    NotReady,     // a file was not chosen: message shown, focus moved
    NotNotesFile, // message shown, nothing written
    NoEntries,    // message shown, nothing written
};

// The conversion of the Start conversion button: the window's frame around
// a NotesConversion.
class ConversionRun {
  public:
    static constexpr std::size_t kChunkSize = NotesConversion::kChunkSize;

    explicit ConversionRun(std::size_t chunkSize = kChunkSize) : conversion_(chunkSize) {}

    // Runs one conversion of `notesFileName` to `outputFileName` in the
    // format of `options`, with the priority raised. An output that is the
    // notes file is refused with SameFileFailure before anything is read.
    // An input or output failure throws FileFailure (an IoFailure) once
    // both files are closed and the priority is normal again; a table the
    // format cannot take throws formats::FormatFailure; the caller reports
    // them.
    RunEnd Run(WindowOperations &window, const std::string &notesFileName, const std::string &outputFileName,
               const OutputOptions &options = {});

    // The parser that met the first entry of the last run, which fixed
    // the mode and the label.
    const EntryLineParser &Parser() const { return conversion_.Parser(); }
    // The number of output rows of the last run, the header row included;
    // 0 when it found no entry.
    std::size_t RowCount() const { return conversion_.RowCount(); }

  private:
    NotesConversion conversion_;
};

} // namespace quentra
