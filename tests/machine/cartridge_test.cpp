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
#include "machine/frame_driver.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "shell/rumble.h"
#include "sound/tone.h"

namespace fs = std::filesystem;

namespace {

// Text and caption are kept as a pair, so a test can check both the wording and the "Error" title
// of a failed load. The vector outlives each test, hence the clear in SetUp.
std::vector<std::pair<std::string, std::string>> Messages;
void CaptureMessage(const std::string& text, const std::string& caption) { Messages.emplace_back(text, caption); }

class CartridgeTest : public ::testing::Test {
 protected:
  // EmuMemory, Cpu and Running are globals that the previous test has changed, so they are zeroed
  // here. The LCD, tone, rumble and timer globals are not, so a test that depends on them sets
  // them itself.
  void SetUp() override {
    previous_ = SetMessageOperation(CaptureMessage);
    Messages.clear();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("zantivar-cart-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::memset(EmuMemory, 0, sizeof EmuMemory);
    Running = false;
    Cpu = CpuState{};
  }
  void TearDown() override {
    SetMessageOperation(previous_);
    std::error_code ec;
    // Owner rights come back before the removal, and the error_code overloads keep a failed
    // clean-up from throwing out of TearDown.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    Running = false;
  }
  // The stream closes when this returns, so the file is complete before LoadCartridge opens it. An
  // empty vector still creates the file, with zero bytes.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // An image of n bytes where byte i holds (i * 7 + 3) & 0xFF, so every region is non-zero.
  static std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    // The factor 7 is odd, so the values repeat only every 256 bytes and an image placed a few
    // bytes off shows up. Offset 0x9A holds 154 * 7 + 3 = 1081, low byte 0x39.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
  }
  fs::path dir_;
  MessageOperation previous_ = nullptr;
};

TEST_F(CartridgeTest, LoadPlacesImageClearsRamAndIoAndStartsTheMachine) {
  // Each value seeded here differs from what the load should leave, so the checks below can tell a
  // reset from a field that was never written.
  LcdContrast = 5;
  LcdCommandLatch = 0x80;
  TimerSliceCount = 77;
  RumbleActive = 1;
  TonePreset = 0x123;
  ToneVolume = 9;
  Cpu.LastResult = 0xABCD;
  EmuMemory[0x20FF] = 0x5C;  // not touched by the clearing
  std::string path = Write("full.min", Pattern(0x100000));

  ASSERT_TRUE(LoadCartridge(path));
  EXPECT_TRUE(Messages.empty());
  for (uint32_t a : {0x0000u, 0x009Au, 0x0FFFu, 0x2100u, 0x8000u, 0xFFFFFu})
    EXPECT_EQ(EmuMemory[a], static_cast<uint8_t>(a * 7 + 3)) << std::hex << a;
  // The image covers this range with mostly non-zero bytes, so zeros here show that the clearing
  // comes after the read. 0x2052 is the exception and must read 0xFF.
  for (uint32_t a = 0x1000; a <= 0x20FE; ++a) {
    if (a == 0x2052) continue;
    ASSERT_EQ(EmuMemory[a], 0) << std::hex << a;
  }
  EXPECT_EQ(EmuMemory[0x2052], 0xFF);
  EXPECT_EQ(EmuMemory[0x20FF], static_cast<uint8_t>(0x20FF * 7 + 3));  // from the image
  EXPECT_EQ(Cpu.PC, 0x009Au);
  EXPECT_EQ(Cpu.SP, 0x2000u);
  // The OR is zero only when every one of these registers is zero.
  EXPECT_EQ(Cpu.BA | Cpu.HL | Cpu.IX | Cpu.IY | Cpu.BR | Cpu.SC, 0u);
  EXPECT_EQ(Cpu.CpuEnabled, 1);
  EXPECT_EQ(Cpu.BudgetReload, 128);
  EXPECT_EQ(Cpu.BudgetCounter, 128);
  EXPECT_EQ(Cpu.LastResult, 0xABCDu);
  EXPECT_EQ(LcdContrast, 31);
  EXPECT_EQ(LcdCommandLatch, 0x80);  // never reset
  EXPECT_EQ(TimerSliceCount, 0u);
  EXPECT_TRUE(Running);
  EXPECT_EQ(RumbleActive, 0);
  EXPECT_EQ(TonePreset, 0x7FFu);
  EXPECT_EQ(ToneVolume, 0u);
}

TEST_F(CartridgeTest, ShortEmptyAndOverlongImages) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // The sizes sit around the sampled addresses: 100 bytes end at 0x63, 0xFFF bytes end at 0xFFE
  // and leave 0xFFF clear, and the last image runs 5000 bytes past the end of memory.
  const Case cases[] = {{"empty.min", 0}, {"short.min", 100}, {"fourk.min", 0x1000 - 1}, {"long.min", 0x100000 + 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 0xEE everywhere beforehand, a byte beyond a short image reads 0 only if the load
    // cleared it.
    std::memset(EmuMemory, 0xEE, sizeof EmuMemory);
    std::string path = Write(c.name, Pattern(c.size));
    ASSERT_TRUE(LoadCartridge(path));
    for (uint32_t a : {0x0000u, 0x0063u, 0x0FFEu, 0x0FFFu, 0x3000u, 0xFFFFFu}) {
      uint8_t want = a < c.size && (a < 0x1000 || a > 0x20FF) ? static_cast<uint8_t>(a * 7 + 3) : 0;
      EXPECT_EQ(EmuMemory[a], want) << std::hex << a;
    }
    EXPECT_EQ(Cpu.PC, 0x9Au);
  }
}

TEST_F(CartridgeTest, PathsThatCannotBeOpenedChangeNothing) {
  // A good load first, then values unlike the power-on ones (PC 0x4321 against 0x9A, contrast 12
  // against 31), so even a partial reset by a failed load would be seen.
  ASSERT_TRUE(LoadCartridge(Write("good.min", Pattern(0x3000))));
  Cpu.PC = 0x4321;
  EmuMemory[0x1234] = 0x99;
  LcdContrast = 12;
  TonePreset = 0x100;

  fs::path fifo = dir_ / "fifo.min";
  // A plain blocking open of a FIFO for reading waits until a writer appears, so the load has to
  // refuse it without waiting or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string unreadable = Write("locked.min", Pattern(10));
  fs::permissions(unreadable, fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads files whatever their mode

  std::vector<std::string> paths = {(dir_ / "missing.min").string(), dir_.string(), fifo.string(), "/dev/zero", ""};
  if (!root) paths.push_back(unreadable);
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    // Cleared for each path, so the count of one below means exactly one message per failure.
    Messages.clear();
    EXPECT_FALSE(LoadCartridge(p));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].first, "Cant open file!");
    EXPECT_EQ(Messages[0].second, "Error");
    EXPECT_TRUE(Running);
    EXPECT_EQ(Cpu.PC, 0x4321u);
    EXPECT_EQ(EmuMemory[0x1234], 0x99);
    EXPECT_EQ(LcdContrast, 12);
    EXPECT_EQ(TonePreset, 0x100u);
  }
}

TEST_F(CartridgeTest, SecondLoadStartsOver) {
  ASSERT_TRUE(LoadCartridge(Write("a.min", Pattern(0x3000))));
  EmuMemory[0x1500] = 1;
  EmuMemory[0x2041] = 2;
  EmuMemory[0x2009] = 3;
  Cpu.PC = 0x5000;
  // The second image is only 0x200 bytes. The first one left 0x2100 * 7 + 3, low byte 3, at
  // 0x2100, which has to be gone afterwards.
  ASSERT_TRUE(LoadCartridge(Write("b.min", Pattern(0x200))));
  EXPECT_EQ(EmuMemory[0x1500], 0);
  EXPECT_EQ(EmuMemory[0x2041], 0);
  EXPECT_EQ(EmuMemory[0x2009], 0);
  EXPECT_EQ(EmuMemory[0x2100], 0);  // the shorter image leaves the cartridge area clear
  EXPECT_EQ(Cpu.PC, 0x9Au);
}

// Running is false after SetUp, so the first call must do nothing. After a load the same command
// restores the CPU, contrast, rumble and tone, but leaves memory, the LCD command latch and the
// timer slice count alone.
TEST_F(CartridgeTest, ResetOnlyWhileRunningAndKeepsMemory) {
  // Stopped: nothing changes at all.
  Cpu.PC = 0x4000;
  LcdContrast = 3;
  TonePreset = 5;
  RumbleActive = 1;
  ResetCommand();
  EXPECT_EQ(Cpu.PC, 0x4000u);
  EXPECT_EQ(LcdContrast, 3);
  EXPECT_EQ(TonePreset, 5u);
  EXPECT_EQ(RumbleActive, 1);

  ASSERT_TRUE(LoadCartridge(Write("r.min", Pattern(0x3000))));
  EmuMemory[0x1800] = 0x42;
  // A second load clears these same two addresses, while Reset must keep them.
  EmuMemory[0x2009] = 0x07;
  EmuMemory[0x2041] = 0x08;
  TimerSliceCount = 99;
  Cpu.PC = 0x4000;
  Cpu.BA = 0x1234;
  Cpu.HL = 0x051234;
  Cpu.SP = 0x1F00;
  Cpu.BudgetReload = 128;
  // A negative counter stands for a slice that overran its budget; Reset must put back the full
  // 128.
  Cpu.BudgetCounter = -2;
  LcdContrast = 50;
  LcdCommandLatch = 0x81;
  RumbleActive = 1;
  TonePreset = 5;
  ToneVolume = 3;
  ResetCommand();
  EXPECT_EQ(Cpu.PC, 0x9Au);
  EXPECT_EQ(Cpu.BA, 0u);
  EXPECT_EQ(Cpu.HL, 0u);
  EXPECT_EQ(Cpu.SP, 0x2000u);
  EXPECT_EQ(Cpu.BudgetCounter, 128);
  EXPECT_EQ(LcdContrast, 31);
  EXPECT_EQ(LcdCommandLatch, 0x81);
  EXPECT_EQ(EmuMemory[0x1800], 0x42);
  EXPECT_EQ(EmuMemory[0x2009], 0x07);
  EXPECT_EQ(EmuMemory[0x2041], 0x08);
  EXPECT_EQ(TimerSliceCount, 99u);
  EXPECT_EQ(RumbleActive, 0);
  EXPECT_EQ(TonePreset, 0x7FFu);
  EXPECT_EQ(ToneVolume, 0u);
  EXPECT_TRUE(Running);
}

TEST_F(CartridgeTest, StopOnlyClearsRunning) {
  ASSERT_TRUE(LoadCartridge(Write("s.min", Pattern(0x3000))));
  Cpu.PC = 0x4444;
  EmuMemory[0x1800] = 0x42;
  StopCommand();
  EXPECT_FALSE(Running);
  EXPECT_EQ(Cpu.PC, 0x4444u);
  EXPECT_EQ(EmuMemory[0x1800], 0x42);
  EXPECT_EQ(Cpu.CpuEnabled, 1);
}

// A state names its cartridge by the CRC-32 of the image's bytes as read.
TEST_F(CartridgeTest, TheLoadKnowsTheImagesCrcAndAFailedLoadKeepsTheOldOne) {
  // The count is separate from the vector's size so that an overlong image can be summed over its
  // first 1 MiB alone.
  auto crcOf = [](const std::vector<uint8_t>& bytes, std::size_t count) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(count)));
  };
  const std::vector<uint8_t> small = Pattern(0x2345);
  ASSERT_TRUE(LoadCartridge(Write("small.min", small)));
  EXPECT_EQ(CartridgeCrc, crcOf(small, small.size()));
  EXPECT_NE(CartridgeCrc, 0u);
  // Past 1 MiB only the bytes read count, as only they are in the machine.
  const std::vector<uint8_t> big = Pattern(0x100000 + 77);
  ASSERT_TRUE(LoadCartridge(Write("big.min", big)));
  EXPECT_EQ(CartridgeCrc, crcOf(big, 0x100000));
  ASSERT_TRUE(LoadCartridge(Write("empty.min", {})));
  // The CRC-32 of no bytes is 0.
  EXPECT_EQ(CartridgeCrc, 0u);
  // Loading the small image again gives a non-zero CRC, so a failed load that zeroed the value
  // would be caught.
  ASSERT_TRUE(LoadCartridge(Write("small.min", small)));
  EXPECT_FALSE(LoadCartridge((dir_ / "missing.min").string()));
  EXPECT_EQ(CartridgeCrc, crcOf(small, small.size()));
}

}  // namespace
