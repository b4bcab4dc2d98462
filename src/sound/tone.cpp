// The tone generator, the refill pass, the sound thread and the stream's set-up.
#include "sound/tone.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "machine/frame_driver.h"
#include "machine/platform.h"

std::atomic<uint8_t> SoundEnabled{1};
std::atomic<uint32_t> ToneIncrement{0};
uint32_t TonePhase = 0;
uint32_t SoundWritePosition = 0;
std::unique_ptr<uint8_t[]> SoundStaging;
std::unique_ptr<AutoResetEvent> SoundEvent;
std::unique_ptr<StreamNotification[]> SoundNotifications;

namespace {
// The stream that StartSound opened. Written by StartSound before the thread starts;
// read by the sound thread and StopSound.
AudioStream* SoundOutput = nullptr;

// The running sound thread, and its end flag (set by the thread, read by the
// user-interface thread). Both belong to StartSound, SoundThreadEnded and StopSound.
std::thread SoundThreadHandle;
std::atomic<bool> SoundThreadDone{false};

// True while the output holds the wake-up table. Written by StartSound and StopSound.
bool SoundNotificationsArmed = false;

constexpr uint32_t PhaseHighBit = 0x4000;

// How often a wait on SoundEvent looks at QuitRequested.
constexpr std::chrono::milliseconds QuitPollInterval{10};
}  // namespace

void AutoResetEvent::Signal() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = true;
  }
  changed_.notify_one();
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
  // The wait looks at QuitRequested every few milliseconds and gives up once it is set,
  // so that the close is not held up by a time-out's full length.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> hold(mutex_);
  while (!signalled_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || QuitRequested.load(std::memory_order_relaxed)) return false;
    changed_.wait_for(hold, std::min<std::chrono::steady_clock::duration>(deadline - now, QuitPollInterval));
  }
  signalled_ = false;
  return true;
}

void GenerateTone(uint8_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    TonePhase += ToneIncrement.load(std::memory_order_relaxed);
    const uint32_t level =
        (TonePhase & PhaseHighBit) ? (ToneVolume.load(std::memory_order_relaxed) & 0xFF) : 0;
    out[i] = static_cast<uint8_t>(level * 8 + 0x80);
    // The phase runs on through silence, so a tone resumes where it would have been.
    if (TonePreset.load(std::memory_order_relaxed) == TonePresetSilent ||
        SoundEnabled.load(std::memory_order_relaxed) == 0)
      out[i] = 0x80;
  }
}

void SoundRefillPass(AudioStream& stream, WakeEvent& event) {
  const uint32_t status = stream.Status();
  if (status != 0) {
    // Both waits also end on QuitRequested: a device that has gone away neither comes
    // back nor moves its cursor, and the close must not wait on it for ever.
    if (stream.Restore() == StreamResult::Lost) {
      do {
        std::this_thread::sleep_for(std::chrono::milliseconds(SoundRestorePauseMs));
        if (QuitRequested.load(std::memory_order_relaxed)) return;
      } while (stream.Restore() == StreamResult::Lost);
    }
    // Write up to the block that holds the cursor, then wait for the cursor to leave it;
    // a cursor sitting on the block's end still counts as inside.
    uint32_t cursor = stream.PlayCursor();
    while (SoundWritePosition <= cursor && cursor <= SoundWritePosition + SoundBlockSize) {
      event.Wait(SoundWaitMs);
      if (QuitRequested.load(std::memory_order_relaxed)) return;
      cursor = stream.PlayCursor();
    }
  }

  StreamLock lock;
  if (!stream.Lock(SoundWritePosition, SoundBlockSize, lock)) return;
  GenerateTone(SoundStaging.get(), lock.bytes1);
  std::memcpy(lock.part1, SoundStaging.get(), lock.bytes1);
  if (lock.bytes2 != 0) std::memcpy(lock.part2, SoundStaging.get() + lock.bytes1, lock.bytes2);
  SoundWritePosition = (SoundWritePosition + lock.bytes1) % SoundStreamBytes;
  stream.Unlock(lock);
}

void SoundThread() {
  while (!QuitRequested.load(std::memory_order_relaxed)) SoundRefillPass(*SoundOutput, *SoundEvent);
  SoundThreadDone.store(true);
}

void StartSound(AudioStream& stream) {
  const StreamFormat& format = SoundStreamFormat;
  if (!stream.OpenDevice(format)) {
    ShowMessage("Failed to Function Sound", "");
    return;
  }
  if (!stream.SetExclusiveLevel()) ShowMessage("Failed SetCooperativeLevel", "");
  if (!stream.CreatePrimaryBuffer()) {
    ShowMessage("Failed CreateSoundBuffer", "");
    return;
  }
  if (!stream.SetPrimaryFormat(format)) ShowMessage("Failed SetFormat", "");
  if (!stream.CreateStreamBuffer(format, SoundStreamBytes)) {
    ShowMessage("Failed CreateSoundBuffer 2", "");
    return;
  }
  SoundOutput = &stream;

  // The initial fill: the whole ring silent, played from its start. Results ignored.
  SoundStaging = std::make_unique<uint8_t[]>(SoundStagingBytes);
  std::memset(SoundStaging.get(), 0x80, SoundStagingBytes);
  StreamLock lock;
  if (stream.Lock(0, SoundStreamBytes, lock)) {
    std::memcpy(lock.part1, SoundStaging.get(), lock.bytes1);
    if (lock.bytes2 != 0) std::memcpy(lock.part2, SoundStaging.get() + lock.bytes1, lock.bytes2);
    stream.Unlock(lock);
  }
  stream.SetCurrentPosition(0);

  SoundEvent = std::make_unique<AutoResetEvent>();
  SoundNotifications = std::make_unique<StreamNotification[]>(SoundNotificationCount);
  for (uint32_t k = 0; k < SoundNotificationCount; ++k)
    SoundNotifications[k] = {SoundBlockSize * k + SoundBlockSize - 1, SoundEvent.get()};
  if (!stream.OpenNotification()) {
    ShowMessage("Failed QueryInterface", "");
    return;
  }
  if (stream.SetNotificationPositions(SoundNotifications.get(), SoundNotificationCount))
    SoundNotificationsArmed = true;
  else
    ShowMessage("Failed SetNotificationPositions", "");

  SoundThreadDone.store(false);
  SoundThreadHandle = std::thread(SoundThread);
  stream.PlayLooping();
}

bool SoundThreadEnded() {
  if (!SoundThreadHandle.joinable()) return true;
  if (!SoundThreadDone.load()) return false;
  SoundThreadHandle.join();
  return true;
}

void StopSound() {
  if (SoundThreadHandle.joinable()) SoundThreadHandle.join();
  // The ring goes on playing, so the output must stop signalling before the event goes.
  if (SoundNotificationsArmed) SoundOutput->SetNotificationPositions(nullptr, 0);
  SoundNotificationsArmed = false;
  SoundEvent.reset();
  SoundStaging.reset();
  SoundNotifications.reset();
  SoundOutput = nullptr;
}
