// SPDX-License-Identifier: MIT
// What the two main windows (Qt and Win32) share, outside either toolkit:
// the layout of their controls, the settings of their file dialogs and how
// a failure that escapes a handler is reported; their texts are in
// window_texts.h. Each window only turns these into its toolkit's calls.
#pragma once

#include "conversion/formats/output_formats.h"
#include "window/window_texts.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace quentra {
namespace main_window {

// The client area and the place of the window's frame.
inline constexpr int kLeft = 135;
inline constexpr int kTop = 168;
inline constexpr int kClientWidth = 792;
inline constexpr int kClientHeight = 369;
// The window's own font height, in pixels; the controls carry their own.
inline constexpr int kFormFontHeight = 11;

enum class ControlKind { Button, Label };
enum class Face { SansSerif, CourierNew };

inline constexpr char kSansSerifFace[] = "MS Sans Serif";
inline constexpr char kCourierNewFace[] = "Courier New";

// One control of the stored layout, in pixels at 96 pixels per inch. Every
// control is bold.
struct Control {
    const char *name;
    ControlKind kind;
    int left, top, width, height;
    const char *caption; // at start; "&" marks a button's accelerator
    int fontHeight;      // pixels
    Face face;
};

// In the order of the stored layout; the buttons' order is the tab order.
// Label7 (the title) is as wide as its text: the width here is the room
// the layout gives it.
inline constexpr std::array<Control, 8> kControls{{
    {"Label7", ControlKind::Label, 182, 22, 435, 16,
     "Quentra: Convert EpiData notes file into tab-delimited text file", 13, Face::SansSerif},
    {"Button1", ControlKind::Button, 23, 60, 116, 26, "EpiData &notes file", 11, Face::SansSerif},
    {"Label5", ControlKind::Label, 145, 66, 621, 26, "", 11, Face::SansSerif},
    {"Button2", ControlKind::Button, 23, 105, 116, 26, "&Output file", 11, Face::SansSerif},
    {"Label6", ControlKind::Label, 145, 111, 621, 26, "", 11, Face::SansSerif},
    {"Label8", ControlKind::Label, 23, 150, 745, 146, "", 11, Face::CourierNew},
    {"Button3", ControlKind::Button, 23, 315, 146, 35, "&Start conversion", 13, Face::SansSerif},
    {"Button4", ControlKind::Button, 190, 315, 101, 35, "&Exit", 13, Face::SansSerif},
}};

// The title (Label7's caption).
inline const char *TitleText() { return kControls[0].caption; }

// One entry of a file dialog's filter.
struct FilterEntry {
    const char *name;
    const char *pattern;
};

// The first entry is preselected. "*.not*" lists study.not, and also
// study.notes or study.not.bak.
inline constexpr std::array<FilterEntry, 2> kOpenFilter{
    {{"EpiData .not file", "*.not*"}, {"all files", "*.*"}}};

// An entry of the save dialog and the format it writes.
struct SaveEntry {
    const char *name;
    const char *pattern;
    const char *extension; // without the dot
    formats::OutputFormat format;
};

// Tab-delimited text first: the default output name ends in ".txt".
inline constexpr std::array<SaveEntry, 5> kSaveFilter{{
    {"tab-delimited text", "*.txt", "txt", formats::OutputFormat::Tsv},
    {"Excel workbook", "*.xlsx", "xlsx", formats::OutputFormat::Xlsx},
    {"CSV, UTF-8", "*.csv", "csv", formats::OutputFormat::Csv},
    {"Stata dataset", "*.dta", "dta", formats::OutputFormat::Dta},
    {"SPSS dataset", "*.sav", "sav", formats::OutputFormat::Sav},
}};

// The entry of the save dialog that writes `format`.
const SaveEntry &SaveEntryOf(formats::OutputFormat format);
// Its position in kSaveFilter, from 0.
std::size_t SaveEntryIndex(formats::OutputFormat format);

// The format whose entry's extension `fileName` ends with (".xlsx", in any
// letter case); nothing for any other extension, or none.
std::optional<formats::OutputFormat> FormatOfExtension(const std::string &fileName);
// True when the file name part of `path` has an extension: a dot that is
// neither its first nor its last character.
bool HasExtension(const std::string &path);
// The name in a save dialog once `format`'s entry is chosen: its extension,
// whatever it was, becomes the entry's ("study.not.txt" becomes
// "study.not.xlsx"); a name without an extension stays as it is, for the
// dialog's default extension to complete.
std::string SwapExtension(const std::string &fileName, formats::OutputFormat format);

// The output of a confirmed save dialog: the name, completed with the
// entry's extension when it has none, and the format that the name's
// extension decides, or else the entry chosen.
struct OutputChoice {
    std::string fileName;
    formats::OutputFormat format;
};
OutputChoice ConfirmedOutput(const std::string &fileName, formats::OutputFormat chosenEntry);

// A window text with each CR, its line break, made `lineBreak`: the
// platform's for the clipboard ("\r\n" on Windows, "\n" elsewhere), "\n"
// for a terminal.
std::string WithLineBreaks(const std::string &text, const char *lineBreak);
// The summary as the clipboard takes it.
inline std::string ClipboardText(const std::string &summary, const char *lineBreak) {
    return WithLineBreaks(summary, lineBreak);
}

// Runs `work`; what escapes it is caught and its report text given back:
// the failure's text with its full stop (FailureReportText), or "Out of
// memory.". Nothing when `work` ended normally.
std::optional<std::string> FailureOf(const std::function<void()> &work);

} // namespace main_window
} // namespace quentra
