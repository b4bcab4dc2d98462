// SPDX-License-Identifier: MIT
// Telling an output that would write over an input or another output of the same run.
#include "files/path_clash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_test_util.h"

namespace {

using file_test::PutFile;
using file_test::TempDir;

TEST(PathClashTest, OutputsThatNameAnInputByAnyNameOrLinkClash) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "g.min", "image"));
  ASSERT_TRUE(PutFile(dir / "g.st", "state"));
  // The spelling /./sub/../g.min below passes through this folder, so it must exist for the file
  // system to resolve that path.
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "g.min").c_str(), (dir / "link.min").c_str()), 0);
  // A hard link has no target to follow: only the identity of the file itself shows that hard.min
  // and g.min are one.
  ASSERT_EQ(::link((dir / "g.min").c_str(), (dir / "hard.min").c_str()), 0);
  const std::vector<NamedFile> inputs = {{"the cartridge", dir / "g.min"}, {"--load-state", dir / "g.st"},
                                         {"--symbols", dir / "missing.sym"}};
  struct Case {
    std::string output;
    const char* clashesWith;  // nullptr: no clash
  };
  const Case cases[] = {
      {dir / "g.min", "the cartridge"},
      {dir.Path() + "/./sub/../g.min", "the cartridge"},
      {dir / "link.min", "the cartridge"},
      {dir / "hard.min", "the cartridge"},
      {dir / "g.st", "--load-state"},
      {dir / "missing.sym", nullptr},  // an input that is not there is read by no one
      {dir / "new.png", nullptr},
      {dir / "sub", nullptr},  // a directory: refused by the write itself, not a clash
  };
  for (const Case& c : cases) {
    // Each output is checked alone, so a clash found here can only be with an input.
    std::optional<PathClash> clash = FindPathClash(inputs, {{"--lcd", c.output}});
    if (!c.clashesWith) {
      EXPECT_FALSE(clash) << c.output;
      continue;
    }
    // Stops the test on an empty optional, before the lines below dereference it.
    ASSERT_TRUE(clash) << c.output;
    EXPECT_EQ(clash->output.what, "--lcd");
    EXPECT_EQ(clash->other.what, c.clashesWith);
    EXPECT_FALSE(clash->otherIsOutput);
  }
}

TEST(PathClashTest, TwoOutputsOfOneRunClashWhetherOrNotTheFileExists) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "old.png", "png"));
  // later.png is never created, so the link and its target have to be matched by name, with no
  // file to compare.
  ASSERT_EQ(::symlink((dir / "later.png").c_str(), (dir / "dangling.png").c_str()), 0);
  const std::string before = std::filesystem::current_path().string();
  // The relative names below resolve against the working directory, which must be the temporary
  // one for "new.png" and dir / "new.png" to be the same file.
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  struct Case {
    std::vector<NamedFile> outputs;
    bool clash;
  };
  // Names differing only in case stay apart, a missing folder does not hide a repeated name, and
  // two empty paths do not clash.
  const Case cases[] = {
      {{{"--lcd", "old.png"}, {"--screenshot", dir / "old.png"}}, true},
      {{{"--lcd", "new.png"}, {"--screenshot", "./new.png"}}, true},
      {{{"--lcd", "new.png"}, {"--screenshot", dir / "new.png"}}, true},
      {{{"--lcd", "dangling.png"}, {"--screenshot", "later.png"}}, true},
      {{{"--lcd", "a.png"}, {"--screenshot", "b.png"}, {"--state", "A.png"}}, false},
      {{{"--lcd", "nowhere/x.png"}, {"--screenshot", "nowhere/x.png"}}, true},
      {{{"--lcd", "nowhere/x.png"}, {"--screenshot", "nowhere/y.png"}}, false},
      {{{"--lcd", ""}, {"--screenshot", ""}}, false},
  };
  for (const Case& c : cases) {
    std::optional<PathClash> clash = FindPathClash({}, c.outputs);
    EXPECT_EQ(clash.has_value(), c.clash) << c.outputs[0].path << " " << c.outputs[1].path;
    if (clash) {
      EXPECT_TRUE(clash->otherIsOutput);
      // The later output in the list is reported as the offender and the earlier one as the file
      // it hits.
      EXPECT_EQ(clash->output.what, "--screenshot");
      EXPECT_EQ(clash->other.what, "--lcd");
      // The text quotes paths as they were given, not resolved: the second case yields
      // --screenshot './new.png' names the same file as --lcd 'new.png'.
      EXPECT_EQ(PathClashText(*clash), "--screenshot '" + c.outputs[1].path + "' names the same file as --lcd '" +
                                           c.outputs[0].path + "'");
    }
  }
  // The working directory belongs to the whole process, so it is put back before dir's destructor
  // removes the folder.
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
