// The frame driver: pacing at 60 frames a second, the 128 slices of a frame with their
// LCD lines and timers, and the idle loop while no cartridge runs.
#include "machine/frame_driver.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "bus/memory.h"
#include "machine/outputs.h"
#include "machine/rewind.h"

std::atomic<bool> Running{false};
std::atomic<bool> QuitRequested{false};
std::mutex SliceLock;
std::atomic<uint32_t> SpeedSliceCount{0};
std::atomic<int32_t> FastForwardLimit{0};
std::atomic<bool> Paused{false};
std::atomic<uint32_t> FrameAdvances{0};
std::atomic<bool> FastForward{false};
std::atomic<bool> Rewinding{false};
uint32_t TimerSliceCount = 0;

int64_t FrameInterval = 0;
int64_t LastFrameTime = 0;
int32_t SliceIndex = 0;

namespace {

int64_t SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

int64_t SteadyTicksPerSecond() {
  using Period = std::chrono::steady_clock::period;
  return static_cast<int64_t>(Period::den / Period::num);
}

// The last stretch of the wait yields so that the other threads keep running on a machine
// with two cores.
void SpinYield() { std::this_thread::yield(); }

void SleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void SleepUntilSteady(int64_t reading) {
  using Clock = std::chrono::steady_clock;
  std::this_thread::sleep_until(Clock::time_point(Clock::duration(reading)));
}

// PacingSpinMicroseconds in counter ticks. Written by InitFrameDriver; emulation thread.
int64_t PacingSpinTicks = 0;

void RunCpuSlice() { RunCpu(Cpu); }
void RenderIntoLcdPixels(int line) { RenderLcdLine(LcdPixels, line); }
void NoEndOfFrameStep() {}

// The timers' registers, in the I/O block.
constexpr uint32_t Timer24Enable = 0x01;
constexpr uint32_t Timer8Enable = 0x01;
constexpr uint32_t Timer24SlicesPerStep = 256;

// Set while the thread is in the idle loop rather than at the pacing point. Emulation thread.
bool InIdleLoop = false;

// When the last frame was presented, so that a fast-forward presents at most once a
// sixtieth of a second. Emulation thread.
int64_t LastPresentTime = 0;

// The posted tasks, under their own lock; TasksWaiting says that there are some, so that
// a frame boundary with none costs one load.
std::mutex TaskLock;
std::vector<FrameBoundaryTask> Tasks;
std::atomic<bool> TasksWaiting{false};

// The frame in RunFrame's place, if any. Emulation thread.
FrameRunner ActiveFrameRunner;

// The timers after each slice: the 8-bit one every slice, the 24-bit one every 256th.
void CountTimers() {
  ++TimerSliceCount;
  if (EmuMemory[RegTimer8Control] & Timer8Enable) ++EmuMemory[RegTimer8];
  if (TimerSliceCount >= Timer24SlicesPerStep) {
    TimerSliceCount = 0;
    if (EmuMemory[RegTimer24Control] & Timer24Enable) {
      // Little-endian, each byte carrying into the next; the high byte wraps alone.
      if (++EmuMemory[RegTimer24Low] == 0 && ++EmuMemory[RegTimer24Mid] == 0) ++EmuMemory[RegTimer24High];
    }
  }
}

// Counts off one asked-for frame advance; false when none is waiting.
bool TakeFrameAdvance() {
  uint32_t waiting = FrameAdvances.load(std::memory_order_relaxed);
  while (waiting > 0 && !FrameAdvances.compare_exchange_weak(waiting, waiting - 1, std::memory_order_relaxed)) {
  }
  return waiting > 0;
}

// The frame at a pacing point while Running: a step back while rewinding, nothing while
// paused (unless a frame advance waits), otherwise a frame recorded into the rewind ring.
void PlayFrame() {
  if (Rewinding.load(std::memory_order_relaxed)) {
    RewindOneFrame();
    return;
  }
  if (Paused.load(std::memory_order_relaxed) && !TakeFrameAdvance()) return;
  const bool fast = FastForward.load(std::memory_order_relaxed) && !Paused.load(std::memory_order_relaxed);
  const bool present = !fast || LastFrameTime - LastPresentTime >= FrameInterval;
  if (present) LastPresentTime = LastFrameTime;
  // A debugger's runner presents as it goes; only a whole frame goes into the ring.
  bool whole = true;
  if (ActiveFrameRunner)
    whole = ActiveFrameRunner();
  else
    RunFrame(present);
  if (whole && RewindSeconds() > 0) RecordRewindFrame();
}

}  // namespace

FrameClock SteadyFrameClock() {
  return FrameClock{SteadyNow, SteadyTicksPerSecond, SpinYield, SleepFor, SleepUntilSteady};
}
FrameClock ActiveFrameClock{SteadyNow, SteadyTicksPerSecond, SpinYield, SleepFor, SleepUntilSteady};

FrameSteps DefaultFrameSteps() {
  return FrameSteps{RunCpuSlice, RenderIntoLcdPixels, StoreLcdLine, NoEndOfFrameStep, PresentFrame, BlankLcdArea};
}
FrameSteps ActiveFrameSteps{RunCpuSlice, RenderIntoLcdPixels, StoreLcdLine, NoEndOfFrameStep, PresentFrame, BlankLcdArea};

int64_t FrameIntervalFor(int64_t ticksPerSecond) {
  // Truncated toward zero, then kept to 32 bits and widened again with its sign.
  auto ticks = static_cast<int64_t>(static_cast<long double>(ticksPerSecond) * (1.0L / 60));
  return static_cast<int32_t>(ticks);
}

void InitFrameDriver() {
  const int64_t ticksPerSecond = ActiveFrameClock.TicksPerSecond();
  FrameInterval = FrameIntervalFor(ticksPerSecond);
  PacingSpinTicks = static_cast<int64_t>(static_cast<long double>(ticksPerSecond) *
                                         PacingSpinMicroseconds / 1'000'000);
  LastFrameTime = 0;
}

int64_t DueInterval() {
  if (!FastForward.load(std::memory_order_relaxed) || Rewinding.load(std::memory_order_relaxed) ||
      Paused.load(std::memory_order_relaxed))
    return FrameInterval;
  const int32_t limit = FastForwardLimit.load(std::memory_order_relaxed);
  return limit > 0 ? FrameInterval / limit : 0;
}

bool PlaySilencesTone() {
  return Paused.load(std::memory_order_relaxed) || FastForward.load(std::memory_order_relaxed) ||
         Rewinding.load(std::memory_order_relaxed);
}

bool FrameDue() {
  int64_t now = ActiveFrameClock.Now();
  if (now < LastFrameTime + DueInterval()) return false;
  LastFrameTime = now;
  return true;
}

void WaitForFrame() {
  const int64_t wakeAt = LastFrameTime + DueInterval() - PacingSpinTicks;
  if (ActiveFrameClock.SleepUntil != nullptr && ActiveFrameClock.Now() < wakeAt)
    ActiveFrameClock.SleepUntil(wakeAt);
  ActiveFrameClock.Spin();
}

void GiveSliceBudget() {
  Cpu.BudgetReload = SliceBudget;
  Cpu.BudgetCounter = SliceBudget;
}

namespace {

// The slice's steps, written once: RunFrame's loop inlines them, and a debugger's frame
// takes them through BeginSlice and EndSlice.
inline void BeginSliceSteps(int slice) {
  uint8_t& status = EmuMemory[RegDisplayStatus];
  status = slice < LinesPerFrame ? status & ~DisplayStatusLateHalf : status | DisplayStatusLateHalf;
  GiveSliceBudget();
}

inline void EndSliceSteps(int slice) {
  SpeedSliceCount.fetch_add(1, std::memory_order_relaxed);
  if (slice < LinesPerFrame) {
    ActiveFrameSteps.RenderLine(slice);
    ActiveFrameSteps.StoreLine(slice);
  }
  CountTimers();
}

}  // namespace

void BeginSlice(int slice) { BeginSliceSteps(slice); }

void EndSlice(int slice) { EndSliceSteps(slice); }

void RunFrame(bool present) {
  const FrameSteps steps = ActiveFrameSteps;
  for (SliceIndex = 0; SliceIndex < SlicesPerFrame; ++SliceIndex) {
    std::lock_guard<std::mutex> lock(SliceLock);
    BeginSliceSteps(SliceIndex);
    steps.RunSlice();
    EndSliceSteps(SliceIndex);
  }
  steps.EndOfFrame();
  if (present) steps.Present();
}

void PostAtFrameBoundary(FrameBoundaryTask task) {
  std::lock_guard<std::mutex> lock(TaskLock);
  Tasks.push_back(std::move(task));
  TasksWaiting.store(true, std::memory_order_release);
}

void RunFrameBoundaryTasks() {
  if (!TasksWaiting.load(std::memory_order_acquire)) return;
  std::vector<FrameBoundaryTask> due;
  {
    std::lock_guard<std::mutex> lock(TaskLock);
    due.swap(Tasks);
    TasksWaiting.store(false, std::memory_order_relaxed);
  }
  for (FrameBoundaryTask& task : due) task();
}

void SetFrameRunner(FrameRunner runner) { ActiveFrameRunner = std::move(runner); }

void DropFrameBoundaryTasks() {
  std::vector<FrameBoundaryTask> dropped;
  std::lock_guard<std::mutex> lock(TaskLock);
  dropped.swap(Tasks);
  TasksWaiting.store(false, std::memory_order_relaxed);
}

IdleOutcome IdlePass() {
  SpeedSliceCount.store(0, std::memory_order_relaxed);
  ActiveFrameClock.Sleep(100);
  RunFrameBoundaryTasks();
  ActiveFrameSteps.BlankLcd();
  TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  if (QuitRequested.load(std::memory_order_relaxed)) return IdleOutcome::Quit;
  // The pass began at least 100 ms after LastFrameTime, so the first frame is due at once.
  if (Running.load(std::memory_order_relaxed)) return IdleOutcome::Resume;
  ActiveFrameSteps.Present();
  if (QuitRequested.load(std::memory_order_relaxed)) return IdleOutcome::Quit;
  return IdleOutcome::Again;
}

bool FrameDriverStep() {
  if (!InIdleLoop) {
    if (QuitRequested.load(std::memory_order_relaxed)) return false;
    if (!FrameDue()) {
      WaitForFrame();
      return true;
    }
    if (Running.load(std::memory_order_relaxed)) {
      PlayFrame();
      RunFrameBoundaryTasks();
      return true;
    }
    InIdleLoop = true;
  }
  switch (IdlePass()) {
    case IdleOutcome::Quit:
      return false;
    case IdleOutcome::Resume:
      InIdleLoop = false;
      return true;
    case IdleOutcome::Again:
      return true;
  }
  return true;
}

void BeginEmulation() {
  TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  LastFrameTime = ActiveFrameClock.Now();
  LastPresentTime = LastFrameTime - FrameInterval;
  InIdleLoop = false;
}

int EmulationThread() {
  BeginEmulation();
  while (FrameDriverStep()) {
  }
  DropFrameBoundaryTasks();
  return 1;
}

std::thread StartEmulationThread() { return std::thread(EmulationThread); }
