// SPDX-License-Identifier: MIT
// Where the debugger window opens: on the screen the main window is on, inside that
// screen's available area (title bar included), beside the main window where there is
// room, at the size its views want (or what the area allows); or where it was last, when
// that place still lies on a screen. Plain arithmetic on rectangles, no toolkit.
#pragma once

#include <optional>
#include <vector>

struct PlaceRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }    // one past the last column
  int bottom() const { return y + height; }  // one past the last row
  bool Contains(const PlaceRect& r) const {
    return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
  }
  bool operator==(const PlaceRect&) const = default;
};

// The window manager's frame around a window's inside: the title bar is in top.
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The gap left between the main window and the debugger window beside it.
constexpr int PlaceGap = 8;

// The frame's place and the inside's size: x and y the frame's top left, width and height
// the inside's, as a toolkit's move and resize take them.
//   main: the main window's frame; room: the available area of the screen it is on;
//   frame: the margins the debugger window's frame adds; wanted: the inside's size at
//   which its views are whole; remembered: the last place (same form as the result), used
//   when its frame lies wholly inside one of rooms (the available areas of all screens).
PlaceRect PlaceDebuggerWindow(const PlaceRect& main, const PlaceRect& room, const FrameMargins& frame, int wantedWidth,
                              int wantedHeight, const std::optional<PlaceRect>& remembered,
                              const std::vector<PlaceRect>& rooms);
