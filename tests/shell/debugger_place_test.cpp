// SPDX-License-Identifier: MIT
// Where the debugger window opens: on the main window's screen, inside its available
// area with the title bar, beside the main window where there is room; or where it was.
#include "shell/debugger/window_place.h"

#include <gtest/gtest.h>

namespace {

const FrameMargins Frame{4, 28, 4, 4};

PlaceRect Outer(const PlaceRect& place) {
  return {place.x, place.y, place.width + Frame.left + Frame.right, place.height + Frame.top + Frame.bottom};
}

TEST(PlaceDebuggerWindow, InsideTheMainWindowsScreenBesideIt) {
  struct Case {
    const char* name;
    PlaceRect main, room;
    std::vector<PlaceRect> screens;
    int wantedWidth, wantedHeight;
    PlaceRect expected;
  };
  const Case cases[] = {
      // 1280x1024, the main window (zoom 2) in the middle: not room enough on either side
      // for 900 pixels, so it goes right and as far left as the area needs.
      {"1280x1024, main window centred", {515, 362, 250, 300}, {0, 0, 1280, 1024}, {{0, 0, 1280, 1024}}, 900, 760,
       {1280 - 908, 1024 - 792, 900, 760}},
      // 1366x768 with a panel of 32 at the bottom: shorter than wanted, its title bar on the screen.
      {"1366x768, main window high", {558, 0, 250, 300}, {0, 0, 1366, 736}, {{0, 0, 1366, 736}}, 900, 760,
       {1366 - 908, 0, 900, 736 - 32}},
      // Room to the right: beside it, level with its top.
      {"room on the right", {100, 200, 250, 300}, {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, 900, 760,
       {358, 200, 900, 760}},
      // More room on the left, enough there.
      {"room on the left", {1500, 200, 250, 300}, {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, 900, 760,
       {1500 - 8 - 908, 200, 900, 760}},
      // The main window on the second screen: the debugger window goes there too.
      {"second screen", {2100, 100, 250, 300}, {1920, 0, 1280, 1024}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
       900, 760, {3200 - 908, 100, 900, 760}},
      // The main window partly above the area: the title bar still inside.
      {"main window above the top", {100, -150, 250, 300}, {0, 24, 1920, 1056}, {{0, 24, 1920, 1056}}, 900, 760,
       {358, 24, 900, 760}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaceRect got = PlaceDebuggerWindow(c.main, c.room, Frame, c.wantedWidth, c.wantedHeight, std::nullopt, c.screens);
    EXPECT_EQ(got, c.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
    EXPECT_TRUE(c.room.Contains(Outer(got)));
  }
}

TEST(PlaceDebuggerWindow, WhereItWasWhenThatIsStillOnAScreen) {
  const PlaceRect main{100, 200, 250, 300};
  const PlaceRect room{0, 0, 1920, 1080};
  const std::vector<PlaceRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const PlaceRect fresh{358, 200, 900, 760};
  struct Case {
    const char* name;
    std::optional<PlaceRect> remembered;
    PlaceRect expected;
  };
  const Case cases[] = {
      {"none", std::nullopt, fresh},
      {"on the first screen", PlaceRect{40, 50, 700, 500}, {40, 50, 700, 500}},
      {"on the second screen", PlaceRect{2000, 10, 1000, 900}, {2000, 10, 1000, 900}},
      {"across both screens", PlaceRect{1500, 10, 1000, 900}, fresh},
      {"a screen since taken away", PlaceRect{3300, 10, 600, 400}, fresh},
      {"its title bar above the top", PlaceRect{40, -10, 700, 500}, fresh},
      {"no size", PlaceRect{40, 50, 0, 0}, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceDebuggerWindow(main, room, Frame, 900, 760, c.remembered, screens), c.expected);
  }
}

}  // namespace
