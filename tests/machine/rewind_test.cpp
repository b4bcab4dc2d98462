// SPDX-License-Identifier: MIT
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
#include "machine/rewind.h"
#include "machine/state.h"
#include "session/play_session.h"

namespace fs = std::filesystem;

namespace {

// The machine as a state file's bytes (no picture): equal bytes, equal machines. The dots
// that the next frame overwrites are taken as 0 or 1, as the ring keeps them.
std::vector<uint8_t> MachineBytes(const Machine& m) {
  auto state = std::make_unique<MachineState>();
  CaptureMachineState(m, *state);
  for (uint8_t& dot : state->LcdPixels) dot = dot != 0 ? 1 : 0;
  return EncodeState(*state, 0, nullptr);
}

std::vector<uint32_t> Picture(Screen& screen) {
  std::vector<uint32_t> colours(LcdDots);
  ReadLcdPicture(screen, colours.data(), screen.ZoomDivisor.load());
  return colours;
}

// Each test with a session of its own, its screen showing the skin at the Normal size
// with grey emulation on.
class RewindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
    screen.ZoomDivisor.store(2);
    screen.GreyEmulation.store(1);
    ComposeSkin(screen, 2);
  }
  static std::string Cartridge(const char* name) { return (fs::path(ZANTIVAR_CARTRIDGES) / name).string(); }

  PlaySession session;
  Machine& m = session.machine();
  Screen& screen = session.screen();
};

TEST_F(RewindTest, EachStepBackIsTheMachineAndThePictureOfTheFrameBefore) {
  for (const char* name : {"timers.min", "demo.min"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(session.LoadCartridge(Cartridge(name)));
    session.SetRewindSeconds(1);
    std::vector<std::vector<uint8_t>> machines;
    std::vector<std::vector<uint32_t>> pictures;
    for (int frame = 0; frame < 100; ++frame) {
      m.KeyState[KeyRight].store(frame % 30 < 12);
      session.RunFrame();
      session.RecordRewindFrame();
      machines.push_back(MachineBytes(m));
      pictures.push_back(Picture(screen));
    }
    // The ring holds the last 60 frames: 59 steps back reach the oldest of them.
    for (int back = 1; back <= 59; ++back) {
      SCOPED_TRACE(back);
      ASSERT_TRUE(session.RewindOneFrame());
      const std::size_t frame = machines.size() - 1 - back;
      ASSERT_TRUE(MachineBytes(m) == machines[frame]);
      // The oldest frame has no frame before it in the ring to show its grey against.
      if (back < 59) {
        ASSERT_TRUE(Picture(screen) == pictures[frame]);
      }
    }
    const std::vector<uint8_t> oldest = MachineBytes(m);
    EXPECT_FALSE(session.RewindOneFrame());
    EXPECT_TRUE(MachineBytes(m) == oldest) << "nothing older: nothing changes";
  }
}

TEST_F(RewindTest, TheMachineRunsOnFromTheFrameShownAsItDidTheFirstTime) {
  ASSERT_TRUE(session.LoadCartridge(Cartridge("demo.min")));
  session.SetRewindSeconds(1);
  std::vector<std::vector<uint8_t>> machines;
  for (int frame = 0; frame < 50; ++frame) {
    m.KeyState[KeyA].store(frame >= 20 && frame < 30);
    session.RunFrame();
    session.RecordRewindFrame();
    machines.push_back(MachineBytes(m));
  }
  for (int back = 0; back < 25; ++back) ASSERT_TRUE(session.RewindOneFrame());
  // Back at frame 24: running on with the same keys goes through the same frames.
  for (int frame = 25; frame < 50; ++frame) {
    m.KeyState[KeyA].store(frame >= 20 && frame < 30);
    session.RunFrame();
    session.RecordRewindFrame();
    ASSERT_TRUE(MachineBytes(m) == machines[frame]) << frame;
  }
}

TEST_F(RewindTest, ALoadedCartridgeStartsAnEmptyRingAndOffMeansNoRing) {
  ASSERT_TRUE(session.LoadCartridge(Cartridge("timers.min")));
  session.SetRewindSeconds(2);
  EXPECT_EQ(session.RewindSeconds(), 2);
  for (int frame = 0; frame < 10; ++frame) {
    session.RunFrame();
    session.RecordRewindFrame();
  }
  ASSERT_TRUE(session.LoadCartridge(Cartridge("keys.min")));
  const std::vector<uint8_t> loaded = MachineBytes(m);
  EXPECT_FALSE(session.RewindOneFrame());
  EXPECT_TRUE(MachineBytes(m) == loaded);

  session.SetRewindSeconds(0);
  EXPECT_EQ(session.RewindSeconds(), 0);
  session.RunFrame();
  session.RecordRewindFrame();
  session.RunFrame();
  session.RecordRewindFrame();
  EXPECT_FALSE(session.RewindOneFrame());
}

TEST(RewindRingSize, TenSecondsFitInFourMebibytes) {
  RewindRing ring(RewindFramesFor(DefaultRewindSeconds));
  PlaySession session;
  EXPECT_EQ(ring.Capacity(), 600);
  EXPECT_LT(ring.Bytes(), std::size_t{4} << 20);
  // Past the limit the ring is only an hour long.
  session.SetRewindSeconds(MaxRewindSeconds + 100);
  EXPECT_EQ(session.RewindSeconds(), MaxRewindSeconds);
  session.SetRewindSeconds(-5);
  EXPECT_EQ(session.RewindSeconds(), 0);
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
  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  for (const auto& pattern : patterns) {
    std::memcpy(m.PreviousLcdPixels, pattern.data(), LcdDots);
    ring.Record(m);
  }
  std::memset(m.PreviousLcdPixels, 0, LcdDots);
  ring.Record(m);
  uint8_t dots[LcdDots], previous[LcdDots];
  ASSERT_TRUE(ring.StepBack(m, dots, previous));
  EXPECT_EQ(std::vector<uint8_t>(dots, dots + LcdDots), patterns[2]);
  EXPECT_EQ(std::vector<uint8_t>(previous, previous + LcdDots), patterns[1]);
  EXPECT_EQ(std::vector<uint8_t>(m.PreviousLcdPixels, m.PreviousLcdPixels + LcdDots), patterns[2]);
  ASSERT_TRUE(ring.StepBack(m, dots, previous));
  EXPECT_EQ(std::vector<uint8_t>(dots, dots + LcdDots), patterns[1]);
  // The oldest of three kept: it has nothing before it, so it is its own previous.
  EXPECT_EQ(std::vector<uint8_t>(previous, previous + LcdDots), patterns[1]);
  EXPECT_FALSE(ring.StepBack(m, dots, previous));
}

// The emulation thread for real while another thread does what the window does: states
// taken and put back at the frame boundary, steps back, the ring replaced, cartridges
// loaded. Every task runs, every state taken reads back, and (under the thread
// sanitizer) nothing races.
TEST_F(RewindTest, StatesAndStepsBackLandAtFrameBoundariesWhileTheThreadRuns) {
  session.Clock = SteadyFrameClock();
  session.InitFrameDriver();
  session.Steps.Present = [](Screen&) {};
  ASSERT_TRUE(session.LoadCartridge(Cartridge("timers.min")));
  session.SetRewindSeconds(1);
  session.QuitRequested = false;
  std::thread thread = session.StartEmulationThread();

  std::atomic<int> ran{0};
  std::mutex savedLock;
  std::vector<std::vector<uint8_t>> saved;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    session.PostAtFrameBoundary([&] {
      auto state = std::make_unique<MachineState>();
      uint32_t crc;
      {
        std::lock_guard<std::mutex> lock(session.SliceLock);
        CaptureMachineState(m, *state);
        crc = m.CartridgeCrc;
      }
      std::vector<uint8_t> file = EncodeState(*state, crc, nullptr);
      std::lock_guard<std::mutex> lock(savedLock);
      saved.push_back(std::move(file));
      ++ran;
    });
    session.PostAtFrameBoundary([&] {
      session.RewindOneFrame();
      ++ran;
    });
    if (round % 7 == 3) session.SetRewindSeconds(round % 2 + 1);
    if (round % 11 == 5) {
      EXPECT_TRUE(session.LoadCartridge(Cartridge(round % 2 ? "keys.min" : "timers.min")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  // One last task, waited for: everything posted before it has run.
  std::promise<void> done;
  session.PostAtFrameBoundary([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  session.Running = false;
  session.QuitRequested = true;
  thread.join();
  session.QuitRequested = false;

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
