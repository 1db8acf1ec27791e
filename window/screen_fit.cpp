// SPDX-License-Identifier: MIT
#include "window/screen_fit.h"

#include <algorithm>

namespace quentra {
namespace main_window {

namespace {

// The largest scale at which `size` and the frame fit in `room`.
int ScaleFitting(int room, int size, int frame) {
    if (size <= 0)
        return 1000;
    const long long fitting = (static_cast<long long>(room) - frame) * 1000 / size;
    return static_cast<int>(std::clamp<long long>(fitting, 1, 1000));
}

// The start of a span of `length` placed at `wanted` in the span from
// `start` of `room`: moved in over the far edge, then over the near one.
int Placed(int wanted, int length, int start, int room) {
    return std::max(start, std::min(wanted, start + room - length));
}

} // namespace

WindowFit FitWindow(const ScreenArea &area, int clientWidth, int clientHeight, int frameWidth,
                    int frameHeight, int left, int top) {
    WindowFit fit{};
    fit.scale = std::min(ScaleFitting(area.width, clientWidth, frameWidth),
                         ScaleFitting(area.height, clientHeight, frameHeight));
    const int width = AtScale(clientWidth, fit.scale) + frameWidth;
    const int height = AtScale(clientHeight, fit.scale) + frameHeight;
    fit.left = Placed(left, width, area.left, area.width);
    fit.top = Placed(top, height, area.top, area.height);
    return fit;
}

} // namespace main_window
} // namespace quentra
