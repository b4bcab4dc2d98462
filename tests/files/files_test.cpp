// SPDX-License-Identifier: MIT
// The two file operations: what a read takes and refuses, and what an atomic write does
// to its target and leaves behind, for every kind of path.
#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_test_util.h"

namespace {

using file_test::FileText;
using file_test::KindAt;
using file_test::PutFile;
using file_test::RunWithTimeout;
using file_test::TempDir;

// The names in the directory other than the ones given: temporary files left behind.
std::vector<std::string> Leftovers(const std::string& dir, std::vector<std::string> known) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) left.push_back(name);
  }
  return left;
}

TEST(ReadWholeFileTest, ReadsRegularFilesAndRefusesEverythingElse) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "text", "hello\n"));
  ASSERT_TRUE(PutFile(dir / "empty", ""));
  ASSERT_TRUE(PutFile(dir / "big", std::string(100, 'x')));
  ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("text", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero-link").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  struct Case {
    std::string path;
    std::size_t cap;
    OverCap overCap;
    FileError error;
    std::string bytes;
  };
  const Case cases[] = {
      {dir / "text", 100, OverCap::Refuse, FileError::None, "hello\n"},
      {dir / "empty", 100, OverCap::Refuse, FileError::None, ""},
      {dir / "link", 100, OverCap::Refuse, FileError::None, "hello\n"},  // links are followed
      {dir / "big", 100, OverCap::Refuse, FileError::None, std::string(100, 'x')},  // the cap itself
      {dir / "big", 99, OverCap::Refuse, FileError::TooLarge, ""},
      {dir / "big", 10, OverCap::Cut, FileError::None, std::string(10, 'x')},
      {dir / "missing", 100, OverCap::Refuse, FileError::NotFound, ""},
      {dir / "text/below", 100, OverCap::Refuse, FileError::NotFound, ""},
      {"", 100, OverCap::Refuse, FileError::NotFound, ""},
      {dir / "dir", 100, OverCap::Refuse, FileError::NotRegular, ""},
      {dir / "fifo", 100, OverCap::Refuse, FileError::NotRegular, ""},  // no writer: must not block
      {"/dev/zero", 100, OverCap::Cut, FileError::NotRegular, ""},
      {dir / "zero-link", 100, OverCap::Cut, FileError::NotRegular, ""},
      {dir / "loop-a", 100, OverCap::Refuse, FileError::LinkLoop, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // In a child with a time-out, so that a read that blocks fails the case.
    const int status = RunWithTimeout([&] {
      std::string bytes = "stale";
      const FileResult result = ReadWholeFile(c.path, c.cap, bytes, c.overCap);
      if (result.error != c.error) return 1;
      if (bytes != c.bytes) return 2;
      return 0;
    });
    EXPECT_EQ(status, 0) << "1: wrong error, 2: wrong bytes, -1: did not return";
  }
}

TEST(ReadWholeFileTest, ErrorTextsNameTheReason) {
  EXPECT_EQ(FileErrorText({FileError::NotRegular, 0}), "not a regular file");
  EXPECT_EQ(FileErrorText({FileError::TooLarge, 0}, 16), "larger than 16 bytes");
  EXPECT_EQ(FileErrorText({FileError::NotFound, ENOENT}), "no such file");
  EXPECT_EQ(FileErrorText({FileError::NoSpace, ENOSPC}), "no space left on the device");
  EXPECT_EQ(FileErrorText({FileError::Other, EIO}), std::strerror(EIO));
}

// What each kind of target looks like after a write of "new", and what the write says.
TEST(WriteFileAtomicallyTest, ReplacesRegularFilesAndLeavesEverythingElseAlone) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "old", "old content"));
  ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0755), 0);
  ASSERT_TRUE(PutFile(dir / "dir/inside", "kept"));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_TRUE(PutFile(dir / "target", "old target"));
  ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_TRUE(PutFile(dir / "sub/far", "far"));
  ASSERT_EQ(::symlink("sub/far", (dir / "link-to-sub").c_str()), 0);
  ASSERT_EQ(::symlink("link", (dir / "link-to-link").c_str()), 0);
  ASSERT_EQ(::symlink("created-by-link", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null-link").c_str()), 0);
  struct Case {
    std::string name;   // written to
    FileError error;
    std::string check;  // the path looked at afterwards
    std::string kind;   // what is there then
    std::string text;   // and what it holds (for a file or a link)
  };
  const Case cases[] = {
      {"new", FileError::None, "new", "file", "new"},
      {"old", FileError::None, "old", "file", "new"},
      {"dir", FileError::NotRegular, "dir/inside", "file", "kept"},
      {"fifo", FileError::NotRegular, "fifo", "fifo", ""},
      {"link", FileError::None, "target", "file", "new"},  // through the link
      {"link-to-link", FileError::None, "link", "link", "new"},
      {"link-to-sub", FileError::None, "sub/far", "file", "new"},  // in the target's directory
      {"dangling", FileError::None, "created-by-link", "file", "new"},
      {"null-link", FileError::NotRegular, "null-link", "link", ""},
      {"missing-dir/file", FileError::NotFound, "missing-dir", "missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = RunWithTimeout([&] {
      return WriteFileAtomically(dir / c.name, "new").error == c.error ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(KindAt(dir / c.check), c.kind);
    if (c.kind == "file" || (c.kind == "link" && !c.text.empty())) {
      EXPECT_EQ(FileText(dir / c.check), c.text);
    }
  }
  EXPECT_EQ(KindAt(dir / "link"), "link");  // the links stay links
  EXPECT_EQ(KindAt(dir / "link-to-sub"), "link");
  EXPECT_EQ(KindAt("/dev/null"), "chr");
  EXPECT_TRUE(Leftovers(dir.Path(), {"new", "old", "dir", "fifo", "target", "link", "sub", "link-to-sub",
                                     "link-to-link", "dangling", "created-by-link", "null-link"})
                  .empty());
  EXPECT_TRUE(Leftovers(dir / "sub", {"far"}).empty());
}

TEST(WriteFileAtomicallyTest, KeepsTheModeOfAReplacedFile) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "private", "old", 0600));
  ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomically(dir / "private", "new"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FileText(dir / "private"), "new");
}

// A read-only file in a writable directory could be replaced by a rename: it is refused.
// Root may write anything, so as root the write runs as nobody in a child process.
TEST(WriteFileAtomicallyTest, RefusesAReadOnlyFile) {
  TempDir dir;
  ASSERT_TRUE(PutFile(dir / "read-only", "old", 0444));
  ASSERT_EQ(::chmod((dir / "read-only").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const int status = RunWithTimeout([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    return WriteFileAtomically(dir / "read-only", "new").error == FileError::NoAccess ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(dir / "read-only"), "old");
  EXPECT_TRUE(Leftovers(dir.Path(), {"read-only"}).empty());
}

// The temporary file sits beside the target until the rename; when the rename fails it
// goes, and the target (here turned into a directory at the last moment) stays.
TEST(WriteFileAtomicallyTest, AFailedRenameRemovesOnlyTheTemporaryFile) {
  TempDir dir;
  std::string seen;
  const FileResult result = WriteFileAtomically(dir / "out", "new", [&](const std::string& temporary) {
    seen = temporary;
    EXPECT_EQ(FileText(temporary), "new");
    ::mkdir((dir / "out").c_str(), 0755);
    PutFile(dir / "out/inside", "kept");
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(std::filesystem::path(seen).parent_path(), std::filesystem::path(dir.Path()));
  EXPECT_EQ(KindAt(seen), "missing");
  EXPECT_EQ(FileText(dir / "out/inside"), "kept");
}

TEST(WriteFileAtomicallyTest, AFullFileSystemLeavesTheOldFileWhole) {
  file_test::FullFileSystem fs;
  if (!fs.Skipped().empty()) GTEST_SKIP() << fs.Skipped();
  const std::string old(3000, 'o');
  ASSERT_TRUE(PutFile(fs / "kept", old));
  ASSERT_TRUE(fs.Fill());
  const FileResult result = WriteFileAtomically(fs / "kept", std::string(20000, 'n'));
  EXPECT_EQ(result.error, FileError::NoSpace);
  EXPECT_EQ(FileText(fs / "kept"), old);
  EXPECT_TRUE(Leftovers(fs.Path(), {"kept", ".filler"}).empty());
}

}  // namespace

namespace {

// A file written piece by piece: the target keeps its old content until the commit, the
// temporary file grows beside it, and an abandoned write leaves nothing behind.
TEST(AtomicFileWriterTest, StreamsIntoATemporaryFileAndReplacesTheTargetAtTheEnd) {
  TempDir dir;
  const std::string target = dir / "trace.txt";
  ASSERT_TRUE(PutFile(target, "old"));
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(writer.Write("line " + std::to_string(i) + "\n"));
    EXPECT_EQ(FileText(target), "old");
    EXPECT_EQ(Leftovers(dir.Path(), {"trace.txt"}).size(), 1u);
    std::string temporaryAtRename;
    ASSERT_TRUE(writer.Commit([&](const std::string& temporary) { temporaryAtRename = temporary; }));
    EXPECT_NE(temporaryAtRename.find(".trace.txt."), std::string::npos) << temporaryAtRename;
  }
  const std::string text = FileText(target);
  EXPECT_EQ(text.substr(0, 7), "line 0\n");
  EXPECT_EQ(text.size(), 8890u);  // 10 lines of 7 bytes, 90 of 8, 900 of 9
  EXPECT_TRUE(Leftovers(dir.Path(), {"trace.txt"}).empty());

  for (bool explicitAbort : {true, false}) {
    auto writer = std::make_unique<AtomicFileWriter>();
    ASSERT_TRUE(writer->Open(target));
    ASSERT_TRUE(writer->Write("never seen"));
    if (explicitAbort) writer->Abort();
    else writer.reset();
    EXPECT_EQ(FileText(target), text);
    EXPECT_TRUE(Leftovers(dir.Path(), {"trace.txt"}).empty()) << explicitAbort;
  }
}

TEST(AtomicFileWriterTest, RefusesWhatWriteFileAtomicallyRefuses) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  AtomicFileWriter writer;
  EXPECT_EQ(writer.Open(dir / "sub").error, FileError::NotRegular);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(writer.Open(dir / "missing/file").error, FileError::NotFound);
  EXPECT_FALSE(writer.Write("x"));
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(KindAt(dir / "sub"), "dir");
}

}  // namespace
