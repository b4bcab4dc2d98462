// SPDX-License-Identifier: MIT
// Loading images, the power-on state, and the Reset and Stop commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/cartridge.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "session/play_session.h"

namespace fs = std::filesystem;

namespace {

// Each test writes a small patterned file, loads it through a PlaySession of its own and reads the
// machine's fields and memory back. Before a command runs, the tests put marker values into the
// state, so that a value the command sets, clears or leaves alone can be told apart afterwards.
// Error messages go to CaptureMessage, which the fixture installs for the length of a test, so a
// failed load can be checked by its text and caption. Load, Reset and Stop differ in how much they
// touch, and the tests pin down those differences.
std::vector<std::pair<std::string, std::string>> Messages;
void CaptureMessage(const std::string& text, const std::string& caption) { Messages.emplace_back(text, caption); }

// Each test with a session of its own, its machine not yet loaded and not running.
class CartridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The operation returned here is the one that was in force, and TearDown must put it back,
    // because the hook outlives the fixture.
    previous_ = SetMessageOperation(CaptureMessage);
    Messages.clear();
    // The process id keeps test programs running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("zantivar-cart-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    SetMessageOperation(previous_);
    // With an error code the file system calls report failure instead of throwing, so cleanup
    // cannot end the test program.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // The stream is closed when the function returns, so the bytes are in the file before the caller
  // loads it. An existing file of that name is replaced.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // An image of n bytes where byte i holds (i * 7 + 3) & 0xFF, so every region is non-zero.
  static std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    // The pattern repeats every 256 bytes, and one byte in each round is zero: offset 0xDB gives
    // 219 * 7 + 3 = 1536, whose low byte is 0. Addresses probed for "not cleared" should avoid
    // offsets ending in DB.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
  }
  fs::path dir_;
  MessageOperation previous_ = nullptr;
  PlaySession session;
  // Bound to the session's machine, so it must stay declared after session, as members are
  // initialised in that order.
  Machine& m = session.machine();
};

TEST_F(CartridgeTest, LoadPlacesImageClearsRamAndIoAndStartsTheMachine) {
  // These values all differ from what a load leaves, except LastResult and LcdCommandLatch, which
  // are expected to survive it.
  m.LcdContrast = 5;
  m.LcdCommandLatch = 0x80;
  m.TimerSliceCount = 77;
  m.RumbleActive = 1;
  m.TonePreset = 0x123;
  m.ToneVolume = 9;
  m.Cpu.LastResult = 0xABCD;
  m.EmuMemory[0x20FF] = 0x5C;  // not touched by the clearing
  std::string path = Write("full.min", Pattern(0x100000));

  ASSERT_TRUE(session.LoadCartridge(path));
  EXPECT_TRUE(Messages.empty());
  for (uint32_t a : {0x0000u, 0x009Au, 0x0FFFu, 0x2100u, 0x8000u, 0xFFFFFu})
    EXPECT_EQ(m.EmuMemory[a], static_cast<uint8_t>(a * 7 + 3)) << std::hex << a;
  // The image is long enough to cover this range too, so zeros here show that the clearing comes
  // after the read. 0x2052 is skipped because it starts as 0xFF.
  for (uint32_t a = 0x1000; a <= 0x20FE; ++a) {
    if (a == 0x2052) continue;
    ASSERT_EQ(m.EmuMemory[a], 0) << std::hex << a;
  }
  EXPECT_EQ(m.EmuMemory[0x2052], 0xFF);
  EXPECT_EQ(m.EmuMemory[0x20FF], static_cast<uint8_t>(0x20FF * 7 + 3));  // from the image
  EXPECT_EQ(m.Cpu.PC, 0x009Au);
  EXPECT_EQ(m.Cpu.SP, 0x2000u);
  // The OR is zero only if each of the registers is zero.
  EXPECT_EQ(m.Cpu.BA | m.Cpu.HL | m.Cpu.IX | m.Cpu.IY | m.Cpu.BR | m.Cpu.SC, 0u);
  EXPECT_EQ(m.Cpu.CpuEnabled, 1);
  EXPECT_EQ(m.Cpu.BudgetReload, 128);
  EXPECT_EQ(m.Cpu.BudgetCounter, 128);
  EXPECT_EQ(m.Cpu.LastResult, 0xABCDu);
  EXPECT_EQ(m.LcdContrast, 31);
  EXPECT_EQ(m.LcdCommandLatch, 0x80);  // never reset
  EXPECT_EQ(m.TimerSliceCount, 0u);
  EXPECT_TRUE(session.Running);
  EXPECT_EQ(m.RumbleActive, 0);
  EXPECT_EQ(m.TonePreset, 0x7FFu);
  EXPECT_EQ(m.ToneVolume, 0u);
}

TEST_F(CartridgeTest, ShortEmptyAndOverlongImages) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // The sizes sit on the probed edges: with 100 bytes, 0x0063 is the last byte of the image, and
  // with 0xFFF bytes 0x0FFE is the last and 0x0FFF the first beyond it.
  const Case cases[] = {{"empty.min", 0}, {"short.min", 100}, {"fourk.min", 0x1000 - 1}, {"long.min", 0x100000 + 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filling with 0xEE first shows that a load zeroes what the image does not reach, rather than
    // finding it zero already.
    std::memset(m.EmuMemory, 0xEE, sizeof m.EmuMemory);
    std::string path = Write(c.name, Pattern(c.size));
    ASSERT_TRUE(session.LoadCartridge(path));
    for (uint32_t a : {0x0000u, 0x0063u, 0x0FFEu, 0x0FFFu, 0x3000u, 0xFFFFFu}) {
      // An address holds the pattern only inside the image and outside 0x1000 to 0x20FF. For the
      // 100-byte image, 0x0063 gives 99 * 7 + 3 = 696, low byte 0xB8, while 0x0FFE gives 0.
      uint8_t want = a < c.size && (a < 0x1000 || a > 0x20FF) ? static_cast<uint8_t>(a * 7 + 3) : 0;
      EXPECT_EQ(m.EmuMemory[a], want) << std::hex << a;
    }
    EXPECT_EQ(m.Cpu.PC, 0x9Au);
  }
}

TEST_F(CartridgeTest, PathsThatCannotBeOpenedChangeNothing) {
  ASSERT_TRUE(session.LoadCartridge(Write("good.min", Pattern(0x3000))));
  // None of these four is a value that a load sets, so a failed load that had begun to reset the
  // machine would show.
  m.Cpu.PC = 0x4321;
  m.EmuMemory[0x1234] = 0x99;
  m.LcdContrast = 12;
  m.TonePreset = 0x100;

  fs::path fifo = dir_ / "fifo.min";
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a load that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string unreadable = Write("locked.min", Pattern(10));
  fs::permissions(unreadable, fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads files whatever their mode

  std::vector<std::string> paths = {(dir_ / "missing.min").string(), dir_.string(), fifo.string(), "/dev/zero", ""};
  if (!root) paths.push_back(unreadable);
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    // Cleared for each path, so that the count of one below belongs to this load alone.
    Messages.clear();
    EXPECT_FALSE(session.LoadCartridge(p));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].first, "Cant open file!");
    EXPECT_EQ(Messages[0].second, "Error");
    EXPECT_TRUE(session.Running);
    EXPECT_EQ(m.Cpu.PC, 0x4321u);
    EXPECT_EQ(m.EmuMemory[0x1234], 0x99);
    EXPECT_EQ(m.LcdContrast, 12);
    EXPECT_EQ(m.TonePreset, 0x100u);
  }
}

TEST_F(CartridgeTest, SecondLoadStartsOver) {
  ASSERT_TRUE(session.LoadCartridge(Write("a.min", Pattern(0x3000))));
  m.EmuMemory[0x1500] = 1;
  m.EmuMemory[0x2041] = 2;
  m.EmuMemory[0x2009] = 3;
  m.Cpu.PC = 0x5000;
  // The second image ends at 0x200, far below 0x2100, where the first one had left 0x03.
  ASSERT_TRUE(session.LoadCartridge(Write("b.min", Pattern(0x200))));
  EXPECT_EQ(m.EmuMemory[0x1500], 0);
  EXPECT_EQ(m.EmuMemory[0x2041], 0);
  EXPECT_EQ(m.EmuMemory[0x2009], 0);
  EXPECT_EQ(m.EmuMemory[0x2100], 0);  // the shorter image leaves the cartridge area clear
  EXPECT_EQ(m.Cpu.PC, 0x9Au);
}

TEST_F(CartridgeTest, ResetOnlyWhileRunningAndKeepsMemory) {
  // Stopped: nothing changes at all.
  m.Cpu.PC = 0x4000;
  m.LcdContrast = 3;
  m.TonePreset = 5;
  m.RumbleActive = 1;
  // Running is still false here, so the command must return without touching the markers. The same
  // command is repeated below after a load has set Running.
  session.ResetCommand();
  EXPECT_EQ(m.Cpu.PC, 0x4000u);
  EXPECT_EQ(m.LcdContrast, 3);
  EXPECT_EQ(m.TonePreset, 5u);
  EXPECT_EQ(m.RumbleActive, 1);

  ASSERT_TRUE(session.LoadCartridge(Write("r.min", Pattern(0x3000))));
  m.EmuMemory[0x1800] = 0x42;
  m.EmuMemory[0x2009] = 0x07;
  m.EmuMemory[0x2041] = 0x08;
  // A load sets this count to 0, but a reset keeps it, as it keeps RAM and the registers in
  // memory.
  m.TimerSliceCount = 99;
  m.Cpu.PC = 0x4000;
  m.Cpu.BA = 0x1234;
  m.Cpu.HL = 0x051234;
  m.Cpu.SP = 0x1F00;
  m.Cpu.BudgetReload = 128;
  // A counter already below zero must come back as the full 128, not carry its overrun into the
  // new start.
  m.Cpu.BudgetCounter = -2;
  m.LcdContrast = 50;
  m.LcdCommandLatch = 0x81;
  m.RumbleActive = 1;
  m.TonePreset = 5;
  m.ToneVolume = 3;
  session.ResetCommand();
  EXPECT_EQ(m.Cpu.PC, 0x9Au);
  EXPECT_EQ(m.Cpu.BA, 0u);
  EXPECT_EQ(m.Cpu.HL, 0u);
  EXPECT_EQ(m.Cpu.SP, 0x2000u);
  EXPECT_EQ(m.Cpu.BudgetCounter, 128);
  EXPECT_EQ(m.LcdContrast, 31);
  EXPECT_EQ(m.LcdCommandLatch, 0x81);
  EXPECT_EQ(m.EmuMemory[0x1800], 0x42);
  EXPECT_EQ(m.EmuMemory[0x2009], 0x07);
  EXPECT_EQ(m.EmuMemory[0x2041], 0x08);
  EXPECT_EQ(m.TimerSliceCount, 99u);
  EXPECT_EQ(m.RumbleActive, 0);
  EXPECT_EQ(m.TonePreset, 0x7FFu);
  EXPECT_EQ(m.ToneVolume, 0u);
  EXPECT_TRUE(session.Running);
}

TEST_F(CartridgeTest, StopOnlyClearsRunning) {
  ASSERT_TRUE(session.LoadCartridge(Write("s.min", Pattern(0x3000))));
  m.Cpu.PC = 0x4444;
  m.EmuMemory[0x1800] = 0x42;
  session.StopCommand();
  EXPECT_FALSE(session.Running);
  EXPECT_EQ(m.Cpu.PC, 0x4444u);
  EXPECT_EQ(m.EmuMemory[0x1800], 0x42);
  // Running and CpuEnabled are separate flags: stopping the session leaves the CPU's own flag set.
  EXPECT_EQ(m.Cpu.CpuEnabled, 1);
}

// A state names its cartridge by the CRC-32 of the image's bytes as read.
TEST_F(CartridgeTest, TheLoadKnowsTheImagesCrcAndAFailedLoadKeepsTheOldOne) {
  // The count is passed apart from the vector, so that the expected value can cover just the front
  // of a longer image.
  auto crcOf = [](const std::vector<uint8_t>& bytes, std::size_t count) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(count)));
  };
  const std::vector<uint8_t> small = Pattern(0x2345);
  ASSERT_TRUE(session.LoadCartridge(Write("small.min", small)));
  EXPECT_EQ(m.CartridgeCrc, crcOf(small, small.size()));
  EXPECT_NE(m.CartridgeCrc, 0u);
  // Past 1 MiB only the bytes read count, as only they are in the machine.
  const std::vector<uint8_t> big = Pattern(0x100000 + 77);
  ASSERT_TRUE(session.LoadCartridge(Write("big.min", big)));
  EXPECT_EQ(m.CartridgeCrc, crcOf(big, 0x100000));
  ASSERT_TRUE(session.LoadCartridge(Write("empty.min", {})));
  // The CRC-32 of no bytes is 0, so an empty image replaces the previous value with 0 rather than
  // keeping it.
  EXPECT_EQ(m.CartridgeCrc, 0u);
  // Loading the small image again puts a non-zero CRC in place, so the failed load that follows
  // has something to lose.
  ASSERT_TRUE(session.LoadCartridge(Write("small.min", small)));
  EXPECT_FALSE(session.LoadCartridge((dir_ / "missing.min").string()));
  EXPECT_EQ(m.CartridgeCrc, crcOf(small, small.size()));
}

}  // namespace
