// SPDX-License-Identifier: MIT
// The tone generator, the refill pass, the sound thread and the stream's set-up.
#include "sound/tone.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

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

// The sound thread's own stop flag: cleared by StartSound, set by RequestSoundStop
// (user-interface thread); read by the sound thread at each pass and after each wait.
std::atomic<bool> SoundStopping{false};

// True while the output holds the wake-up table. Written by StartSound and StopSound.
bool SoundNotificationsArmed = false;

constexpr uint32_t PhaseHighBit = 0x4000;

// The set-up's messages: each failed step's text, and whether the set-up ends there.
struct SetUpMessage {
  StreamStep step;
  const char* text;
  bool ends;
};
constexpr SetUpMessage SetUpMessages[] = {
    {StepDevice, "Failed to Function Sound", true},
    {StepCooperativeLevel, "Failed SetCooperativeLevel", false},
    {StepPrimaryBuffer, "Failed CreateSoundBuffer", true},
    {StepPrimaryFormat, "Failed SetFormat", false},
    {StepStreamBuffer, "Failed CreateSoundBuffer 2", true},
    {StepWakeUpInterface, "Failed QueryInterface", true},
    {StepWakeUpPositions, "Failed SetNotificationPositions", false},
};

// Shows the message of each failed step in the set-up's order, up to the first one that
// ends the set-up; true when one did.
bool ReportSetUp(StreamSteps failed, const std::function<void(const std::string&)>& report) {
  for (const SetUpMessage& m : SetUpMessages) {
    if (!(failed & m.step)) continue;
    if (report)
      report(m.text);
    else
      ShowMessage(m.text, "");
    if (m.ends) return true;
  }
  return false;
}

// The same without a word, for the sound thread's own attempts: true when a failed step
// ends the set-up.
bool SetUpEnds(StreamSteps failed) {
  for (const SetUpMessage& m : SetUpMessages)
    if ((failed & m.step) && m.ends) return true;
  return false;
}

// The whole ring silent, written from its start.
void FillWithSilence(AudioStream& stream) {
  std::memset(SoundStaging.get(), 0x80, SoundStagingBytes);
  stream.Write(0, SoundStaging.get(), SoundStreamBytes);
}

bool Stopping() { return SoundStopping.load(std::memory_order_relaxed); }
}  // namespace

void GenerateTone(const PlaySession& session, uint8_t* out, uint32_t count) {
  const Machine& m = session.machine();
  for (uint32_t i = 0; i < count; ++i) {
    TonePhase += ToneIncrement.load(std::memory_order_relaxed);
    const uint32_t level =
        (TonePhase & PhaseHighBit) ? (m.ToneVolume.load(std::memory_order_relaxed) & 0xFF) : 0;
    out[i] = static_cast<uint8_t>(level * 8 + 0x80);
    // The phase runs on through silence, so a tone resumes where it would have been. A
    // paused, fast-forwarding or rewinding machine is silent.
    if (m.TonePreset.load(std::memory_order_relaxed) == TonePresetSilent ||
        SoundEnabled.load(std::memory_order_relaxed) == 0 || session.PlaySilencesTone())
      out[i] = 0x80;
  }
}

void SoundRefillPass(const PlaySession& session, AudioStream& stream, WakeEvent& event) {
  const StreamState state = stream.State();
  if (state == StreamState::Lost) return;
  if (state == StreamState::Playing) {
    // Write up to the block that holds the cursor, then wait for the cursor to leave it;
    // a cursor sitting on the block's end still counts as inside.
    uint32_t cursor = stream.PlayCursor();
    while (SoundWritePosition <= cursor && cursor <= SoundWritePosition + SoundBlockSize) {
      event.Wait(SoundWaitMs);
      if (Stopping() || stream.State() == StreamState::Lost) return;
      cursor = stream.PlayCursor();
    }
  }

  // A block that cannot be written is not generated: the phase goes back, and the pass
  // waits out a time-out rather than try again at once.
  const uint32_t phase = TonePhase;
  GenerateTone(session, SoundStaging.get(), SoundBlockSize);
  if (!stream.Write(SoundWritePosition, SoundStaging.get(), SoundBlockSize)) {
    TonePhase = phase;
    event.Wait(SoundWaitMs);
    return;
  }
  SoundWritePosition = (SoundWritePosition + SoundBlockSize) % SoundStreamBytes;
}

namespace {

// The sound thread's second opening of a stream that it closed: as StartSound's, without
// messages, the ring from its start. False, with the stream closed again, when it fails.
bool ReopenOutput(AudioStream& stream) {
  if (SetUpEnds(stream.Open(SoundStreamFormat, SoundStreamBytes))) {
    stream.Close();
    return false;
  }
  FillWithSilence(stream);
  SoundWritePosition = 0;
  const StreamSteps wakeUps = stream.SetWakeUps(SoundNotifications.get(), SoundNotificationCount);
  if (SetUpEnds(wakeUps)) {
    stream.Close();
    return false;
  }
  SoundNotificationsArmed = !(wakeUps & StepWakeUpPositions);
  stream.Start();
  return true;
}

}  // namespace

void SoundThread(const PlaySession& session) {
  using Clock = std::chrono::steady_clock;
  AudioStream& stream = *SoundOutput;
  bool open = true;
  Clock::time_point retryAt;
  while (!Stopping()) {
    if (open && stream.State() == StreamState::Lost) {
      // The program runs on silent; no message box for a device lost while running.
      stream.Close();
      open = false;
      SoundNotificationsArmed = false;
      std::fputs("zantivar: the sound device went away; running silent until it can be opened again\n",
                 stderr);
      retryAt = Clock::now() + std::chrono::milliseconds(SoundRetryMs);
    }
    if (open) {
      SoundRefillPass(session, stream, *SoundEvent);
      continue;
    }
    // Closed: only a stop signals the event, so each turn waits out its time-out.
    SoundEvent->Wait(SoundWaitMs);
    if (Stopping() || Clock::now() < retryAt) continue;
    open = ReopenOutput(stream);
    retryAt = Clock::now() + std::chrono::milliseconds(SoundRetryMs);
  }
  SoundThreadDone.store(true);
}

void StartSound(const PlaySession& session, AudioStream& stream) { StartSound(session, stream, nullptr); }

void StartSound(const PlaySession& session, AudioStream& stream,
                const std::function<void(const std::string&)>& report) {
  if (ReportSetUp(stream.Open(SoundStreamFormat, SoundStreamBytes), report)) return;
  SoundOutput = &stream;

  // The initial fill: the whole ring silent, played from its start. Result ignored.
  SoundStaging = std::make_unique<uint8_t[]>(SoundStagingBytes);
  FillWithSilence(stream);

  SoundEvent = std::make_unique<AutoResetEvent>();
  SoundNotifications = std::make_unique<StreamNotification[]>(SoundNotificationCount);
  for (uint32_t k = 0; k < SoundNotificationCount; ++k)
    SoundNotifications[k] = {SoundBlockSize * k + SoundBlockSize - 1, SoundEvent.get()};
  const StreamSteps wakeUps = stream.SetWakeUps(SoundNotifications.get(), SoundNotificationCount);
  if (ReportSetUp(wakeUps, report)) return;
  SoundNotificationsArmed = !(wakeUps & StepWakeUpPositions);

  SoundStopping.store(false);
  SoundThreadDone.store(false);
  SoundThreadHandle = std::thread([&session] { SoundThread(session); });
  stream.Start();
}

void RequestSoundStop() {
  SoundStopping.store(true);
  if (SoundEvent) SoundEvent->Signal();
}

bool SoundThreadEnded() {
  if (!SoundThreadHandle.joinable()) return true;
  if (!SoundThreadDone.load()) return false;
  SoundThreadHandle.join();
  return true;
}

void StopSound() {
  if (SoundThreadHandle.joinable()) {
    RequestSoundStop();
    SoundThreadHandle.join();
  }
  // The ring goes on playing, so the output must stop signalling before the event goes.
  if (SoundNotificationsArmed) SoundOutput->SetWakeUps(nullptr, 0);
  SoundNotificationsArmed = false;
  SoundEvent.reset();
  SoundStaging.reset();
  SoundNotifications.reset();
  SoundOutput = nullptr;
}
