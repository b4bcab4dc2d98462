// SPDX-License-Identifier: MIT
// The debugger's plain views: the profile's table, the I/O registers' meanings, the
// listing's source lines, and the watch on a cartridge's files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "bus/memory.h"
#include "debug/cartridge_files.h"
#include "debug/io_registers.h"
#include "debug/profile.h"
#include "debug/source_lines.h"
#include "machine_fixture.h"

using namespace debug_test;
namespace fs = std::filesystem;

namespace {

TEST(Profile, GroupsByLabelOrBlockSortedWithShares) {
  // Pairs of address and instruction count, 200 instructions in total.
  const std::vector<std::pair<uint32_t, uint64_t>> counts = {
      {0x9A, 10}, {0x9C, 30}, {0xB0, 50}, {0xB4, 10}, {0x4010, 100}};
  // FRAME lies between sub and $4010. As a data symbol it must not take the 100 instructions
  // counted there.
  const SymbolTable symbols({{0x9A, "start"}, {0xB0, "sub"}, {0x1F00, "FRAME", SymbolKind::Data}});
  ProfileReport labelled = BuildProfile(counts, 3, &symbols);
  EXPECT_EQ(labelled.total, 200u);
  EXPECT_EQ(labelled.frames, 3u);
  // $4010 lies above sub: it counts there (the nearest code label below, however far).
  ASSERT_EQ(labelled.rows.size(), 2u);
  EXPECT_EQ(labelled.rows[0].name, "sub");
  // sub gets 50 + 10 + 100 = 160 of 200, a share of 0.8; start gets 10 + 30 = 40.
  EXPECT_EQ(labelled.rows[0].instructions, 160u);
  EXPECT_DOUBLE_EQ(labelled.rows[0].share, 0.8);
  EXPECT_EQ(labelled.rows[1].name, "start");

  // Without labels, by block; a tie goes by address.
  ProfileReport blocks = BuildProfile(counts, 3, nullptr);
  // Blocks are 256 addresses long: the four low addresses add up to 100, the same as $4010 alone.
  ASSERT_EQ(blocks.rows.size(), 2u);
  EXPECT_EQ(blocks.rows[0].name, "$00000-$000FF");
  EXPECT_EQ(blocks.rows[0].instructions, 100u);
  EXPECT_EQ(blocks.rows[1].name, "$04000-$040FF");
  // The limit of 1 cuts the rows printed, not the total, and the last line says how many were left
  // out.
  EXPECT_EQ(FormatProfile(blocks, 1),
            "profile of 3 frames: 200 instructions\n"
            "  50.0%        100  $00000-$000FF\n"
            "... and 1 more\n");
  // Below every label: by block.
  const SymbolTable high({{0x4000, "late"}});
  const ProfileReport mixed = BuildProfile(counts, 1, &high);
  ASSERT_EQ(mixed.rows.size(), 2u);
  EXPECT_EQ(mixed.rows[0].name, "$00000-$000FF");
  EXPECT_EQ(mixed.rows[1].name, "late");
}

TEST(Profile, KeepsTheLastFramesOnly) {
  Profiler p;
  p.SetFrames(2);
  for (uint32_t frame = 1; frame <= 4; ++frame) {
    // Frame n counts n instructions at $100 + n, so each address and count tells which frame it
    // came from.
    for (uint32_t i = 0; i < frame; ++i) p.Count(0x100 + frame);
    p.EndFrame();
  }
  p.Count(0x200);  // the frame in progress counts too
  // Frames 3 and 4 are held. The frame in progress is not among them, though its count at $200
  // shows in Counts.
  EXPECT_EQ(p.framesHeld(), 2u);
  EXPECT_EQ(p.Counts(), (std::vector<std::pair<uint32_t, uint64_t>>{{0x103, 3}, {0x104, 4}, {0x200, 1}}));
  // Zero frames turns the profiler off and drops what it had counted.
  p.SetFrames(0);
  EXPECT_FALSE(p.on());
  EXPECT_TRUE(p.Counts().empty());
}

TEST(IoRegisters, EveryRegisterWithItsMeaningNow) {
  UseQuietFrameSteps();
  // Taken only after UseQuietFrameSteps, which replaces the session; a reference from before would
  // point into the destroyed one.
  Machine& m = TestMachine();
  m.EmuMemory[RegDisplayMode] = 0x2B;  // on, tile mode, 24 cells, inverted
  // The two base registers make $4007, and the low three bits are dropped, hence $4000 below.
  m.EmuMemory[RegTileBaseLow] = 0x07;
  m.EmuMemory[RegTileBaseHigh] = 0x40;
  m.EmuMemory[RegTimer24Low] = 0x56;
  m.EmuMemory[RegTimer24Mid] = 0x34;
  m.EmuMemory[RegTimer24High] = 0x12;
  m.EmuMemory[RegTimer24Control] = 1;
  m.KeyState[0].store(1);  // Left held
  m.KeyState[4].store(1);  // A held
  // These go through WriteMemory, as the LCD's command latch and contrast are the machine's own
  // fields. The command comes first: it selects contrast as what the data port then sets to 40.
  WriteMemory(m, RegLcdCommand, 0x81);
  WriteMemory(m, RegLcdData, 40);
  const std::pair<const char*, const char*> cases[] = {
      {"DISPLAY_MODE", "on, tile mode, 24 cells a row, inverted"},
      {"TILE_BASE_LOW", "tile graphics at $4000"},
      {"TIMER24_MID", "count $123456 (1193046), one step every 256 slices"},
      {"TIMER24_CTRL", "running (bit 1 written clears the count)"},
      {"TIMER8_CTRL", "stopped (bit 0 runs it, bit 1 clears it)"},
      {"KEYS", "held: A, Left (active low)"},
      {"LCD_COMMAND", "contrast: the data port reads and writes it"},
      {"LCD_DATA", "contrast 40 of 63"},
      {"DISPLAY_STATUS", "the lines are being drawn"},
  };
  const std::vector<IoRegisterRow> rows = ReadIoRegisters(m);
  EXPECT_EQ(rows.size(), IoRegisters().size());
  for (const auto& [name, meaning] : cases) {
    const IoRegister* reg = FindIoRegister(name);
    ASSERT_NE(reg, nullptr) << name;
    // Without this flag, a register missing from the rows would pass unnoticed, since the
    // comparison would never run.
    bool found = false;
    for (const IoRegisterRow& row : rows) {
      if (row.reg.address != reg->address) continue;
      found = true;
      EXPECT_EQ(row.meaning, meaning) << name;
    }
    EXPECT_TRUE(found) << name;
  }
  // Names are found in any case, and an address may be written with $ or 0x; the same register
  // gives the same pointer.
  EXPECT_EQ(FindIoRegister("keys"), FindIoRegister("$2052"));
  EXPECT_EQ(FindIoRegister("0x2080")->name, std::string("DISPLAY_MODE"));
  EXPECT_EQ(FindIoRegister("$2084"), nullptr);
  EXPECT_FALSE(FindIoRegister("KEYS")->writable);
  EXPECT_FALSE(FindIoRegister("TIMER24_LOW")->writable);  // the CPU's write there is dropped
  EXPECT_TRUE(FindIoRegister("LCD_DATA")->writable);
  // Keys are active low: $DE has bits 0 and 5 clear, one for each of the two held keys.
  EXPECT_NE(FormatIoRegisters(rows).find("$2052  KEYS            $DE  keys            held: A, Left (active low) (read only)\n"),
            std::string::npos)
      << FormatIoRegisters(rows);
}

TEST(SourceLines, TheListingGivesEachInstructionItsLine) {
  AsmResult r = Assemble("t.s", [](const std::string&, std::string& out) {
    out =
        "; a comment\n"
        "K = 3\n"
        "    .org $9A\n"
        "start:  LD A,#K        ; load\n"
        ".loop:\n"
        "    DJR NZ,.loop\n"
        "    .db 1,2,3,4,5,6,7,8,9\n"
        "    NOP\n";
    return true;
  });
  ASSERT_TRUE(r.ok);
  const SourceLines lines = ParseListing(r.listing);
  // Four lines put bytes in the image: LD, DJR, .db and NOP. The comment, the constant, .org and
  // the label on its own line get no entry.
  ASSERT_EQ(lines.size(), 4u) << r.listing;
  ASSERT_NE(lines.At(0x9A), nullptr);
  EXPECT_EQ(lines.At(0x9A)->text, "start:  LD A,#K        ; load");
  EXPECT_EQ(lines.At(0x9A)->length, 2u);
  EXPECT_EQ(lines.At(0x9C)->text, "DJR NZ,.loop");
  EXPECT_EQ(lines.At(0x9E)->text, ".db 1,2,3,4,5,6,7,8,9");  // past eight bytes, "..."
  // The nine bytes of .db start at $9E, so NOP lands at $A7: the whole data line counts, not just
  // the bytes the listing shows.
  EXPECT_EQ(lines.At(0xA7)->text, "NOP");
  EXPECT_EQ(lines.At(0x9B), nullptr);  // inside an instruction
  EXPECT_LT(lines.At(0x9A)->listingLine, lines.At(0x9C)->listingLine);
  // Lines that do not have the listing's form are skipped, not reported as errors.
  EXPECT_TRUE(ParseListing("not a listing\n\n12345\n").empty());
  EXPECT_EQ(ListingBeside("dir/demo.min"), "dir/demo.lst");
  EXPECT_EQ(ListingBeside("demo"), "demo.lst");
}

TEST(FileWatcher, SaysWhenAFileChangedAndWhenItSettled) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("zantivar-watch-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string image = (dir / "a.min").string(), sym = (dir / "a.sym").string();
  std::ofstream(image) << "one";
  // Sets the modification time by hand, so the steps do not depend on the clock or on how finely
  // the file system keeps time.
  auto setTime = [](const std::string& path, long seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  setTime(image, 1000);
  // Built while a.sym does not exist yet, so that its appearance counts as a change.
  FileWatcher w(WatchedFilesOf(image, ""));
  EXPECT_EQ(w.paths()[1], sym);
  struct Step {
    const char* what;
    std::function<void()> change;
    FileChange expected;
  };
  // The order matters, since each look compares with the one before: a difference gives Settling,
  // and the first look after it without a new one gives Settled.
  const Step steps[] = {
      {"nothing yet", [] {}, FileChange::None},
      {"the labels appear", [&] { std::ofstream(sym) << "00009A start\n"; }, FileChange::Settling},
      {"and stay", [] {}, FileChange::Settled},
      {"the image rewritten, same size", [&] { setTime(image, 2000); }, FileChange::Settling},
      {"settled again", [] {}, FileChange::Settled},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(w.Look(), s.expected) << s.what;
  }
  // Settling does not clear this; it stays true until Rearm takes the files as they are now for
  // the new base.
  EXPECT_TRUE(w.ChangedSinceArmed());
  w.Rearm();
  EXPECT_EQ(w.Look(), FileChange::None);
  EXPECT_FALSE(w.ChangedSinceArmed());
  std::ofstream(image) << "longer";  // size changes even within one clock tick
  // Back to the time already seen, which leaves the size, three bytes before and six now, to give
  // the change away.
  setTime(image, 2000);
  EXPECT_EQ(w.Look(), FileChange::Settling);
  // A removed file is a change too. Coming right after another one, it puts off Settled until a
  // look finds nothing new.
  fs::remove(sym);
  EXPECT_EQ(w.Look(), FileChange::Settling);
  EXPECT_EQ(w.Look(), FileChange::Settled);
  fs::remove_all(dir);
}

TEST(CartridgeFiles, ReadsTheLabelsAndTheListingBeside) {
  const fs::path dir = fs::temp_directory_path() / ("zantivar-files-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string image = (dir / "c.min").string();
  CartridgeDebugFiles files;
  std::string why;
  // Missing labels and listing are no error: the read succeeds and leaves both tables empty.
  EXPECT_TRUE(ReadCartridgeDebugFiles(image, "", files, why)) << why;  // neither there
  EXPECT_TRUE(files.symbols.empty());
  EXPECT_TRUE(files.lines.empty());
  // Each stream is a temporary that closes at the end of its statement, so the text is in the file
  // before it is read.
  std::ofstream(dir / "c.sym") << "00009A start\n001F00 FRAME data\n";
  std::ofstream(dir / "c.lst") << "0009A  FF                        start: NOP\n";
  ASSERT_TRUE(ReadCartridgeDebugFiles(image, "", files, why)) << why;
  EXPECT_EQ(files.symbols.Find("FRAME"), 0x1F00u);
  ASSERT_NE(files.lines.At(0x9A), nullptr);
  EXPECT_EQ(files.lines.At(0x9A)->text, "start: NOP");
  // Replaces the good labels. A file that is there but cannot be parsed fails the read, and the
  // message gives its path and line.
  std::ofstream(dir / "c.sym") << "nonsense\n";
  EXPECT_FALSE(ReadCartridgeDebugFiles(image, "", files, why));
  EXPECT_EQ(why, (dir / "c.sym").string() + ":1: error: expected a hex address at the start of the line");
  fs::remove_all(dir);
}

}  // namespace
