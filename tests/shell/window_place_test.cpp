// SPDX-License-Identifier: MIT
// Where the main window opens: the remembered place kept on a screen, centred without
// one, aside for each running copy; the place's text; the running copies' numbers.
#include "shell/window/window_place.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

TEST(WindowPlaceTest, TheWindowIsPlacedWholeOnTheScreenItOverlapsMost) {
  // Two screens side by side, the right one the primary, each with a panel taken off.
  const std::vector<PlaceArea> two = {{-1280, 0, 1280, 1000}, {0, 24, 1920, 1056}};
  struct Case {
    const char* name;
    std::vector<PlaceArea> areas;
    std::optional<PlacePoint> remembered;
    int copy;
    PlacePoint expected;
  };
  const Case cases[] = {
      {"nothing remembered: centred on the primary", two, std::nullopt, 0, {835, 402}},
      {"remembered on the left screen", two, PlacePoint{-1000, 100}, 0, {-1000, 100}},
      {"remembered under the panel", two, PlacePoint{100, 0}, 0, {100, 24}},
      {"past the right edge", two, PlacePoint{1900, 500}, 0, {1670, 500}},
      {"mostly on the left screen, across the edge", two, PlacePoint{-200, 100}, 0, {-250, 100}},
      {"on no screen (one unplugged): the primary", two, PlacePoint{5000, 5000}, 0, {1670, 780}},
      {"the second copy, a little aside", two, PlacePoint{100, 100}, 1, {132, 132}},
      {"the third copy of a centred window", two, std::nullopt, 2, {899, 466}},
      {"a copy aside past the corner stays on the screen", two, PlacePoint{1670, 780}, 1, {1670, 780}},
      {"a screen smaller than the window: its top-left", {{0, 0, 200, 200}}, PlacePoint{50, 50}, 0, {0, 0}},
      {"no screen at all", {}, PlacePoint{7, -9}, 0, {7, -9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacePoint at = PlaceMainWindow(250, 300, c.areas, 1 % std::max<std::size_t>(c.areas.size(), 1),
                                          c.remembered, c.copy);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

TEST(WindowPlaceTest, ThePlacesTextIsTwoNumbers) {
  struct Case {
    const char* text;
    std::optional<PlacePoint> point;
  };
  const Case cases[] = {
      {"120,80", PlacePoint{120, 80}}, {"-1280, -4", PlacePoint{-1280, -4}}, {" 5 ,\t6 ", PlacePoint{5, 6}},
      {"", std::nullopt},              {"12", std::nullopt},                 {"1,2,3", std::nullopt},
      {"a,b", std::nullopt},           {"1.5,2", std::nullopt},              {"99999999999,1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto point = ParseWindowPosition(c.text);
    ASSERT_EQ(point.has_value(), c.point.has_value());
    if (point) EXPECT_EQ(*point, *c.point);
  }
  EXPECT_EQ(FormatWindowPosition({-20, 310}), "-20,310");
  EXPECT_EQ(ParseWindowPosition(FormatWindowPosition({-20, 310})), (PlacePoint{-20, 310}));
}

TEST(WindowPlaceTest, EachRunningCopyTakesTheLowestFreeNumber) {
  char pattern[] = "/tmp/zantivar-copies-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  {
    auto first = std::make_unique<RunningCopy>(folder);
    RunningCopy second(folder);
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(second.Index(), 1);
    first.reset();  // the first copy ends: its number is free again
    RunningCopy third(folder);
    EXPECT_EQ(third.Index(), 0);
  }
  // A folder where no lock can be made (a file in its place): the first place.
  { std::ofstream(std::string(pattern) + "/file") << "x"; }
  RunningCopy nowhere(std::string(pattern) + "/file/");
  EXPECT_EQ(nowhere.Index(), 0);
  // A settings folder not made yet is not made here.
  RunningCopy first(std::string(pattern) + "/later/");
  EXPECT_EQ(first.Index(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::string(pattern) + "/later"));
  std::filesystem::remove_all(pattern);
}

}  // namespace
