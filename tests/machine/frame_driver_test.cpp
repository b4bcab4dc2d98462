// SPDX-License-Identifier: MIT
// The frame driver: slices, lines, timers, pacing and the idle loop, driven directly with
// a fake clock and recording steps; one run of the real thread at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "machine/frame.h"
#include "machine/rewind.h"
#include "bus/memory.h"
#include "session/play_session.h"

namespace {

// ---- A fake clock: 1,000 ticks a second, moved only by sleeps and by the test ----

int64_t FakeNow = 0;
int SpinCount = 0;
std::vector<int> Sleeps;

std::vector<int64_t> SleepsUntil;

int64_t FakeClockNow() { return FakeNow; }
int64_t FakeTicksPerSecond() { return 1000; }
void FakeSpin() { ++SpinCount; }
void FakeSleep(int milliseconds) {
  Sleeps.push_back(milliseconds);
  FakeNow += milliseconds;
}
void FakeSleepUntil(int64_t reading) {
  SleepsUntil.push_back(reading);
  FakeNow = reading;
}

// ---- Recording steps ----

struct Event {
  char kind;  // 'S' slice, 'R' render, 'W' store, 'E' end of frame, 'P' present, 'B' blank
  int index;  // the line, or SliceIndex for a slice
  bool operator==(const Event&) const = default;
};
std::vector<Event> Events;

// What each slice found when it started.
std::vector<uint8_t> StatusAtSlice;
std::vector<int32_t> BudgetAtSlice;
// Written into 0x208A by each slice, standing in for the cartridge's own writes.
uint8_t CpuStatusWrite(int slice) { return static_cast<uint8_t>(slice * 37 ^ 0x5A); }
// The session under test, for the steps and the clock, which are plain functions.
PlaySession* Session = nullptr;

// A slice action a test may add (runs after the recording).
std::function<void(Machine&)> ExtraSliceAction;
std::function<void()> ExtraPresentAction;

// Whether another thread could take SliceLock during the slice 0 and the presentation.
bool LockFreeDuringSlice = true;
bool LockFreeDuringPresent = false;
bool SliceLockIsFree() {
  bool free = false;
  std::thread probe([&] {
    if (Session->SliceLock.try_lock()) {
      free = true;
      Session->SliceLock.unlock();
    }
  });
  probe.join();
  return free;
}

void RecordSlice(Machine& m) {
  Events.push_back({'S', m.SliceIndex});
  StatusAtSlice.push_back(m.EmuMemory[RegDisplayStatus]);
  BudgetAtSlice.push_back(m.Cpu.BudgetReload == SliceBudget ? m.Cpu.BudgetCounter : -1000);
  if (m.SliceIndex == 0) LockFreeDuringSlice = SliceLockIsFree();
  m.EmuMemory[RegDisplayStatus] = CpuStatusWrite(m.SliceIndex);
  m.Cpu.BudgetCounter = -7;  // an overrun that the next slice must not inherit
  if (ExtraSliceAction) ExtraSliceAction(m);
}
void RecordRender(Machine&, int line) { Events.push_back({'R', line}); }
void RecordStore(Machine&, Screen&, int line) { Events.push_back({'W', line}); }
void RecordEndOfFrame(Machine&) { Events.push_back({'E', 0}); }
void RecordPresent(Screen&) {
  Events.push_back({'P', 0});
  LockFreeDuringPresent = SliceLockIsFree();
  if (ExtraPresentAction) ExtraPresentAction();
}
void RecordBlank(Screen&) { Events.push_back({'B', 0}); }

const FrameSteps RecordingSteps{RecordSlice, RecordRender, RecordStore, RecordEndOfFrame, RecordPresent, RecordBlank};

int Count(char kind) {
  int n = 0;
  for (const Event& e : Events) n += e.kind == kind;
  return n;
}

// Each test with a session of its own, on the fake clock and the recording steps.
class FrameDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session = &session;
    session.Steps = RecordingSteps;
    session.Clock = FrameClock{FakeClockNow, FakeTicksPerSecond, FakeSpin, FakeSleep, FakeSleepUntil};
    FakeNow = 0;
    SpinCount = 0;
    Sleeps.clear();
    SleepsUntil.clear();
    Events.clear();
    StatusAtSlice.clear();
    BudgetAtSlice.clear();
    ExtraSliceAction = nullptr;
    ExtraPresentAction = nullptr;
    session.InitFrameDriver();
  }
  void TearDown() override {
    ExtraSliceAction = nullptr;
    ExtraPresentAction = nullptr;
    Session = nullptr;
  }
  uint32_t Timer24() const {
    return m.EmuMemory[RegTimer24Low] | m.EmuMemory[RegTimer24Mid] << 8 | m.EmuMemory[RegTimer24High] << 16;
  }
  void SetTimer24(uint32_t v) {
    m.EmuMemory[RegTimer24Low] = v & 0xFF;
    m.EmuMemory[RegTimer24Mid] = (v >> 8) & 0xFF;
    m.EmuMemory[RegTimer24High] = (v >> 16) & 0xFF;
  }

  PlaySession session;
  Machine& m = session.machine();
  Screen& screen = session.screen();
};

TEST_F(FrameDriverTest, DisplayStatusBitFollowsTheHalfOfTheFrameWhateverTheCpuWrote) {
  m.EmuMemory[RegDisplayStatus] = 0xFF;
  session.RunFrame();
  session.RunFrame();
  ASSERT_EQ(StatusAtSlice.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    int slice = i % SlicesPerFrame;
    // The other bits are whatever the previous slice left; only bit 4 is the driver's.
    uint8_t before = i == 0 ? 0xFF : CpuStatusWrite((i - 1) % SlicesPerFrame);
    uint8_t expected = slice < 64 ? before & ~0x10 : before | 0x10;
    ASSERT_EQ(StatusAtSlice[i], expected) << "slice " << slice << " of frame " << i / SlicesPerFrame;
  }
}

TEST_F(FrameDriverTest, EachSliceGetsAFullBudgetAndEachOfTheFirst64IsFollowedByItsLine) {
  session.RunFrame();
  std::vector<Event> expected;
  for (int s = 0; s < SlicesPerFrame; ++s) {
    expected.push_back({'S', s});
    if (s < LinesPerFrame) {
      expected.push_back({'R', s});
      expected.push_back({'W', s});
    }
  }
  expected.push_back({'E', 0});
  expected.push_back({'P', 0});
  EXPECT_EQ(Events, expected);
  for (int32_t budget : BudgetAtSlice) ASSERT_EQ(budget, SliceBudget);
  EXPECT_EQ(session.SpeedSliceCount.load(), 128u);
  // The lock is held across a slice and released before the presentation.
  EXPECT_FALSE(LockFreeDuringSlice);
  EXPECT_TRUE(LockFreeDuringPresent);
}

TEST_F(FrameDriverTest, EightBitTimerAdvances128AFrameAndWraps) {
  m.EmuMemory[RegTimer8Control] = 0x01;
  m.EmuMemory[RegTimer8] = 0x00;
  session.RunFrame();
  EXPECT_EQ(m.EmuMemory[RegTimer8], 0x80);
  session.RunFrame();
  EXPECT_EQ(m.EmuMemory[RegTimer8], 0x00);
  m.EmuMemory[RegTimer8Control] = 0x00;  // disabled: stands still
  m.EmuMemory[RegTimer8] = 0x33;
  session.RunFrame();
  EXPECT_EQ(m.EmuMemory[RegTimer8], 0x33);
}

TEST_F(FrameDriverTest, TwentyFourBitTimerStepsOncePer256SlicesWithItsCarries) {
  struct Case {
    uint8_t control;
    uint32_t start;
    uint32_t sliceCount;  // TimerSliceCount before the first frame
    int frames;
    uint32_t expected;
    uint32_t expectedSliceCount;
  };
  const Case cases[] = {
      {0x01, 0x000000, 0, 1, 0x000000, 128},  // half way: no step yet
      {0x01, 0x000000, 0, 2, 0x000001, 0},
      {0x01, 0x000000, 0, 10, 0x000005, 0},
      {0x01, 0x0000FF, 0, 2, 0x000100, 0},
      {0x01, 0x00FFFF, 0, 2, 0x010000, 0},
      {0x01, 0xFFFFFF, 0, 2, 0x000000, 0},
      {0x01, 0x000010, 200, 1, 0x000011, 72},  // the count carries in from earlier frames
      {0x01, 0x000010, 255, 1, 0x000011, 127},
      {0x00, 0x123456, 0, 4, 0x123456, 0},  // disabled: the count runs, the timer does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + ", count " + std::to_string(c.sliceCount) + ", frames " +
                 std::to_string(c.frames) + ", control " + std::to_string(c.control));
    m.EmuMemory[RegTimer24Control] = c.control;
    SetTimer24(c.start);
    m.TimerSliceCount = c.sliceCount;
    m.EmuMemory[RegTimer24High + 1] = 0xA5;  // the byte above the timer takes no carry
    for (int f = 0; f < c.frames; ++f) session.RunFrame();
    EXPECT_EQ(Timer24(), c.expected);
    EXPECT_EQ(m.TimerSliceCount, c.expectedSliceCount);
    EXPECT_EQ(m.EmuMemory[RegTimer24High + 1], 0xA5);
  }
}

TEST_F(FrameDriverTest, SpeedPercentReadsSlicesAgainst7680ASecond) {
  struct Case {
    uint32_t slices, percent;
  };
  for (Case c : {Case{0, 0}, Case{767, 9}, Case{768, 10}, Case{7680, 100}, Case{15360, 200}}) {
    EXPECT_EQ(SpeedPercent(c.slices), c.percent) << c.slices;
  }
}

TEST_F(FrameDriverTest, FrameIntervalIsASixtiethOfTheFrequencyTruncated) {
  struct Case {
    int64_t frequency, interval;
  };
  for (Case c : {Case{1'000'000'000, 16'666'666}, Case{1000, 16}, Case{3'579'545, 59'659}, Case{60, 1}, Case{59, 0}}) {
    EXPECT_EQ(FrameIntervalFor(c.frequency), c.interval) << c.frequency;
  }
  EXPECT_EQ(session.FrameInterval, 16);  // from the fake clock
  EXPECT_EQ(session.LastFrameTime, 0);
}

TEST_F(FrameDriverTest, ALateFrameDoesNotMakeTheNextOneEarly) {
  session.LastFrameTime = 0;
  struct Step {
    int64_t now;
    bool due;
    int64_t last;
  };
  const Step steps[] = {
      {15, false, 0},  {16, true, 16},  {31, false, 16},
      {70, true, 70},  // late by 22 ticks
      {85, false, 70}, {86, true, 86},  // due one interval after the late reading
  };
  for (Step s : steps) {
    FakeNow = s.now;
    EXPECT_EQ(session.FrameDue(), s.due) << "at " << s.now;
    EXPECT_EQ(session.LastFrameTime, s.last) << "at " << s.now;
  }
}

TEST_F(FrameDriverTest, TheWaitSleepsUntilShortlyBeforeTheFrameThenSpins) {
  // 100,000 ticks a second: a frame every 1,666 ticks, the spin the last few of the wait.
  session.Clock.TicksPerSecond = [] { return int64_t{100000}; };
  session.InitFrameDriver();
  const int64_t spin = PacingSpinMicroseconds * 100000 / 1000000;
  ASSERT_GT(spin, 0);
  session.Running = true;
  session.BeginEmulation();
  FakeNow = 1666;
  ASSERT_TRUE(session.FrameDriverStep());  // the frame at 1666; the next is due at 3332
  ASSERT_EQ(Count('S'), 128);
  Events.clear();
  const int64_t wake = 3332 - spin;
  struct Turn {
    int64_t now;
    std::vector<int64_t> sleepsUntil;  // all the sleeps so far
    int spins;
    bool frame;
  };
  const Turn turns[] = {
      {1700, {wake}, 1, false},      // sleeps to shortly before the frame, then one turn of the spin
      {wake + 1, {wake}, 2, false},  // inside the last stretch: spins only
      {3332, {wake}, 2, true},       // due: the frame starts at once, on the reading of 3332
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.now);
    FakeNow = t.now;
    ASSERT_TRUE(session.FrameDriverStep());
    EXPECT_EQ(SleepsUntil, t.sleepsUntil);
    EXPECT_EQ(SpinCount, t.spins);
    EXPECT_EQ(Count('S'), t.frame ? 128 : 0);
  }
  EXPECT_EQ(session.LastFrameTime, 3332);

  // A clock that cannot sleep to a reading spins the whole wait.
  session.Clock.SleepUntil = nullptr;
  FakeNow = 333;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(SleepsUntil.size(), 1u);
  EXPECT_EQ(SpinCount, 3);
}

// The thread's first step calls the clock's BeginPacing, once, and the steady clock's
// takes the kernel's timer slack away from the thread that paces (and from no other), so
// that the sleep before each frame ends within microseconds of its reading.
TEST_F(FrameDriverTest, TheThreadThatPacesSleepsWithoutTimerSlack) {
  static int begun = 0;
  begun = 0;
  session.Clock.BeginPacing = [] { ++begun; };
  session.BeginEmulation();
  EXPECT_EQ(begun, 1);
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(begun, 1);

#if defined(__linux__)
  const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  int paced = -1;
  std::thread pacer([&] {
    prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL);  // the kernel's default
    SteadyFrameClock().BeginPacing();
    paced = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  });
  pacer.join();
  EXPECT_EQ(paced, 1);
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
#else
  EXPECT_NE(SteadyFrameClock().BeginPacing, nullptr);
#endif
}

TEST_F(FrameDriverTest, IdlePassSleepsBlanksSilencesAndPresents) {
  struct Case {
    const char* name;
    void (*duringSleep)();
    IdleOutcome outcome;
    bool presents;
  };
  const Case cases[] = {
      {"nothing happens", [] {}, IdleOutcome::Again, true},
      {"a load", [] { Session->Running = true; }, IdleOutcome::Resume, false},
      {"the close", [] { Session->QuitRequested = true; }, IdleOutcome::Quit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static void (*during)() = nullptr;
    during = c.duringSleep;
    session.Clock.Sleep = [](int ms) {
      FakeSleep(ms);
      during();
    };
    session.Running = false;
    session.QuitRequested = false;
    Events.clear();
    Sleeps.clear();
    session.SpeedSliceCount = 1234;
    m.TonePreset = 0x123;
    EXPECT_EQ(session.IdlePass(), c.outcome);
    EXPECT_EQ(Sleeps, std::vector<int>{100});
    EXPECT_EQ(session.SpeedSliceCount.load(), 0u);
    EXPECT_EQ(m.TonePreset.load(), TonePresetSilent);
    std::vector<Event> expected{{'B', 0}};
    if (c.presents) expected.push_back({'P', 0});
    EXPECT_EQ(Events, expected);
  }
}

TEST_F(FrameDriverTest, StopTakesEffectAtTheNextPacingPointAfterTheFramePresents) {
  session.Running = true;
  session.BeginEmulation();
  FakeNow = 16;
  // "Stop Emulation" arrives in the middle of the frame.
  ExtraSliceAction = [this](Machine& m) {
    if (m.SliceIndex == 5) session.Running = false;
  };
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(Count('P'), 1);
  ExtraSliceAction = nullptr;

  // Not yet due: the thread spins without running anything.
  Events.clear();
  FakeNow = 31;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(SpinCount, 1);
  EXPECT_TRUE(Events.empty());

  // Due: an idle pass instead of a frame, then more of them while stopped.
  FakeNow = 32;
  ASSERT_TRUE(session.FrameDriverStep());
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(Count('S'), 0);
  EXPECT_EQ(Events, (std::vector<Event>{{'B', 0}, {'P', 0}, {'B', 0}, {'P', 0}}));
  EXPECT_EQ(Sleeps, (std::vector<int>{100, 100}));
}

TEST_F(FrameDriverTest, ALoadDuringIdleRunsAFrameAtOnceAndTheCloseEndsTheLoop) {
  session.BeginEmulation();
  FakeNow = 16;
  ASSERT_TRUE(session.FrameDriverStep());  // idle pass
  session.Running = true;
  Events.clear();
  ASSERT_TRUE(session.FrameDriverStep());  // the pass that finds Running: blanks, does not present
  EXPECT_EQ(Events, (std::vector<Event>{{'B', 0}}));
  Events.clear();
  ASSERT_TRUE(session.FrameDriverStep());  // LastFrameTime is 200 ms old: the frame is due
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(SpinCount, 0);

  // The close, while the thread waits for the next frame.
  session.QuitRequested = true;
  EXPECT_FALSE(session.FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
}

TEST_F(FrameDriverTest, EachLineIsRenderedFromTheMachineAsItStandsAfterItsSlice) {
  // The real renderer and shading: a bitmap of dark dots that the "cartridge" switches
  // off during slice 31, so lines 0..30 are dark and lines 31..63 blank.
  session.Steps = DefaultFrameSteps();
  session.Steps.RunSlice = [](Machine& m) {
    if (m.SliceIndex == 31) m.EmuMemory[RegDisplayEnable] = 0x00;
  };
  session.Steps.Present = [](Screen&) {};
  ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
  screen.ZoomDivisor = 2;
  screen.GreyEmulation = 0;
  m.LcdContrast = 31;
  std::memset(m.EmuMemory + RamStart, 0xFF, 0x300);
  m.EmuMemory[RegDisplayMode] = 0x08;
  m.EmuMemory[RegDisplayEnable] = 0x01;
  session.RunFrame();
  for (int line = 0; line < LcdHeight; ++line) {
    uint8_t dot = line < 31 ? 0x00 : 0xFF;
    uint32_t colour = line < 31 ? 0x4C5744u : LcdLightColour;
    for (int x = 0; x < LcdWidth; ++x) {
      ASSERT_EQ(m.LcdPixels[line * LcdWidth + x], dot) << x << "," << line;
      ASSERT_EQ(screen.FrameBuffer[(NormalLcdTop + line) * FrameStride + NormalLcdLeft + x], colour)
          << x << "," << line;
    }
  }
  FreeFrameBuffer(screen);
}

// The real thread on the real clock: it paces, stops on the close, and races with nothing.
TEST_F(FrameDriverTest, TheThreadPacesAt60AndEndsOnTheClose) {
  session.Clock = SteadyFrameClock();
  session.InitFrameDriver();
  static std::atomic<int> presents{0};
  presents = 0;
  session.Steps = FrameSteps{[](Machine&) {}, [](Machine&, int) {},       [](Machine&, Screen&, int) {},
                             [](Machine&) {}, [](Screen&) { ++presents; }, [](Screen&) {}};
  session.Running = true;
  auto start = std::chrono::steady_clock::now();
  std::thread thread = session.StartEmulationThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  session.Running = false;  // the close: Running first, then QuitRequested
  session.QuitRequested = true;
  thread.join();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Frames are never early, so at most one per sixtieth of a second (plus the first).
  EXPECT_LE(presents.load(), static_cast<int>(elapsed * 60) + 1);
  EXPECT_GE(presents.load(), 1);
}

// Between frames the real thread sleeps: pacing 60 empty frames a second costs a small
// part of one core, not the whole core that a spin to the due time burns.
TEST_F(FrameDriverTest, TheRealThreadSleepsBetweenFrames) {
  session.Clock = SteadyFrameClock();
  session.InitFrameDriver();
  static std::atomic<int> presents{0};
  presents = 0;
  session.Steps = FrameSteps{[](Machine&) {}, [](Machine&, int) {},       [](Machine&, Screen&, int) {},
                             [](Machine&) {}, [](Screen&) { ++presents; }, [](Screen&) {}};
  session.Running = true;
  const std::clock_t cpuBefore = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::thread thread = session.StartEmulationThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  session.Running = false;
  session.QuitRequested = true;
  thread.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  std::printf("%d frames in %.3f s, %.3f s of processor time\n", presents.load(), elapsed, cpu);
  EXPECT_GE(presents.load(), static_cast<int>(elapsed * 60 / 2));  // it does pace
  EXPECT_LT(cpu, elapsed * 0.4);
}

// Work posted for the frame boundary runs after a whole frame and its presentation (or
// in an idle pass, after its sleep), once, in the order posted: never between slices.
TEST_F(FrameDriverTest, TasksPostedForTheFrameBoundaryRunBetweenWholeFramesInOrder) {
  session.DropFrameBoundaryTasks();
  static std::vector<std::string> order;
  order.clear();
  // Posted from the middle of a frame, as the user-interface thread may.
  ExtraSliceAction = [this](Machine& m) {
    if (m.SliceIndex == 40) {
      session.PostAtFrameBoundary([] {
        order.push_back("first after " + std::to_string(Count('P')) + " presents, slice lock " +
                        (SliceLockIsFree() ? "free" : "held"));
      });
      session.PostAtFrameBoundary([] { order.push_back("second"); });
    }
  };
  session.Running = true;
  session.BeginEmulation();
  FakeNow = 16;
  ASSERT_TRUE(session.FrameDriverStep());
  ExtraSliceAction = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"first after 1 presents, slice lock free", "second"}));
  FakeNow = 32;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(order.size(), 2u) << "each task runs once";

  // Stopped: an idle pass runs them after its sleep, before it blanks.
  session.Running = false;
  FakeNow = 48;
  session.Clock.Sleep = [](int ms) {
    FakeSleep(ms);
    order.push_back("slept");
  };
  session.PostAtFrameBoundary([] { order.push_back("idle task, " + std::to_string(Count('B')) + " blanks"); });
  Events.clear();
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(order, (std::vector<std::string>{"first after 1 presents, slice lock free", "second", "slept",
                                             "idle task, 0 blanks"}));
}

TEST_F(FrameDriverTest, TasksStillWaitingWhenTheThreadEndsAreDroppedUnrun) {
  session.DropFrameBoundaryTasks();
  auto token = std::make_shared<int>(0);
  bool ran = false;
  session.PostAtFrameBoundary([token, &ran] { ran = true; });
  EXPECT_EQ(token.use_count(), 2);
  session.QuitRequested = true;
  EXPECT_EQ(session.EmulationThread(), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1) << "the task was destroyed";
}

TEST_F(FrameDriverTest, AFrameRunnerTakesTheFramesPlaceUntilItIsCleared) {
  session.DropFrameBoundaryTasks();
  static int runs = 0;
  runs = 0;
  session.Running = true;
  session.BeginEmulation();
  // Put in place by a task: the frame that posts it is still the driver's own.
  session.PostAtFrameBoundary([this] {
    session.SetFrameRunner([] {
      ++runs;
      return true;
    });
  });
  FakeNow = 16;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(runs, 0);
  FakeNow = 32;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Count('S'), 128) << "the runner's frame, not RunFrame's";
  // Cleared by a task, RunFrame is back from the next frame.
  session.PostAtFrameBoundary([this] { session.SetFrameRunner(nullptr); });
  FakeNow = 48;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(runs, 2);
  FakeNow = 64;
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Count('S'), 256);
}

// ---- Play: pause, frame advance, fast-forward, rewind ----

class PlayTest : public FrameDriverTest {
 protected:
  void SetUp() override {
    FrameDriverTest::SetUp();
    session.Running = true;
    session.BeginEmulation();
  }
  // Steps the driver until the fake clock has passed until; returns the frames run and
  // the presentations made.
  std::pair<int, int> StepUntil(int64_t until) {
    // Time passes a tick a turn of the wait, with no sleeps: every tick is a pacing point.
    const FrameClock clock = session.Clock;
    session.Clock.Spin = [] { ++FakeNow; };
    session.Clock.SleepUntil = nullptr;
    Events.clear();
    while (FakeNow <= until) EXPECT_TRUE(session.FrameDriverStep());
    session.Clock = clock;
    int frames = 0;
    for (const Event& e : Events) frames += e.kind == 'S' && e.index == 0;
    return {frames, Count('P')};
  }
};

TEST_F(PlayTest, APausedMachineRunsNoFrameKeepsItsPictureAndResumesWithoutABurst) {
  EXPECT_EQ(StepUntil(160), std::make_pair(10, 10));
  session.Paused = true;
  static int tasks = 0;
  tasks = 0;
  session.PostAtFrameBoundary([] { ++tasks; });
  // A second of pause: no slice, no blanking, no presentation; posted work still runs.
  EXPECT_EQ(StepUntil(1160), std::make_pair(0, 0));
  EXPECT_EQ(Count('B'), 0);
  EXPECT_EQ(tasks, 1);
  EXPECT_EQ(session.SpeedSliceCount.load(), 10u * 128) << "the paused second counts no slice";
  EXPECT_TRUE(session.PlaySilencesTone());
  // Resumed: one frame a sixtieth of a second from the next pacing point, none caught up.
  session.Paused = false;
  EXPECT_FALSE(session.PlaySilencesTone());
  EXPECT_EQ(StepUntil(1160 + 160), std::make_pair(10, 10));
}

TEST_F(PlayTest, FrameAdvanceRunsAndPresentsExactlyOneFrameAPacingPoint) {
  session.Paused = true;
  StepUntil(100);
  session.FrameAdvances = 2;
  EXPECT_EQ(StepUntil(100 + 16), std::make_pair(1, 1));
  EXPECT_EQ(session.FrameAdvances.load(), 1u);
  EXPECT_EQ(StepUntil(100 + 32), std::make_pair(1, 1));
  EXPECT_EQ(StepUntil(400), std::make_pair(0, 0));
  EXPECT_EQ(session.FrameAdvances.load(), 0u);
}

TEST_F(PlayTest, FastForwardRunsFramesAtItsCapAndPresentsAtMostSixtyASecond) {
  struct Case {
    int32_t limit;
    int minFrames, maxFrames;  // in a second of the fake clock
  };
  // The fake clock's interval is 16 ticks: 4 times is 4 ticks, unlimited is no wait at
  // all (each step that runs a frame costs no time, so the count is held by the waits
  // that the presentations' clock readings bring).
  const Case cases[] = {{1, 62, 63}, {4, 249, 251}, {8, 499, 501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    session.FastForwardLimit = c.limit;
    session.FastForward = true;
    const int64_t from = FakeNow;
    auto [frames, presents] = StepUntil(from + 1000);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_LE(presents, 63);
    EXPECT_GE(presents, 55);
    EXPECT_TRUE(session.PlaySilencesTone());
  }
  // Unlimited: frames follow each other with no wait at all.
  session.FastForwardLimit = 0;
  EXPECT_EQ(session.DueInterval(), 0);
  session.FastForward = false;
  EXPECT_EQ(session.DueInterval(), session.FrameInterval);
}

// The pacing wait sleeps toward the fast-forward's own due time, not a whole sixtieth.
TEST_F(PlayTest, TheWaitOfAFastForwardSleepsOnlyUntilItsFrameIsDue) {
  session.FastForwardLimit = 4;
  session.FastForward = true;
  SleepsUntil.clear();
  FakeNow = 100;
  ASSERT_TRUE(session.FrameDriverStep());  // due at once: LastFrameTime was 0
  EXPECT_EQ(session.LastFrameTime, 100);
  ASSERT_TRUE(session.FrameDriverStep());  // not yet due: the wait
  ASSERT_FALSE(SleepsUntil.empty());
  EXPECT_EQ(SleepsUntil.back(), 100 + session.FrameInterval / 4 - PacingSpinMicroseconds * 1000 / 1'000'000);
  session.FastForward = false;
  FakeNow = 120;
  ASSERT_TRUE(session.FrameDriverStep());
  ASSERT_TRUE(session.FrameDriverStep());
  EXPECT_EQ(SleepsUntil.back(), 120 + session.FrameInterval - PacingSpinMicroseconds * 1000 / 1'000'000);
}

TEST_F(PlayTest, RewindingStepsBackAFrameAPacingPointInsteadOfRunningOne) {
  session.SetRewindSeconds(1);
  // Frames that each leave a mark in RAM: the frame's number.
  static uint8_t frame = 0;
  frame = 0;
  session.Steps.EndOfFrame = [](Machine& m) { m.EmuMemory[0x1234] = ++frame; };
  StepUntil(16 * 20);
  ASSERT_EQ(m.EmuMemory[0x1234], 20);
  session.Rewinding = true;
  for (int back = 1; back <= 5; ++back) {
    EXPECT_EQ(StepUntil(16 * (20 + back)), std::make_pair(0, 1)) << "a step back, shown";
    EXPECT_EQ(m.EmuMemory[0x1234], 20 - back);
  }
  EXPECT_TRUE(session.PlaySilencesTone());
  // Let go: the machine runs on from the frame shown.
  session.Rewinding = false;
  StepUntil(16 * 26);
  EXPECT_EQ(m.EmuMemory[0x1234], 21) << "the frame counter of the steps themselves runs on";
}

}  // namespace

// ---- A pumped session: the page's frame callback ----

namespace {

// A pump at each reading, the counts of what each did.
struct Pumped {
  int frames, sound, rewound, ends, presents, blanks;
};

class PumpTest : public FrameDriverTest {
 protected:
  Pumped PumpAt(int64_t now) {
    Events.clear();
    const PlaySession::PumpResult r = session.PumpFrames(now);
    return {r.frames, r.soundFrames, r.rewound, Count('E'), Count('P'), Count('B')};
  }
};

TEST_F(PumpTest, PacesAtFullSpeedAndDropsABacklogPastFourFrames) {
  session.Running.store(true);
  // 1,000 ticks a second: a frame every 16.
  struct Step {
    int64_t at;
    int frames;
  };
  const Step steps[] = {
      {100, 1},    // the first pump owes one frame
      {116, 1},    {124, 0}, {132, 1},  // 8 ticks carried over
      {180, 3},    // three frames' worth
      {5000, 4},   // far behind: four, and the rest forgotten
      {5016, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    const Pumped p = PumpAt(s.at);
    EXPECT_EQ(p.frames, s.frames);
    EXPECT_EQ(p.ends, s.frames);
    EXPECT_EQ(p.presents, s.frames);
    EXPECT_EQ(p.sound, s.frames);
  }
}

TEST_F(PumpTest, APauseRunsNothingAndPacingStartsAfreshAfterIt) {
  session.Running.store(true);
  EXPECT_EQ(PumpAt(100).frames, 1);
  session.Paused.store(true);
  EXPECT_EQ(PumpAt(500).frames, 0);
  EXPECT_EQ(PumpAt(900).ends, 0);
  const PlaySession::PumpResult advanced = session.AdvanceFrameNow();
  EXPECT_EQ(advanced.frames, 1);
  EXPECT_EQ(advanced.soundFrames, 1);
  EXPECT_EQ(Count('E'), 1);
  session.Paused.store(false);
  EXPECT_EQ(session.AdvanceFrameNow().frames, 0);  // only while paused
  // Not the 500 ticks of the pause: one frame, as at the start.
  EXPECT_EQ(PumpAt(1000).frames, 1);
  EXPECT_EQ(PumpAt(1016).frames, 1);
}

TEST_F(PumpTest, FastForwardRunsItsLimitsMultipleSilentlyAndPresentsAtMostOnceAFrame) {
  session.Running.store(true);
  EXPECT_EQ(PumpAt(100).frames, 1);
  session.FastForwardLimit.store(3);
  session.FastForward.store(true);
  Pumped p = PumpAt(116);
  EXPECT_EQ(p.frames, 3);
  EXPECT_EQ(p.ends, 3);
  EXPECT_EQ(p.sound, 0);
  EXPECT_EQ(p.presents, 1);
  p = PumpAt(132);
  EXPECT_EQ(p.frames, 3);
  EXPECT_EQ(p.presents, 1);
  EXPECT_EQ(PumpAt(9000).frames, 12);  // behind: four frames' worth at three times
  // The end of the fast-forward paces afresh: one frame, not the owed time.
  session.FastForward.store(false);
  EXPECT_EQ(PumpAt(9100).frames, 1);
  EXPECT_EQ(PumpAt(9116).sound, 1);
}

TEST_F(PumpTest, AnUnlimitedFastForwardRunsForItsTimeAndNoLonger) {
  session.Running.store(true);
  session.FastForwardLimit.store(0);
  session.FastForward.store(true);
  // Each frame takes a tick of the clock (its last slice moves it): a pump runs frames
  // for 12 ticks, in fours, and presents the first only (the rest start less than a
  // sixtieth of a second after it).
  ExtraSliceAction = [](Machine& m) {
    if (m.SliceIndex == SlicesPerFrame - 1) ++FakeNow;
  };
  FakeNow = 100;
  Pumped p = PumpAt(100);
  EXPECT_EQ(p.frames, 12);
  EXPECT_EQ(p.ends, 12);
  EXPECT_EQ(p.sound, 0);
  EXPECT_EQ(p.presents, 1);
  // Slow frames: a frame takes 100 ticks, and one pump still runs a whole four.
  ExtraSliceAction = [](Machine& m) {
    if (m.SliceIndex == SlicesPerFrame - 1) FakeNow += 100;
  };
  p = PumpAt(FakeNow);
  EXPECT_EQ(p.frames, PlaySession::MaxFramesPerPump);
  // The first of them starts 12 ticks after the last presentation, the others 100 apart.
  EXPECT_EQ(p.presents, PlaySession::MaxFramesPerPump - 1);
}

TEST_F(PumpTest, RewindingStepsBackAFrameForEachFrameOwedAndStopsAtTheOldest) {
  session.SetRewindSeconds(1);
  session.Running.store(true);
  for (int64_t t = 100; t < 100 + 6 * 16; t += 16) ASSERT_EQ(PumpAt(t).frames, 1);
  session.Rewinding.store(true);
  Pumped p = PumpAt(100 + 6 * 16 + 32);
  EXPECT_EQ(p.rewound, 3);
  EXPECT_EQ(p.frames, 0);
  EXPECT_EQ(p.ends, 0);
  p = PumpAt(100 + 6 * 16 + 32 + 64);
  EXPECT_EQ(p.rewound, 2);  // six frames recorded: five steps back to the oldest
  EXPECT_EQ(PumpAt(100 + 6 * 16 + 32 + 128).rewound, 0);
}

TEST_F(PumpTest, WithNoCartridgeAnOwedFrameIsAnIdlePass) {
  Pumped p = PumpAt(100);
  EXPECT_EQ(p.frames, 0);
  EXPECT_EQ(p.blanks, 1);
  EXPECT_EQ(p.presents, 1);
  EXPECT_TRUE(Sleeps.empty() || Sleeps.back() == 100);
  p = PumpAt(100);
  EXPECT_EQ(p.blanks, 0);
}

}  // namespace
