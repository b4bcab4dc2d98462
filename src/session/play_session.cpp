// SPDX-License-Identifier: MIT
// The play session: pacing at 60 frames a second, the play features, the frame-boundary
// tasks, the rewind ring and the idle loop while no cartridge runs.
#include "session/play_session.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/prctl.h>
#endif

#include "machine/cartridge.h"
#include "machine/platform.h"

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

// Linux lets a thread's timed sleeps end up to its timer slack late (50 us by default) so
// that it can group wake-ups; the pacing thread's are its frames' starts, so it takes
// the least slack there is. Elsewhere nothing.
void ExactSleeps() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace

FrameClock SteadyFrameClock() {
  return FrameClock{SteadyNow, SteadyTicksPerSecond, SpinYield, SleepFor, SleepUntilSteady, ExactSleeps};
}

int64_t FrameIntervalFor(int64_t ticksPerSecond) {
  // Truncated toward zero, then kept to 32 bits and widened again with its sign.
  auto ticks = static_cast<int64_t>(static_cast<long double>(ticksPerSecond) * (1.0L / 60));
  return static_cast<int32_t>(ticks);
}

PlaySession::PlaySession() : machine_(std::make_unique<Machine>()), rewindColours_(new uint32_t[LcdDots]) {}

PlaySession::~PlaySession() = default;

bool PlaySession::LoadCartridge(const std::string& path) {
  // Read whole before the machine is touched, outside the lock: a path that is not a
  // regular file (a FIFO, a device, a directory) or a failed read changes nothing.
  std::string image;
  if (!ReadCartridgeImage(path, image)) {
    ShowMessage("Cant open file!", "Error");
    return false;
  }
  LoadImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  return true;
}

void PlaySession::LoadImage(const uint8_t* image, std::size_t size) {
  // Copied before the lock (and the old copy freed after it): the frame waits only for the load.
  std::vector<uint8_t> kept(image, image + std::min(size, CartridgeMaxBytes));
  std::lock_guard<std::mutex> lock(SliceLock);
  InsertImage(*machine_, image, size);
  image_.swap(kept);
  Running.store(true, std::memory_order_relaxed);
  // The ring's frames are the last cartridge's.
  ClearRewindLocked();
}

void PlaySession::ResetCommand() {
  std::lock_guard<std::mutex> lock(SliceLock);
  if (!Running.load(std::memory_order_relaxed)) return;
  ResetMachine(*machine_);
}

void PlaySession::StopCommand() { Running.store(false, std::memory_order_relaxed); }

bool PlaySession::PlaySilencesTone() const {
  return Paused.load(std::memory_order_relaxed) || FastForward.load(std::memory_order_relaxed) ||
         Rewinding.load(std::memory_order_relaxed);
}

FrameContext PlaySession::Frame() {
  return FrameContext{machine_.get(), &screen_, Steps, &SliceLock, &SpeedSliceCount};
}

void PlaySession::RunFrame(bool present) { ::RunFrame(Frame(), present); }

void PlaySession::InitFrameDriver() {
  const int64_t ticksPerSecond = Clock.TicksPerSecond();
  FrameInterval = FrameIntervalFor(ticksPerSecond);
  pacingSpinTicks_ = static_cast<int64_t>(static_cast<long double>(ticksPerSecond) * PacingSpinMicroseconds / 1'000'000);
  LastFrameTime = 0;
}

int64_t PlaySession::DueInterval() const {
  if (!FastForward.load(std::memory_order_relaxed) || Rewinding.load(std::memory_order_relaxed) ||
      Paused.load(std::memory_order_relaxed))
    return FrameInterval;
  const int32_t limit = FastForwardLimit.load(std::memory_order_relaxed);
  return limit > 0 ? FrameInterval / limit : 0;
}

bool PlaySession::FrameDue() {
  int64_t now = Clock.Now();
  if (now < LastFrameTime + DueInterval()) return false;
  LastFrameTime = now;
  return true;
}

void PlaySession::WaitForFrame() {
  const int64_t wakeAt = LastFrameTime + DueInterval() - pacingSpinTicks_;
  if (Clock.SleepUntil != nullptr && Clock.Now() < wakeAt) Clock.SleepUntil(wakeAt);
  Clock.Spin();
}

bool PlaySession::TakeFrameAdvance() {
  uint32_t waiting = FrameAdvances.load(std::memory_order_relaxed);
  while (waiting > 0 && !FrameAdvances.compare_exchange_weak(waiting, waiting - 1, std::memory_order_relaxed)) {
  }
  return waiting > 0;
}

void PlaySession::PlayFrame() {
  if (Rewinding.load(std::memory_order_relaxed)) {
    if (RewindOneFrame() && frameObserver_ != nullptr) frameObserver_->SteppedBack();
    return;
  }
  if (Paused.load(std::memory_order_relaxed) && !TakeFrameAdvance()) return;
  const bool fast = FastForward.load(std::memory_order_relaxed) && !Paused.load(std::memory_order_relaxed);
  const bool present = !fast || LastFrameTime - lastPresentTime_ >= FrameInterval;
  if (present) lastPresentTime_ = LastFrameTime;
  // A debugger's runner presents as it goes; only a whole frame goes into the ring.
  bool whole = true;
  if (frameObserver_ != nullptr) frameObserver_->BeforeFrame();
  if (frameRunner_)
    whole = frameRunner_();
  else
    RunFrame(present);
  if (whole && RewindSeconds() > 0) RecordRewindFrame();
}

int PlaySession::TakeDueFrames(int64_t now, int speed, int most) {
  if (pumpLast_ < 0) pumpLast_ = now - FrameInterval;
  pumpOwed_ += (now - pumpLast_) * speed;
  pumpLast_ = now;
  if (FrameInterval <= 0) return 0;
  const int64_t due = pumpOwed_ / FrameInterval;
  if (due > most) {
    pumpOwed_ = 0;
    return most;
  }
  pumpOwed_ -= due * FrameInterval;
  return static_cast<int>(due);
}

PlaySession::PumpResult PlaySession::PumpFrames(int64_t now) {
  PumpResult result;
  const bool paused = Paused.load(std::memory_order_relaxed);
  const bool rewinding = Rewinding.load(std::memory_order_relaxed);
  const bool fast = FastForward.load(std::memory_order_relaxed) && !rewinding && !paused;
  // Back to pacing from now, not from when the pause or the fast-forward began.
  if (paused || (pumpFast_ && !fast)) {
    pumpLast_ = -1;
    pumpOwed_ = 0;
  }
  pumpFast_ = fast;
  if (!Running.load(std::memory_order_relaxed)) {
    if (!paused && TakeDueFrames(now, 1, MaxFramesPerPump) > 0) IdlePass();
    else RunFrameBoundaryTasks();
    return result;
  }
  if (paused) {
    RunFrameBoundaryTasks();
    return result;
  }
  const int32_t limit = FastForwardLimit.load(std::memory_order_relaxed);
  if (fast && limit <= 0) {
    // As many frames as the time allows, presented at most once a sixtieth of a second.
    const int64_t until = Clock.Now() + Clock.TicksPerSecond() * UnlimitedFastForwardMicroseconds / 1'000'000;
    do {
      for (int i = 0; i < MaxFramesPerPump && Running.load(std::memory_order_relaxed); ++i) {
        LastFrameTime = Clock.Now();
        PlayFrame();
        ++result.frames;
      }
    } while (Clock.Now() < until && Running.load(std::memory_order_relaxed));
    pumpLast_ = now;
    pumpOwed_ = 0;
    RunFrameBoundaryTasks();
    return result;
  }
  const int speed = fast ? limit : 1;
  const int due = TakeDueFrames(now, speed, MaxFramesPerPump * speed);
  LastFrameTime = now;
  for (int i = 0; i < due && Running.load(std::memory_order_relaxed); ++i) {
    if (rewinding) {
      if (!RewindOneFrame()) break;
      ++result.rewound;
      continue;
    }
    PlayFrame();
    ++result.frames;
  }
  if (!fast) result.soundFrames = result.frames;
  RunFrameBoundaryTasks();
  return result;
}

PlaySession::PumpResult PlaySession::AdvanceFrameNow() {
  PumpResult result;
  if (!Paused.load(std::memory_order_relaxed) || !Running.load(std::memory_order_relaxed)) return result;
  FrameAdvances.fetch_add(1, std::memory_order_relaxed);
  PlayFrame();
  result.frames = result.soundFrames = 1;
  RunFrameBoundaryTasks();
  return result;
}

void PlaySession::PostAtFrameBoundary(FrameBoundaryTask task) {
  std::lock_guard<std::mutex> lock(taskLock_);
  tasks_.push_back(std::move(task));
  tasksWaiting_.store(true, std::memory_order_release);
}

void PlaySession::RunFrameBoundaryTasks() {
  if (!tasksWaiting_.load(std::memory_order_acquire)) return;
  std::vector<FrameBoundaryTask> due;
  {
    std::lock_guard<std::mutex> lock(taskLock_);
    due.swap(tasks_);
    tasksWaiting_.store(false, std::memory_order_relaxed);
  }
  for (FrameBoundaryTask& task : due) task();
}

void PlaySession::SetFrameRunner(FrameRunner runner) { frameRunner_ = std::move(runner); }

void PlaySession::DropFrameBoundaryTasks() {
  std::vector<FrameBoundaryTask> dropped;
  std::lock_guard<std::mutex> lock(taskLock_);
  dropped.swap(tasks_);
  tasksWaiting_.store(false, std::memory_order_relaxed);
}

IdleOutcome PlaySession::IdlePass() {
  SpeedSliceCount.store(0, std::memory_order_relaxed);
  Clock.Sleep(100);
  RunFrameBoundaryTasks();
  Steps.BlankLcd(screen_);
  machine_->TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  if (QuitRequested.load(std::memory_order_relaxed)) return IdleOutcome::Quit;
  // The pass began at least 100 ms after LastFrameTime, so the first frame is due at once.
  if (Running.load(std::memory_order_relaxed)) return IdleOutcome::Resume;
  Steps.Present(screen_);
  if (QuitRequested.load(std::memory_order_relaxed)) return IdleOutcome::Quit;
  return IdleOutcome::Again;
}

bool PlaySession::FrameDriverStep() {
  if (!inIdleLoop_) {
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
    inIdleLoop_ = true;
  }
  switch (IdlePass()) {
    case IdleOutcome::Quit:
      return false;
    case IdleOutcome::Resume:
      inIdleLoop_ = false;
      return true;
    case IdleOutcome::Again:
      return true;
  }
  return true;
}

void PlaySession::BeginEmulation() {
  if (Clock.BeginPacing != nullptr) Clock.BeginPacing();
  machine_->TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  LastFrameTime = Clock.Now();
  lastPresentTime_ = LastFrameTime - FrameInterval;
  inIdleLoop_ = false;
}

int PlaySession::EmulationThread() {
  BeginEmulation();
  while (FrameDriverStep()) {
  }
  DropFrameBoundaryTasks();
  return 1;
}

std::thread PlaySession::StartEmulationThread() {
  return std::thread([this] { EmulationThread(); });
}

void PlaySession::SetRewindSeconds(int seconds) {
  seconds = std::clamp(seconds, 0, MaxRewindSeconds);
  // Allocated before the lock, freed after it: the emulation thread waits only for the swap.
  std::unique_ptr<RewindRing> ring = seconds > 0 ? std::make_unique<RewindRing>(RewindFramesFor(seconds)) : nullptr;
  {
    std::lock_guard<std::mutex> lock(SliceLock);
    ring_.swap(ring);
    ringSeconds_.store(seconds, std::memory_order_relaxed);
  }
}

int PlaySession::RewindSeconds() const { return ringSeconds_.load(std::memory_order_relaxed); }

void PlaySession::RecordRewindFrame() {
  std::lock_guard<std::mutex> lock(SliceLock);
  if (ring_) ring_->Record(*machine_);
}

bool PlaySession::RewindOneFrame() {
  {
    std::lock_guard<std::mutex> lock(SliceLock);
    const bool grey = screen_.GreyEmulation.load(std::memory_order_relaxed) != 0;
    if (!ring_ || !ring_->StepBackPicture(*machine_, grey, rewindColours_.get())) return false;
  }
  DrawLcdPicture(screen_, rewindColours_.get());
  Steps.Present(screen_);
  return true;
}

void PlaySession::ClearRewindLocked() {
  if (ring_) ring_->Clear();
}
