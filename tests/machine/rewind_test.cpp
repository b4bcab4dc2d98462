// The rewind ring: each step back puts the machine exactly where it was a frame earlier and
// shows the picture that frame showed; the ring holds its capacity, forgets a cartridge
// that was replaced, and stays within its memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/shading.h"
#include "machine/cartridge.h"
#include "machine/frame_driver.h"
#include "machine/rewind.h"
#include "machine/state.h"

namespace fs = std::filesystem;

namespace {

// The machine as a state file's bytes (no picture): equal bytes, equal machines. The dots
// that the next frame overwrites are taken as 0 or 1, as the ring keeps them.
std::vector<uint8_t> MachineBytes() {
  auto state = std::make_unique<MachineState>();
  CaptureMachineState(*state);
  for (uint8_t& dot : state->LcdPixels) dot = dot != 0 ? 1 : 0;
  return EncodeState(*state, 0, nullptr);
}

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> colours(LcdDots);
  ReadLcdPicture(colours.data(), ZoomDivisor.load());
  return colours;
}

class RewindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateFrameBuffer(FrameWidth, FrameHeight));
    ActiveFrameSteps = DefaultFrameSteps();
    ZoomDivisor.store(2);
    GreyEmulation.store(1);
    ComposeSkin(2);
  }
  void TearDown() override {
    SetRewindSeconds(0);
    for (int k = 0; k < KeyCount; ++k) KeyState[k].store(0);
    FreeFrameBuffer();
    Running = false;
  }
  static std::string Cartridge(const char* name) { return (fs::path(ZANTIVAR_CARTRIDGES) / name).string(); }
};

TEST_F(RewindTest, EachStepBackIsTheMachineAndThePictureOfTheFrameBefore) {
  for (const char* name : {"timers.min", "demo.min"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(LoadCartridge(Cartridge(name)));
    SetRewindSeconds(1);
    std::vector<std::vector<uint8_t>> machines;
    std::vector<std::vector<uint32_t>> pictures;
    for (int frame = 0; frame < 100; ++frame) {
      KeyState[KeyRight].store(frame % 30 < 12);
      RunFrame();
      RecordRewindFrame();
      machines.push_back(MachineBytes());
      pictures.push_back(Picture());
    }
    // The ring holds the last 60 frames: 59 steps back reach the oldest of them.
    for (int back = 1; back <= 59; ++back) {
      SCOPED_TRACE(back);
      ASSERT_TRUE(RewindOneFrame());
      const std::size_t frame = machines.size() - 1 - back;
      ASSERT_TRUE(MachineBytes() == machines[frame]);
      // The oldest frame has no frame before it in the ring to show its grey against.
      if (back < 59) {
        ASSERT_TRUE(Picture() == pictures[frame]);
      }
    }
    const std::vector<uint8_t> oldest = MachineBytes();
    EXPECT_FALSE(RewindOneFrame());
    EXPECT_TRUE(MachineBytes() == oldest) << "nothing older: nothing changes";
  }
}

TEST_F(RewindTest, TheMachineRunsOnFromTheFrameShownAsItDidTheFirstTime) {
  ASSERT_TRUE(LoadCartridge(Cartridge("demo.min")));
  SetRewindSeconds(1);
  std::vector<std::vector<uint8_t>> machines;
  for (int frame = 0; frame < 50; ++frame) {
    KeyState[KeyA].store(frame >= 20 && frame < 30);
    RunFrame();
    RecordRewindFrame();
    machines.push_back(MachineBytes());
  }
  for (int back = 0; back < 25; ++back) ASSERT_TRUE(RewindOneFrame());
  // Back at frame 24: running on with the same keys goes through the same frames.
  for (int frame = 25; frame < 50; ++frame) {
    KeyState[KeyA].store(frame >= 20 && frame < 30);
    RunFrame();
    RecordRewindFrame();
    ASSERT_TRUE(MachineBytes() == machines[frame]) << frame;
  }
}

TEST_F(RewindTest, ALoadedCartridgeStartsAnEmptyRingAndOffMeansNoRing) {
  ASSERT_TRUE(LoadCartridge(Cartridge("timers.min")));
  SetRewindSeconds(2);
  EXPECT_EQ(RewindSeconds(), 2);
  for (int frame = 0; frame < 10; ++frame) {
    RunFrame();
    RecordRewindFrame();
  }
  ASSERT_TRUE(LoadCartridge(Cartridge("keys.min")));
  const std::vector<uint8_t> loaded = MachineBytes();
  EXPECT_FALSE(RewindOneFrame());
  EXPECT_TRUE(MachineBytes() == loaded);

  SetRewindSeconds(0);
  EXPECT_EQ(RewindSeconds(), 0);
  RunFrame();
  RecordRewindFrame();
  RunFrame();
  RecordRewindFrame();
  EXPECT_FALSE(RewindOneFrame());
}

TEST(RewindRingSize, TenSecondsFitInFourMebibytes) {
  RewindRing ring(RewindFramesFor(DefaultRewindSeconds));
  EXPECT_EQ(ring.Capacity(), 600);
  EXPECT_LT(ring.Bytes(), std::size_t{4} << 20);
  // Past the limit the ring is only an hour long.
  SetRewindSeconds(MaxRewindSeconds + 100);
  EXPECT_EQ(RewindSeconds(), MaxRewindSeconds);
  SetRewindSeconds(-5);
  EXPECT_EQ(RewindSeconds(), 0);
}

// The packed dots keep every dot, whatever the pattern.
TEST(RewindRingDots, EveryDotPatternComesBack) {
  const std::vector<uint8_t> patterns[] = {
      std::vector<uint8_t>(LcdDots, 0), std::vector<uint8_t>(LcdDots, 1), [] {
        std::vector<uint8_t> v(LcdDots);
        for (int i = 0; i < LcdDots; ++i) v[i] = static_cast<uint8_t>((i * 7919 >> 3) & 1);
        return v;
      }()};
  RewindRing ring(3);
  for (const auto& pattern : patterns) {
    std::memcpy(PreviousLcdPixels, pattern.data(), LcdDots);
    ring.Record();
  }
  std::memset(PreviousLcdPixels, 0, LcdDots);
  ring.Record();
  uint8_t dots[LcdDots], previous[LcdDots];
  ASSERT_TRUE(ring.StepBack(dots, previous));
  EXPECT_EQ(std::vector<uint8_t>(dots, dots + LcdDots), patterns[2]);
  EXPECT_EQ(std::vector<uint8_t>(previous, previous + LcdDots), patterns[1]);
  EXPECT_EQ(std::vector<uint8_t>(PreviousLcdPixels, PreviousLcdPixels + LcdDots), patterns[2]);
  ASSERT_TRUE(ring.StepBack(dots, previous));
  EXPECT_EQ(std::vector<uint8_t>(dots, dots + LcdDots), patterns[1]);
  // The oldest of three kept: it has nothing before it, so it is its own previous.
  EXPECT_EQ(std::vector<uint8_t>(previous, previous + LcdDots), patterns[1]);
  EXPECT_FALSE(ring.StepBack(dots, previous));
}

// The emulation thread for real while another thread does what the window does: states
// taken and put back at the frame boundary, steps back, the ring replaced, cartridges
// loaded. Every task runs, every state taken reads back, and (under the thread
// sanitizer) nothing races.
TEST_F(RewindTest, StatesAndStepsBackLandAtFrameBoundariesWhileTheThreadRuns) {
  ActiveFrameClock = SteadyFrameClock();
  InitFrameDriver();
  ActiveFrameSteps.Present = [] {};
  ASSERT_TRUE(LoadCartridge(Cartridge("timers.min")));
  SetRewindSeconds(1);
  QuitRequested = false;
  std::thread thread = StartEmulationThread();

  std::atomic<int> ran{0};
  std::mutex savedLock;
  std::vector<std::vector<uint8_t>> saved;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    PostAtFrameBoundary([&] {
      auto state = std::make_unique<MachineState>();
      uint32_t crc;
      {
        std::lock_guard<std::mutex> lock(SliceLock);
        CaptureMachineState(*state);
        crc = CartridgeCrc;
      }
      std::vector<uint8_t> file = EncodeState(*state, crc, nullptr);
      std::lock_guard<std::mutex> lock(savedLock);
      saved.push_back(std::move(file));
      ++ran;
    });
    PostAtFrameBoundary([&] {
      RewindOneFrame();
      ++ran;
    });
    if (round % 7 == 3) SetRewindSeconds(round % 2 + 1);
    if (round % 11 == 5) {
      EXPECT_TRUE(LoadCartridge(Cartridge(round % 2 ? "keys.min" : "timers.min")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  // One last task, waited for: everything posted before it has run.
  std::promise<void> done;
  PostAtFrameBoundary([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Running = false;
  QuitRequested = true;
  thread.join();
  QuitRequested = false;

  std::lock_guard<std::mutex> lock(savedLock);
  EXPECT_EQ(ran.load(), static_cast<int>(saved.size()) * 2);
  EXPECT_GT(saved.size(), 5u);
  for (const std::vector<uint8_t>& file : saved) {
    auto state = std::make_unique<DecodedState>();
    const uint32_t crc = file.size() >= 24 ? (file[20] | file[21] << 8 | file[22] << 16 | uint32_t(file[23]) << 24) : 0;
    EXPECT_EQ(DecodeState(file.data(), file.size(), crc, *state), StateError::None);
  }
}

}  // namespace
