// SPDX-License-Identifier: MIT
// zantivar-asm against paths that are not plain files, and against options it must
// refuse: the bad-input rows of the assembler program. It never deletes, truncates or
// hangs on a path it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "files/file_test_util.h"

namespace {

using file_test::FileText;
using file_test::KindAt;
using file_test::PutFile;
using file_test::RunProgram;
using file_test::TempDir;

// Runs the assembler program on prepared directories and checks its exit status, its standard
// error and the files left behind. The first two tests describe cases as Row values, and the third
// does so with a shared set-up and check. RunRows gives each row a new directory holding Source as
// demo.s, lets the row add its own files, runs the program, then compares. The last test works
// without rows, because it needs a file system that is already full before the program starts.
// Across the tests, status 2 goes with refused options and status 1 with paths that can't be read
// or written.
const char Source[] = ".org $9A\n  NOP\n  NOP\n";
// The image of Source: zeros up to 0x9A, then two NOPs.
std::string SourceImage() {
  // 0x9C is 156 bytes: 0x9A (154) of zeros that .org skips over, then one byte for each NOP. The
  // --from rows below depend on this size, and one of their messages quotes it.
  std::string image(0x9C, '\0');
  image[0x9A] = image[0x9B] = '\xFF';
  return image;
}

// One run of the program and what must hold after it. Both functions may be null, in which case
// RunRows skips them. An empty message matches whatever standard error holds, so such a row tests
// the status and the files alone.
struct Row {
  const char* what;
  std::function<void(const TempDir&)> make;  // what the directory holds first
  std::vector<std::string> args;             // "@" stands for the directory
  int status;
  std::string message;                       // a part of standard error
  std::function<void(const TempDir&)> check;
};

// Only an "@" that opens an argument is replaced: "@/e" becomes the directory's path followed by
// "/e", while "-o" and "/dev/zero" pass through as they are. The loop variable is a copy, so the
// row keeps its "@" form.
std::vector<std::string> WithDirectory(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> out;
  for (std::string a : args) {
    if (a.rfind("@", 0) == 0) a = dir.Path() + a.substr(1);
    out.push_back(a);
  }
  return out;
}

// A new directory for each row keeps one row's leftovers from deciding the next. The set-up
// assertion returns from this function when it fails, so the rows after it don't run; the EXPECT
// checks let them go on.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    ASSERT_TRUE(PutFile(dir / "demo.s", Source));
    // Runs after demo.s is written, so a row can link to it.
    if (row.make) row.make(dir);
    const auto run = RunProgram(ZANTIVAR_ASM, WithDirectory(row.args, dir));
    EXPECT_EQ(run.status, row.status) << run.err << (run.status == -1 ? "(did not end: killed)" : "");
    std::string message = row.message;  // "@" stands for the directory here too
    // The search resumes after the inserted path, not at its start. A directory name that itself
    // held an "@" would otherwise be replaced again and again without end.
    for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at + dir.Path().size()))
      message.replace(at, 1, dir.Path());
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(FileText(dir / "demo.s"), Source);  // the source is never touched
    if (row.check) row.check(dir);
  }
}

// Opening a FIFO normally blocks until something opens its other end, and nothing here does. The
// FIFO rows therefore end only if the program refuses the path without waiting on it.
TEST(AsmProgramTest, PathsThatAreNotPlainFiles) {
  const bool root = ::geteuid() == 0;
  std::vector<Row> rows = {
      {"-o a directory: refused, the directory and its files kept",
       [](const TempDir& d) {
         ::mkdir((d / "e").c_str(), 0755);
         // The file inside shows that a refusal leaves the directory's contents alone as well as
         // the directory itself.
         PutFile(d / "e/kept", "kept");
       },
       {"@/demo.s", "-o", "@/e"}, 1, "cannot write '", [](const TempDir& d) {
         EXPECT_EQ(KindAt(d / "e"), "dir");
         EXPECT_EQ(FileText(d / "e/kept"), "kept");
       }},
      {"-o a FIFO: refused at once, the FIFO kept", [](const TempDir& d) { ::mkfifo((d / "f").c_str(), 0644); },
       {"@/demo.s", "-o", "@/f"}, 1, "not a regular file",
       [](const TempDir& d) { EXPECT_EQ(KindAt(d / "f"), "fifo"); }},
      {"-o a symbolic link: written through, the link kept",
       [](const TempDir& d) {
         // The link's target is relative, so it resolves beside the link. The check then reads
         // old.min directly: finding the image there, with link.min still a link, proves the write
         // went through the link and did not replace it.
         PutFile(d / "old.min", "old");
         ::symlink("old.min", (d / "link.min").c_str());
       },
       {"@/demo.s", "-o", "@/link.min"}, 0, "", [](const TempDir& d) {
         EXPECT_EQ(KindAt(d / "link.min"), "link");
         EXPECT_EQ(FileText(d / "old.min"), SourceImage());
       }},
      {"-o an existing image: replaced whole", [](const TempDir& d) { PutFile(d / "img.min", std::string(5000, 'o')); },
       {"@/demo.s", "-o", "@/img.min"}, 0, "", [](const TempDir& d) { EXPECT_EQ(FileText(d / "img.min"), SourceImage()); }},
      {"source a directory: refused, nothing written", [](const TempDir& d) { ::mkdir((d / "src").c_str(), 0755); },
       {"@/src", "-o", "@/out.min"}, 1, "cannot read '", [](const TempDir& d) { EXPECT_EQ(KindAt(d / "out.min"), "missing"); }},
      {"source a FIFO with no writer: refused at once", [](const TempDir& d) { ::mkfifo((d / "p").c_str(), 0644); },
       {"@/p", "-o", "@/out.min"}, 1, "cannot read '", [](const TempDir& d) { EXPECT_EQ(KindAt(d / "out.min"), "missing"); }},
      {"source /dev/zero: refused, no endless read", nullptr, {"/dev/zero", "-o", "@/out.min"}, 1, "cannot read '",
       [](const TempDir& d) { EXPECT_EQ(KindAt(d / "out.min"), "missing"); }},
      {".include of a FIFO: an error with its place, no hang",
       [](const TempDir& d) {
         ::mkfifo((d / "p").c_str(), 0644);
         // The directive starts the line, hence place 1:1 in the expected message.
         PutFile(d / "inc.s", ".include \"p\"\n");
       },
       {"@/inc.s", "-o", "@/out.min"}, 1, "inc.s:1:1: error: cannot read", nullptr},
      {"a source over the 16 MiB cap: said so (before: \"cannot read\"), nothing written",
       [](const TempDir& d) { PutFile(d / "big.s", std::string((16 << 20) + 1, ';')); },
       {"@/big.s", "-o", "@/out.min"}, 1, "@/big.s:1:1: error: '@/big.s' is larger than 16 MiB\n",
       [](const TempDir& d) { EXPECT_EQ(KindAt(d / "out.min"), "missing"); }},
      {"an include over the cap: said so at the .include",
       [](const TempDir& d) {
         // (16 << 20) + 1 is 16,777,217 bytes, one more than the cap allows.
         PutFile(d / "big.inc", std::string((16 << 20) + 1, ';'));
         // The NOP line and the two-space indent put the directive at 2:3, so the expected place
         // can't be mistaken for the 1:1 of an oversized main source.
         PutFile(d / "inc.s", "  NOP\n  .include \"big.inc\"\n");
       },
       {"@/inc.s", "-o", "@/out.min"}, 1, "@/inc.s:2:3: error: '@/big.inc' is larger than 16 MiB\n", nullptr},
      {"--disassemble a FIFO: refused at once", [](const TempDir& d) { ::mkfifo((d / "p").c_str(), 0644); },
       {"--disassemble", "@/p"}, 1, "not a regular file", nullptr},
      {"--disassemble /dev/zero: refused", nullptr, {"--disassemble", "/dev/zero"}, 1, "not a regular file", nullptr},
      {"--disassemble a symbol file that is a FIFO: refused at once",
       [](const TempDir& d) {
         // The image is a good one and the command line names nothing else, so the failure has to
         // come from img.sym, which the program looks for beside the image.
         PutFile(d / "img.min", SourceImage());
         ::mkfifo((d / "img.sym").c_str(), 0644);
       },
       {"--disassemble", "@/img.min"}, 1, "cannot read '", nullptr},
  };
  // Making a device node takes privileges that an ordinary user lacks, so this row joins the table
  // only for root.
  if (root) {
    // As root a failed write once removed even a device node: here one for /dev/full.
    rows.push_back({"-o a device node: refused, the node kept",
                    [](const TempDir& d) { ASSERT_EQ(::mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0); },
                    {"@/demo.s", "-o", "@/full"}, 1, "not a regular file",
                    [](const TempDir& d) { EXPECT_EQ(KindAt(d / "full"), "chr"); }});
  }
  RunRows(rows);
}

TEST(AsmProgramTest, OptionsThatAreRefused) {
  // The source is named three ways: by the same text, through "/./" and through a symbolic link.
  // Comparing path strings alone would miss the last two.
  RunRows({
      {"-o the source itself", nullptr, {"@/demo.s", "-o", "@/demo.s"}, 2, "-o names the source file", nullptr},
      {"-o the source by another name", nullptr, {"@/demo.s", "-o", "@/./demo.s"}, 2, "-o names the source file", nullptr},
      {"-o a link to the source",
       [](const TempDir& d) { ::symlink("demo.s", (d / "alias.s").c_str()); },
       {"@/demo.s", "-o", "@/alias.s"}, 2, "-o names the source file", nullptr},
      {"--listing the same as -o", nullptr, {"@/demo.s", "-o", "@/x.min", "--listing", "@/x.min"}, 2,
       "--listing names the same file as -o", [](const TempDir& d) { EXPECT_EQ(KindAt(d / "x.min"), "missing"); }},
      {"--listing the source", nullptr, {"@/demo.s", "-o", "@/x.min", "--listing", "@/demo.s"}, 2,
       "--listing names the source file", nullptr},
      {"--symbols the same as -o", nullptr, {"@/demo.s", "-o", "@/x.min", "--symbols", "@/x.min"}, 2,
       "--symbols names the same file as -o", nullptr},
  });
  // An option that takes a value, last on the line, says what it needs.
  RunRows({
      {"-o last", nullptr, {"@/demo.s", "-o"}, 2, "-o needs a file name", nullptr},
      {"--listing last", nullptr, {"@/demo.s", "-o", "@/x.min", "--listing"}, 2, "--listing needs a file name", nullptr},
      {"--symbols last", nullptr, {"@/demo.s", "-o", "@/x.min", "--symbols"}, 2, "--symbols needs a file name", nullptr},
      {"--disassemble last", nullptr, {"--disassemble"}, 2, "--disassemble needs an image", nullptr},
      {"--count not a number", nullptr, {"--disassemble", "@/demo.s", "--count", "many"}, 2, "--count needs a number", nullptr},
      {"--count last", nullptr, {"--disassemble", "@/demo.s", "--count"}, 2, "--count needs a number", nullptr},
  });
  // Numbers are digits, or hexadecimal digits after 0x or $: no blank, no sign.
  for (const char* number : {" 154", "+154", "-0", "0x+9a", "0x", "$", "154 ", "0x-1", "1e3", "4294967296"}) {
    // Each number has a RunRows call of its own. 4294967296 is 2^32, one more than 32 bits can
    // hold; "0x" and "$" are prefixes with no digit after them.
    RunRows({{number, [](const TempDir& d) { PutFile(d / "img.min", SourceImage()); },
              {"--disassemble", "@/img.min", "--from", number}, 2, "--from needs an address", nullptr}});
  }
  for (const char* number : {"154", "0x9a", "0X9A", "$9A", "0x9B"}) {
    // 154, 0x9a, 0X9A and $9A are all the address of the first NOP; 0x9B is the image's last byte,
    // the highest address accepted.
    RunRows({{number, [](const TempDir& d) { PutFile(d / "img.min", SourceImage()); },
              {"--disassemble", "@/img.min", "--from", number, "--count", "1"}, 0, "", nullptr}});
  }
  // An address past the image's last byte is refused (before: a bare ".org" and exit 0).
  for (const char* number : {"0x9C", "0x100000", "4294967295"}) {
    // 0x9C equals the image's size, so it is the first address refused. 4294967295 still fits in
    // 32 bits, so it gets this message and not the "needs an address" one.
    RunRows({{number, [](const TempDir& d) { PutFile(d / "img.min", SourceImage()); },
              {"--disassemble", "@/img.min", "--from", number}, 2,
              "zantivar-asm: --from is past the end of the image (156 bytes)\nusage:", nullptr}});
  }
}

// No output may replace a file the assembly read: an included source, an .incbin's data
// (before: replaced by the image, the listing or the symbols). The check comes after the
// assembly, which finds what it reads, and before anything is written.
TEST(AsmProgramTest, OutputsThatNameAFileTheAssemblyReadAreRefused) {
  // main.s reads one file of each kind, and alias.inc is a second name for the included one, so a
  // row can collide with either by path or by link.
  const auto make = [](const TempDir& d) {
    PutFile(d / "main.s", ".include \"lib.inc\"\n.incbin \"data.bin\"\n");
    PutFile(d / "lib.inc", ".org $9A\n  NOP\n");
    PutFile(d / "data.bin", "DATA");
    ::symlink("lib.inc", (d / "alias.inc").c_str());
  };
  // x.min matters in the --listing and --symbols rows: there -o is acceptable by itself, yet the
  // image must not be written when another output is refused.
  const auto unchanged = [](const TempDir& d) {
    EXPECT_EQ(FileText(d / "lib.inc"), ".org $9A\n  NOP\n");
    EXPECT_EQ(FileText(d / "data.bin"), "DATA");
    EXPECT_EQ(KindAt(d / "x.min"), "missing");
  };
  RunRows({
      {"-o an include", make, {"@/main.s", "-o", "@/lib.inc"}, 2,
       "zantivar-asm: -o '@/lib.inc' names the same file as .include '@/lib.inc'", unchanged},
      {"-o a link to an include", make, {"@/main.s", "-o", "@/alias.inc"}, 2, "names the same file as .include", unchanged},
      {"--listing an .incbin", make, {"@/main.s", "-o", "@/x.min", "--listing", "@/data.bin"}, 2,
       "--listing '@/data.bin' names the same file as .incbin '@/data.bin'", unchanged},
      {"--symbols an include", make, {"@/main.s", "-o", "@/x.min", "--symbols", "@/./lib.inc"}, 2,
       "--symbols '@/./lib.inc' names the same file as .include", unchanged},
  });
}

// On a full file system the write fails and the image that was there stays whole.
TEST(AsmProgramTest, AFullDiskKeepsThePreviousImage) {
  file_test::FullFileSystem fs;
  if (!fs.Skipped().empty()) GTEST_SKIP() << fs.Skipped();
  TempDir dir;
  // The image comes to 154 + 20,000 = 20,154 bytes, far more than the 3,000 of the old one, so the
  // space the old image holds could not take it. The source lies outside the full file system.
  ASSERT_TRUE(PutFile(dir / "big.s", ".org $9A\n.fill 20000, $FF\n"));
  const std::string old(3000, 'o');
  ASSERT_TRUE(PutFile(fs / "img.min", old));
  // Filling comes after the old image is stored, which needs room itself.
  ASSERT_TRUE(fs.Fill());
  const auto run = RunProgram(ZANTIVAR_ASM, {dir / "big.s", "-o", fs / "img.min"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write '" + fs / "img.min" + "': no space left on the device"), std::string::npos)
      << run.err;
  // Comparing the whole text catches a truncated or partly overwritten image as well as a missing
  // one.
  EXPECT_EQ(FileText(fs / "img.min"), old);
}

}  // namespace
