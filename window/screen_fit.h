// SPDX-License-Identifier: MIT
// Where the main window opens and how large its layout is drawn, so that
// all of it lies inside the screen's available area (the screen less task
// bars and panels) at any text scale: at its place and its size where it
// fits there, moved in where its place would push it over an edge, and
// drawn smaller where even the whole area is too small for it.
#pragma once

namespace quentra {
namespace main_window {

struct ScreenArea {
    int left, top, width, height;
};

struct WindowFit {
    // The layout's scale, in parts per thousand of the size asked for.
    int scale;
    // The place of the frame's top left corner.
    int left, top;
};

// The fit of a window whose client area is `clientWidth` x `clientHeight`
// at the scale asked for, with a frame that adds `frameWidth` and
// `frameHeight` to it, placed at `left`, `top` where it fits in `area`.
// The scale is never above 1000, and no lower than what the area takes
// (a window that even then would not fit keeps its top left corner in
// the area, where its title bar can be reached).
WindowFit FitWindow(const ScreenArea &area, int clientWidth, int clientHeight, int frameWidth,
                    int frameHeight, int left, int top);

// `pixels` at `scale` parts per thousand, rounded down, as FitWindow
// counts the window's size.
inline int AtScale(int pixels, int scale) { return pixels * scale / 1000; }

} // namespace main_window
} // namespace quentra
