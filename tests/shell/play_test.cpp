// SPDX-License-Identifier: MIT
// The recent cartridges' list and the names of the files kept beside the settings.
#include "shell/settings/play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace {

// Copies the global array into a vector, so one comparison checks the order and the empty slots at
// the end together.
std::vector<std::string> Recent() { return std::vector<std::string>(RecentCartridges, RecentCartridges + RecentCount); }

TEST(RecentCartridges, NewestFirstNoDuplicatesEightAtMost) {
  // The list is global and outlives a test, so entries left in it would shift the expected
  // positions.
  for (std::string& r : RecentCartridges) r.clear();
  RememberRecent("/a.min");
  RememberRecent("/b.min");
  RememberRecent("/a.min");  // again: back to the front, once
  EXPECT_EQ(Recent(), (std::vector<std::string>{"/a.min", "/b.min", "", "", "", "", "", ""}));
  // Nine new paths go into eight slots: /c8.min ends in front, while /a.min, /b.min and /c0.min
  // drop off the end.
  for (int i = 0; i < 9; ++i) RememberRecent("/c" + std::to_string(i) + ".min");
  EXPECT_EQ(Recent(), (std::vector<std::string>{"/c8.min", "/c7.min", "/c6.min", "/c5.min", "/c4.min", "/c3.min",
                                                "/c2.min", "/c1.min"}));
  // The entries behind the removed one move up and an empty slot fills the end, so /c1.min goes
  // from index 7 to 6. That is where it must still be after the path that is not listed is
  // forgotten.
  ForgetRecent("/c5.min");
  EXPECT_EQ(Recent(), (std::vector<std::string>{"/c8.min", "/c7.min", "/c6.min", "/c4.min", "/c3.min", "/c2.min",
                                                "/c1.min", ""}));
  ForgetRecent("/not-there.min");
  EXPECT_EQ(Recent()[6], "/c1.min");
  // Nothing the settings file could not hold.
  RememberRecent("");
  RememberRecent("/two\nlines.min");
  // Had either path been taken, it would stand here in front of /c8.min.
  EXPECT_EQ(Recent()[0], "/c8.min");
}

TEST(PlayFiles, SlotsAndScreenshotsAreNamedAfterTheCartridgeBesideTheSettings) {
  const std::string settings = "/home/u/.config/zantivar/ZantivarEmu.ini";
  const std::string folder = "/home/u/.config/zantivar/";
  struct Case {
    const char* cartridge;
    const char* name;
  };
  // Only the last extension is cut, so x.y.min keeps x.y. A name whose single dot comes first is
  // kept whole.
  const Case cases[] = {
      {"/games/Demo.min", "Demo"}, {"relative/dir/x.y.min", "x.y"}, {"noext", "noext"}, {"/g/.min", ".min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cartridge);
    EXPECT_EQ(CartridgeName(c.cartridge), c.name);
    EXPECT_EQ(StateSlotPath(settings, c.cartridge, 1), folder + "states/" + c.name + ".ss1");
    EXPECT_EQ(StateSlotPath(settings, c.cartridge, 9), folder + "states/" + c.name + ".ss9");
  }
  // A settings path without a folder counts as lying in the current one, hence the leading "./".
  EXPECT_EQ(StatesDirectory("ZantivarEmu.ini"), "./states/");
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so these fields read 20260102-030405 once
  // each is padded to two digits.
  time.tm_year = 2026 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  ScreenshotPaths paths = ScreenshotPathsFor(settings, "/games/Demo.min", time);
  EXPECT_EQ(paths.window, folder + "screenshots/Demo-20260102-030405.png");
  EXPECT_EQ(paths.lcd, folder + "screenshots/Demo-20260102-030405-lcd.png");
  // The number follows the time and comes before "-lcd", so both pictures of one shot share it.
  // The call without it adds no number.
  paths = ScreenshotPathsFor(settings, "/games/Demo.min", time, 3);
  EXPECT_EQ(paths.window, folder + "screenshots/Demo-20260102-030405-3.png");
  EXPECT_EQ(paths.lcd, folder + "screenshots/Demo-20260102-030405-3-lcd.png");
}

}  // namespace
