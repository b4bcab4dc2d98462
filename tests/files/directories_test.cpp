// SPDX-License-Identifier: MIT
#include "files/directories.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "files/file_test_util.h"

namespace {

using file_test::PutFile;
using file_test::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(CreateDirectoriesTest, MakesEveryMissingFolderPrivateAndKeepsThoseThere) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const mode_t parentMode = ModeOf(dir.Path()) & 07777;

  // Three levels at once, with a trailing slash, each new one 0700 whatever the umask.
  const mode_t before = ::umask(0);
  const bool made = CreateDirectories(dir / "a/b/c/");
  ::umask(before);
  ASSERT_TRUE(made);
  for (const char* part : {"a", "a/b", "a/b/c"}) {
    const mode_t mode = ModeOf(dir / part);
    EXPECT_TRUE(S_ISDIR(mode)) << part;
    EXPECT_EQ(mode & 07777, 0700u) << part;
  }
  // A folder already there is a success, and its mode is left alone.
  EXPECT_TRUE(CreateDirectories(dir.Path()));
  EXPECT_EQ(ModeOf(dir.Path()) & 07777, parentMode);
  EXPECT_TRUE(CreateDirectories(dir / "a/b"));
}

TEST(CreateDirectoriesTest, RefusesAnEmptyNameAndAFileOnTheWay) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "file", "x"));
  EXPECT_FALSE(CreateDirectories(""));
  EXPECT_FALSE(CreateDirectories(dir / "file"));
  EXPECT_FALSE(CreateDirectories(dir / "file/below"));
  EXPECT_TRUE(S_ISREG(ModeOf(dir / "file")));
}

}  // namespace
