// SPDX-License-Identifier: MIT
// The debugger window's place.
#include "shell/debugger/window_place.h"

#include <algorithm>

namespace {

PlaceRect FrameOf(const PlaceRect& place, const FrameMargins& frame) {
  return {place.x, place.y, place.width + frame.left + frame.right, place.height + frame.top + frame.bottom};
}

}  // namespace

PlaceRect PlaceDebuggerWindow(const PlaceRect& main, const PlaceRect& room, const FrameMargins& frame, int wantedWidth,
                              int wantedHeight, const std::optional<PlaceRect>& remembered,
                              const std::vector<PlaceRect>& rooms) {
  if (remembered && remembered->width > 0 && remembered->height > 0) {
    const PlaceRect outer = FrameOf(*remembered, frame);
    for (const PlaceRect& r : rooms)
      if (r.Contains(outer)) return *remembered;
  }
  const int frameWidth = frame.left + frame.right;
  const int frameHeight = frame.top + frame.bottom;
  // As large as wanted, no larger than the area.
  const int width = std::max(1, std::min(wantedWidth, room.width - frameWidth));
  const int height = std::max(1, std::min(wantedHeight, room.height - frameHeight));
  const int outerWidth = width + frameWidth;
  const int outerHeight = height + frameHeight;
  // Beside the main window on the side with more room; where neither side has enough, as
  // near it as the area allows, over part of it.
  const int rightRoom = room.right() - main.right() - PlaceGap;
  const int leftRoom = main.x - room.x - PlaceGap;
  int x;
  if (rightRoom >= outerWidth || (rightRoom >= leftRoom && leftRoom < outerWidth))
    x = main.right() + PlaceGap;
  else
    x = main.x - PlaceGap - outerWidth;
  x = std::clamp(x, room.x, room.right() - outerWidth);
  // Level with the main window's top, the title bar within the area.
  const int y = std::clamp(main.y, room.y, room.bottom() - outerHeight);
  return {x, y, width, height};
}
