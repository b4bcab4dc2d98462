// The frame driver: slices, lines, timers, pacing and the idle loop, driven directly with
// a fake clock and recording steps; one run of the real thread at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "machine/frame_driver.h"
#include "machine/rewind.h"
#include "bus/memory.h"
#include "sound/tone.h"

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
// A slice action a test may add (runs after the recording).
void (*ExtraSliceAction)() = nullptr;
void (*ExtraPresentAction)() = nullptr;

// Whether another thread could take SliceLock during the slice 0 and the presentation.
bool LockFreeDuringSlice = true;
bool LockFreeDuringPresent = false;
bool SliceLockIsFree() {
  bool free = false;
  std::thread probe([&] {
    if (SliceLock.try_lock()) {
      free = true;
      SliceLock.unlock();
    }
  });
  probe.join();
  return free;
}

void RecordSlice() {
  Events.push_back({'S', SliceIndex});
  StatusAtSlice.push_back(EmuMemory[RegDisplayStatus]);
  BudgetAtSlice.push_back(Cpu.BudgetReload == SliceBudget ? Cpu.BudgetCounter : -1000);
  if (SliceIndex == 0) LockFreeDuringSlice = SliceLockIsFree();
  EmuMemory[RegDisplayStatus] = CpuStatusWrite(SliceIndex);
  Cpu.BudgetCounter = -7;  // an overrun that the next slice must not inherit
  if (ExtraSliceAction) ExtraSliceAction();
}
void RecordRender(int line) { Events.push_back({'R', line}); }
void RecordStore(int line) { Events.push_back({'W', line}); }
void RecordEndOfFrame() { Events.push_back({'E', 0}); }
void RecordPresent() {
  Events.push_back({'P', 0});
  LockFreeDuringPresent = SliceLockIsFree();
  if (ExtraPresentAction) ExtraPresentAction();
}
void RecordBlank() { Events.push_back({'B', 0}); }

const FrameSteps RecordingSteps{RecordSlice, RecordRender, RecordStore, RecordEndOfFrame, RecordPresent, RecordBlank};

int Count(char kind) {
  int n = 0;
  for (const Event& e : Events) n += e.kind == kind;
  return n;
}

class FrameDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSteps_ = ActiveFrameSteps;
    savedClock_ = ActiveFrameClock;
    ActiveFrameSteps = RecordingSteps;
    ActiveFrameClock = FrameClock{FakeClockNow, FakeTicksPerSecond, FakeSpin, FakeSleep, FakeSleepUntil};
    FakeNow = 0;
    SpinCount = 0;
    Sleeps.clear();
    SleepsUntil.clear();
    Events.clear();
    StatusAtSlice.clear();
    BudgetAtSlice.clear();
    ExtraSliceAction = nullptr;
    ExtraPresentAction = nullptr;
    std::memset(EmuMemory, 0, sizeof EmuMemory);
    Cpu = CpuState{};
    TimerSliceCount = 0;
    SpeedSliceCount = 0;
    Running = false;
    QuitRequested = false;
    InitFrameDriver();
  }
  void TearDown() override {
    ActiveFrameSteps = savedSteps_;
    ActiveFrameClock = savedClock_;
    Running = false;
    QuitRequested = false;
  }
  static uint32_t Timer24() {
    return EmuMemory[RegTimer24Low] | EmuMemory[RegTimer24Mid] << 8 | EmuMemory[RegTimer24High] << 16;
  }
  static void SetTimer24(uint32_t v) {
    EmuMemory[RegTimer24Low] = v & 0xFF;
    EmuMemory[RegTimer24Mid] = (v >> 8) & 0xFF;
    EmuMemory[RegTimer24High] = (v >> 16) & 0xFF;
  }

  FrameSteps savedSteps_{};
  FrameClock savedClock_{};
};

TEST_F(FrameDriverTest, DisplayStatusBitFollowsTheHalfOfTheFrameWhateverTheCpuWrote) {
  EmuMemory[RegDisplayStatus] = 0xFF;
  RunFrame();
  RunFrame();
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
  RunFrame();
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
  EXPECT_EQ(SpeedSliceCount.load(), 128u);
  // The lock is held across a slice and released before the presentation.
  EXPECT_FALSE(LockFreeDuringSlice);
  EXPECT_TRUE(LockFreeDuringPresent);
}

TEST_F(FrameDriverTest, EightBitTimerAdvances128AFrameAndWraps) {
  EmuMemory[RegTimer8Control] = 0x01;
  EmuMemory[RegTimer8] = 0x00;
  RunFrame();
  EXPECT_EQ(EmuMemory[RegTimer8], 0x80);
  RunFrame();
  EXPECT_EQ(EmuMemory[RegTimer8], 0x00);
  EmuMemory[RegTimer8Control] = 0x00;  // disabled: stands still
  EmuMemory[RegTimer8] = 0x33;
  RunFrame();
  EXPECT_EQ(EmuMemory[RegTimer8], 0x33);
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
    EmuMemory[RegTimer24Control] = c.control;
    SetTimer24(c.start);
    TimerSliceCount = c.sliceCount;
    EmuMemory[RegTimer24High + 1] = 0xA5;  // the byte above the timer takes no carry
    for (int f = 0; f < c.frames; ++f) RunFrame();
    EXPECT_EQ(Timer24(), c.expected);
    EXPECT_EQ(TimerSliceCount, c.expectedSliceCount);
    EXPECT_EQ(EmuMemory[RegTimer24High + 1], 0xA5);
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
  EXPECT_EQ(FrameInterval, 16);  // from the fake clock
  EXPECT_EQ(LastFrameTime, 0);
}

TEST_F(FrameDriverTest, ALateFrameDoesNotMakeTheNextOneEarly) {
  LastFrameTime = 0;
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
    EXPECT_EQ(FrameDue(), s.due) << "at " << s.now;
    EXPECT_EQ(LastFrameTime, s.last) << "at " << s.now;
  }
}

TEST_F(FrameDriverTest, TheWaitSleepsUntilShortlyBeforeTheFrameThenSpins) {
  // 10,000 ticks a second: a frame every 166 ticks, the spin the last few of the wait.
  ActiveFrameClock.TicksPerSecond = [] { return int64_t{10000}; };
  InitFrameDriver();
  const int64_t spin = PacingSpinMicroseconds * 10000 / 1000000;
  ASSERT_GT(spin, 0);
  Running = true;
  BeginEmulation();
  FakeNow = 166;
  ASSERT_TRUE(FrameDriverStep());  // the frame at 166; the next is due at 332
  ASSERT_EQ(Count('S'), 128);
  Events.clear();
  const int64_t wake = 332 - spin;
  struct Turn {
    int64_t now;
    std::vector<int64_t> sleepsUntil;  // all the sleeps so far
    int spins;
    bool frame;
  };
  const Turn turns[] = {
      {170, {wake}, 1, false},       // sleeps to shortly before the frame, then one turn of the spin
      {wake + 1, {wake}, 2, false},  // inside the last stretch: spins only
      {332, {wake}, 2, true},        // due: the frame starts at once, on the reading of 332
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.now);
    FakeNow = t.now;
    ASSERT_TRUE(FrameDriverStep());
    EXPECT_EQ(SleepsUntil, t.sleepsUntil);
    EXPECT_EQ(SpinCount, t.spins);
    EXPECT_EQ(Count('S'), t.frame ? 128 : 0);
  }
  EXPECT_EQ(LastFrameTime, 332);

  // A clock that cannot sleep to a reading spins the whole wait.
  ActiveFrameClock.SleepUntil = nullptr;
  FakeNow = 333;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(SleepsUntil.size(), 1u);
  EXPECT_EQ(SpinCount, 3);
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
      {"a load", [] { Running = true; }, IdleOutcome::Resume, false},
      {"the close", [] { QuitRequested = true; }, IdleOutcome::Quit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static void (*during)() = nullptr;
    during = c.duringSleep;
    ActiveFrameClock.Sleep = [](int ms) {
      FakeSleep(ms);
      during();
    };
    Running = false;
    QuitRequested = false;
    Events.clear();
    Sleeps.clear();
    SpeedSliceCount = 1234;
    TonePreset = 0x123;
    EXPECT_EQ(IdlePass(), c.outcome);
    EXPECT_EQ(Sleeps, std::vector<int>{100});
    EXPECT_EQ(SpeedSliceCount.load(), 0u);
    EXPECT_EQ(TonePreset.load(), TonePresetSilent);
    std::vector<Event> expected{{'B', 0}};
    if (c.presents) expected.push_back({'P', 0});
    EXPECT_EQ(Events, expected);
  }
}

TEST_F(FrameDriverTest, StopTakesEffectAtTheNextPacingPointAfterTheFramePresents) {
  Running = true;
  BeginEmulation();
  FakeNow = 16;
  // "Stop Emulation" arrives in the middle of the frame.
  ExtraSliceAction = [] {
    if (SliceIndex == 5) Running = false;
  };
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(Count('P'), 1);
  ExtraSliceAction = nullptr;

  // Not yet due: the thread spins without running anything.
  Events.clear();
  FakeNow = 31;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(SpinCount, 1);
  EXPECT_TRUE(Events.empty());

  // Due: an idle pass instead of a frame, then more of them while stopped.
  FakeNow = 32;
  ASSERT_TRUE(FrameDriverStep());
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(Count('S'), 0);
  EXPECT_EQ(Events, (std::vector<Event>{{'B', 0}, {'P', 0}, {'B', 0}, {'P', 0}}));
  EXPECT_EQ(Sleeps, (std::vector<int>{100, 100}));
}

TEST_F(FrameDriverTest, ALoadDuringIdleRunsAFrameAtOnceAndTheCloseEndsTheLoop) {
  BeginEmulation();
  FakeNow = 16;
  ASSERT_TRUE(FrameDriverStep());  // idle pass
  Running = true;
  Events.clear();
  ASSERT_TRUE(FrameDriverStep());  // the pass that finds Running: blanks, does not present
  EXPECT_EQ(Events, (std::vector<Event>{{'B', 0}}));
  Events.clear();
  ASSERT_TRUE(FrameDriverStep());  // LastFrameTime is 200 ms old: the frame is due
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(SpinCount, 0);

  // The close, while the thread waits for the next frame.
  QuitRequested = true;
  EXPECT_FALSE(FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
}

TEST_F(FrameDriverTest, EachLineIsRenderedFromTheMachineAsItStandsAfterItsSlice) {
  // The real renderer and shading: a bitmap of dark dots that the "cartridge" switches
  // off during slice 31, so lines 0..30 are dark and lines 31..63 blank.
  ActiveFrameSteps = DefaultFrameSteps();
  ActiveFrameSteps.RunSlice = [] {
    if (SliceIndex == 31) EmuMemory[RegDisplayEnable] = 0x00;
  };
  ActiveFrameSteps.Present = [] {};
  ASSERT_TRUE(CreateFrameBuffer(FrameWidth, FrameHeight));
  ZoomDivisor = 2;
  GreyEmulation = 0;
  LcdContrast = 31;
  std::memset(EmuMemory + RamStart, 0xFF, 0x300);
  EmuMemory[RegDisplayMode] = 0x08;
  EmuMemory[RegDisplayEnable] = 0x01;
  RunFrame();
  for (int line = 0; line < LcdHeight; ++line) {
    uint8_t dot = line < 31 ? 0x00 : 0xFF;
    uint32_t colour = line < 31 ? 0x4C5744u : LcdLightColour;
    for (int x = 0; x < LcdWidth; ++x) {
      ASSERT_EQ(LcdPixels[line * LcdWidth + x], dot) << x << "," << line;
      ASSERT_EQ(FrameBuffer[(NormalLcdTop + line) * FrameStride + NormalLcdLeft + x], colour) << x << "," << line;
    }
  }
  FreeFrameBuffer();
}

// The real thread on the real clock: it paces, stops on the close, and races with nothing.
TEST_F(FrameDriverTest, TheThreadPacesAt60AndEndsOnTheClose) {
  ActiveFrameClock = SteadyFrameClock();
  InitFrameDriver();
  static std::atomic<int> presents{0};
  presents = 0;
  ActiveFrameSteps = FrameSteps{[] {}, [](int) {}, [](int) {}, [] {}, [] { ++presents; }, [] {}};
  Running = true;
  auto start = std::chrono::steady_clock::now();
  std::thread thread = StartEmulationThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  Running = false;  // the close: Running first, then QuitRequested
  QuitRequested = true;
  thread.join();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Frames are never early, so at most one per sixtieth of a second (plus the first).
  EXPECT_LE(presents.load(), static_cast<int>(elapsed * 60) + 1);
  EXPECT_GE(presents.load(), 1);
}

// Between frames the real thread sleeps: pacing 60 empty frames a second costs a small
// part of one core, not the whole core that a spin to the due time burns.
TEST_F(FrameDriverTest, TheRealThreadSleepsBetweenFrames) {
  ActiveFrameClock = SteadyFrameClock();
  InitFrameDriver();
  static std::atomic<int> presents{0};
  presents = 0;
  ActiveFrameSteps = FrameSteps{[] {}, [](int) {}, [](int) {}, [] {}, [] { ++presents; }, [] {}};
  Running = true;
  const std::clock_t cpuBefore = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::thread thread = StartEmulationThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Running = false;
  QuitRequested = true;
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
  DropFrameBoundaryTasks();
  static std::vector<std::string> order;
  order.clear();
  // Posted from the middle of a frame, as the user-interface thread may.
  ExtraSliceAction = [] {
    if (SliceIndex == 40) {
      PostAtFrameBoundary([] {
        order.push_back("first after " + std::to_string(Count('P')) + " presents, slice lock " +
                        (SliceLockIsFree() ? "free" : "held"));
      });
      PostAtFrameBoundary([] { order.push_back("second"); });
    }
  };
  Running = true;
  BeginEmulation();
  FakeNow = 16;
  ASSERT_TRUE(FrameDriverStep());
  ExtraSliceAction = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"first after 1 presents, slice lock free", "second"}));
  FakeNow = 32;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(order.size(), 2u) << "each task runs once";

  // Stopped: an idle pass runs them after its sleep, before it blanks.
  Running = false;
  FakeNow = 48;
  ActiveFrameClock.Sleep = [](int ms) {
    FakeSleep(ms);
    order.push_back("slept");
  };
  PostAtFrameBoundary([] { order.push_back("idle task, " + std::to_string(Count('B')) + " blanks"); });
  Events.clear();
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(order, (std::vector<std::string>{"first after 1 presents, slice lock free", "second", "slept",
                                             "idle task, 0 blanks"}));
}

TEST_F(FrameDriverTest, TasksStillWaitingWhenTheThreadEndsAreDroppedUnrun) {
  DropFrameBoundaryTasks();
  auto token = std::make_shared<int>(0);
  bool ran = false;
  PostAtFrameBoundary([token, &ran] { ran = true; });
  EXPECT_EQ(token.use_count(), 2);
  QuitRequested = true;
  EXPECT_EQ(EmulationThread(), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1) << "the task was destroyed";
}

TEST_F(FrameDriverTest, AFrameRunnerTakesTheFramesPlaceUntilItIsCleared) {
  DropFrameBoundaryTasks();
  static int runs = 0;
  runs = 0;
  Running = true;
  BeginEmulation();
  // Put in place by a task: the frame that posts it is still the driver's own.
  PostAtFrameBoundary([] {
    SetFrameRunner([] {
      ++runs;
      return true;
    });
  });
  FakeNow = 16;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(Count('S'), 128);
  EXPECT_EQ(runs, 0);
  FakeNow = 32;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Count('S'), 128) << "the runner's frame, not RunFrame's";
  // Cleared by a task, RunFrame is back from the next frame.
  PostAtFrameBoundary([] { SetFrameRunner(nullptr); });
  FakeNow = 48;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(runs, 2);
  FakeNow = 64;
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Count('S'), 256);
}

// ---- Play: pause, frame advance, fast-forward, rewind ----

class PlayTest : public FrameDriverTest {
 protected:
  void SetUp() override {
    FrameDriverTest::SetUp();
    Paused = false;
    FrameAdvances = 0;
    FastForward = false;
    Rewinding = false;
    FastForwardLimit = 0;
    Running = true;
    BeginEmulation();
  }
  void TearDown() override {
    Paused = false;
    FrameAdvances = 0;
    FastForward = false;
    Rewinding = false;
    FastForwardLimit = 0;
    SetRewindSeconds(0);
    FrameDriverTest::TearDown();
  }
  // Steps the driver until the fake clock has passed until; returns the frames run and
  // the presentations made.
  std::pair<int, int> StepUntil(int64_t until) {
    // Time passes a tick a turn of the wait, with no sleeps: every tick is a pacing point.
    const FrameClock clock = ActiveFrameClock;
    ActiveFrameClock.Spin = [] { ++FakeNow; };
    ActiveFrameClock.SleepUntil = nullptr;
    Events.clear();
    while (FakeNow <= until) EXPECT_TRUE(FrameDriverStep());
    ActiveFrameClock = clock;
    int frames = 0;
    for (const Event& e : Events) frames += e.kind == 'S' && e.index == 0;
    return {frames, Count('P')};
  }
};

TEST_F(PlayTest, APausedMachineRunsNoFrameKeepsItsPictureAndResumesWithoutABurst) {
  EXPECT_EQ(StepUntil(160), std::make_pair(10, 10));
  Paused = true;
  static int tasks = 0;
  tasks = 0;
  PostAtFrameBoundary([] { ++tasks; });
  // A second of pause: no slice, no blanking, no presentation; posted work still runs.
  EXPECT_EQ(StepUntil(1160), std::make_pair(0, 0));
  EXPECT_EQ(Count('B'), 0);
  EXPECT_EQ(tasks, 1);
  EXPECT_EQ(SpeedSliceCount.load(), 10u * 128) << "the paused second counts no slice";
  EXPECT_TRUE(PlaySilencesTone());
  // Resumed: one frame a sixtieth of a second from the next pacing point, none caught up.
  Paused = false;
  EXPECT_FALSE(PlaySilencesTone());
  EXPECT_EQ(StepUntil(1160 + 160), std::make_pair(10, 10));
}

TEST_F(PlayTest, FrameAdvanceRunsAndPresentsExactlyOneFrameAPacingPoint) {
  Paused = true;
  StepUntil(100);
  FrameAdvances = 2;
  EXPECT_EQ(StepUntil(100 + 16), std::make_pair(1, 1));
  EXPECT_EQ(FrameAdvances.load(), 1u);
  EXPECT_EQ(StepUntil(100 + 32), std::make_pair(1, 1));
  EXPECT_EQ(StepUntil(400), std::make_pair(0, 0));
  EXPECT_EQ(FrameAdvances.load(), 0u);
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
    FastForwardLimit = c.limit;
    FastForward = true;
    const int64_t from = FakeNow;
    auto [frames, presents] = StepUntil(from + 1000);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_LE(presents, 63);
    EXPECT_GE(presents, 55);
    EXPECT_TRUE(PlaySilencesTone());
  }
  // Unlimited: frames follow each other with no wait at all.
  FastForwardLimit = 0;
  EXPECT_EQ(DueInterval(), 0);
  FastForward = false;
  EXPECT_EQ(DueInterval(), FrameInterval);
}

// The pacing wait sleeps toward the fast-forward's own due time, not a whole sixtieth.
TEST_F(PlayTest, TheWaitOfAFastForwardSleepsOnlyUntilItsFrameIsDue) {
  FastForwardLimit = 4;
  FastForward = true;
  SleepsUntil.clear();
  FakeNow = 100;
  ASSERT_TRUE(FrameDriverStep());  // due at once: LastFrameTime was 0
  EXPECT_EQ(LastFrameTime, 100);
  ASSERT_TRUE(FrameDriverStep());  // not yet due: the wait
  ASSERT_FALSE(SleepsUntil.empty());
  EXPECT_EQ(SleepsUntil.back(), 100 + FrameInterval / 4 - PacingSpinMicroseconds * 1000 / 1'000'000);
  FastForward = false;
  FakeNow = 120;
  ASSERT_TRUE(FrameDriverStep());
  ASSERT_TRUE(FrameDriverStep());
  EXPECT_EQ(SleepsUntil.back(), 120 + FrameInterval - PacingSpinMicroseconds * 1000 / 1'000'000);
}

TEST_F(PlayTest, RewindingStepsBackAFrameAPacingPointInsteadOfRunningOne) {
  SetRewindSeconds(1);
  // Frames that each leave a mark in RAM: the frame's number.
  static uint8_t frame = 0;
  frame = 0;
  ActiveFrameSteps.EndOfFrame = [] { EmuMemory[0x1234] = ++frame; };
  StepUntil(16 * 20);
  ASSERT_EQ(EmuMemory[0x1234], 20);
  Rewinding = true;
  for (int back = 1; back <= 5; ++back) {
    EXPECT_EQ(StepUntil(16 * (20 + back)), std::make_pair(0, 1)) << "a step back, shown";
    EXPECT_EQ(EmuMemory[0x1234], 20 - back);
  }
  EXPECT_TRUE(PlaySilencesTone());
  // Let go: the machine runs on from the frame shown.
  Rewinding = false;
  StepUntil(16 * 26);
  EXPECT_EQ(EmuMemory[0x1234], 21) << "the frame counter of the steps themselves runs on";
}

}  // namespace
