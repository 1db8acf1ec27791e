// SPDX-License-Identifier: MIT
// What both windows tell a screen reader beyond what they show, and where
// the window opens on screens of every size.
#include "window/assistive_texts.h"
#include "window/screen_fit.h"

#include <gtest/gtest.h>

#include <string>

using namespace quentra;
using namespace quentra::main_window;

namespace {

TEST(SummaryGist, CountsOfNotesAndCases) {
    const struct {
        const char *summary;
        const char *gist;
    } cases[] = {
        {"\r EpiData .rec-file: a.rec\r\r 2 notes\r First note: x\r Last note:  y\r\r 1 case\r Records from "
         "1 (min) "
         "to 1 (max)",
         "2 notes, 1 case"},
        {"\r EpiData .rec-file: a.rec\r\r 1 note\r First note: x\r Last note:  y\r\r 1 case\r Records from 1 "
         "(min) "
         "to 1 (max)",
         "1 note, 1 case"},
        // A data file named like a count is not taken for one.
        {"\r EpiData .rec-file: 3 notes\r\r 12 notes\r First note: x\r Last note:  y\r\r 10 cases\r \"ID\" "
         "from a "
         "(min) to b (max)",
         "12 notes, 10 cases"},
        // Not a summary: itself, on one line.
        {"Out of memory.", "Out of memory."},
        {"File \"a.not\"\ris not a notes file!\r\rConversion stopped.",
         "File \"a.not\" is not a notes file! Conversion stopped."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SummaryGist(c.summary), c.gist) << c.summary;
}

TEST(ButtonDescription, EachButtonNamesTheFileItUses) {
    const struct {
        Button button;
        const char *notes, *output, *description;
    } cases[] = {
        {Button::Button1, "", "", ""},
        {Button::Button1, "C:\\a.not", "", "Notes file: C:\\a.not"},
        {Button::Button2, "C:\\a.not", "", ""},
        {Button::Button2, "C:\\a.not", "C:\\a.not.txt", "Output file: C:\\a.not.txt"},
        {Button::Button3, "C:\\a.not", "", "Notes file: C:\\a.not"},
        {Button::Button3, "C:\\a.not", "D:\\b.xlsx", "Notes file: C:\\a.not; Output file: D:\\b.xlsx"},
        {Button::Button4, "C:\\a.not", "D:\\b.xlsx", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ButtonDescription(c.button, c.notes, c.output), c.description)
            << static_cast<int>(c.button) << " " << c.notes << " " << c.output;
}

TEST(FitWindow, InsideTheAvailableArea) {
    // The window's client area 792 x 369 at 135, 168, its frame 16 x 48.
    const struct {
        const char *what;
        ScreenArea area;
        WindowFit fit;
    } cases[] = {
        {"fits at its place", {0, 0, 1280, 1024}, {1000, 135, 168}},
        {"fits, but over the right edge", {0, 0, 900, 700}, {1000, 92, 168}},
        {"a panel on the left and top", {200, 300, 1080, 724}, {1000, 200, 300}},
        // 1280 x 1024 at twice the size: 640 x 512, less a panel.
        {"too narrow: drawn smaller", {0, 0, 640, 488}, {787, 1, 150}},
        {"too low: drawn smaller", {0, 24, 1600, 300}, {682, 135, 25}},
    };
    for (const auto &c : cases) {
        const WindowFit fit = FitWindow(c.area, 792, 369, 16, 48, 135, 168);
        EXPECT_EQ(fit.scale, c.fit.scale) << c.what;
        EXPECT_EQ(fit.left, c.fit.left) << c.what;
        EXPECT_EQ(fit.top, c.fit.top) << c.what;
        const int width = AtScale(792, fit.scale) + 16, height = AtScale(369, fit.scale) + 48;
        EXPECT_LE(fit.left + width, c.area.left + c.area.width) << c.what;
        EXPECT_LE(fit.top + height, c.area.top + c.area.height) << c.what;
        EXPECT_GE(fit.left, c.area.left) << c.what;
        EXPECT_GE(fit.top, c.area.top) << c.what;
    }
}

} // namespace
