// SPDX-License-Identifier: MIT
// The tone generator, the refill pass, the sound thread and the stream's set-up.
#include "sound/tone.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "machine/platform.h"

namespace {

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
void FillWithSilence(SoundOutput& sound, AudioStream& stream) {
  std::memset(sound.Staging.get(), 0x80, SoundStagingBytes);
  stream.Write(0, sound.Staging.get(), SoundStreamBytes);
}

bool Stopping(const SoundOutput& sound) { return sound.Stopping.load(std::memory_order_relaxed); }
}  // namespace

void GenerateTone(uint32_t& phase, const PlaySession& session, uint8_t* out, uint32_t count) {
  const Machine& m = session.machine();
  for (uint32_t i = 0; i < count; ++i) {
    phase += m.ToneIncrement.load(std::memory_order_relaxed);
    const uint32_t level =
        (phase & PhaseHighBit) ? (m.ToneVolume.load(std::memory_order_relaxed) & 0xFF) : 0;
    out[i] = static_cast<uint8_t>(level * 8 + 0x80);
    // The phase runs on through silence, so a tone resumes where it would have been. A
    // paused, fast-forwarding or rewinding machine is silent.
    if (m.TonePreset.load(std::memory_order_relaxed) == TonePresetSilent ||
        session.SoundEnabled.load(std::memory_order_relaxed) == 0 || session.PlaySilencesTone())
      out[i] = 0x80;
  }
}

void SoundRefillPass(SoundOutput& sound, const PlaySession& session, AudioStream& stream, WakeEvent& event) {
  const StreamState state = stream.State();
  if (state == StreamState::Lost) return;
  if (state == StreamState::Playing) {
    // Write up to the block that holds the cursor, then wait for the cursor to leave it;
    // a cursor sitting on the block's end still counts as inside.
    uint32_t cursor = stream.PlayCursor();
    while (sound.WritePosition <= cursor && cursor <= sound.WritePosition + SoundBlockSize) {
      event.Wait(SoundWaitMs);
      if (Stopping(sound) || stream.State() == StreamState::Lost) return;
      cursor = stream.PlayCursor();
    }
  }

  // A block that cannot be written is not generated: the phase goes back, and the pass
  // waits out a time-out rather than try again at once.
  const uint32_t phase = sound.TonePhase;
  GenerateTone(sound.TonePhase, session, sound.Staging.get(), SoundBlockSize);
  if (!stream.Write(sound.WritePosition, sound.Staging.get(), SoundBlockSize)) {
    sound.TonePhase = phase;
    event.Wait(SoundWaitMs);
    return;
  }
  sound.WritePosition = (sound.WritePosition + SoundBlockSize) % SoundStreamBytes;
}

namespace {

// The sound thread's second opening of a stream that it closed: as StartSound's, without
// messages, the ring from its start. False, with the stream closed again, when it fails.
bool ReopenOutput(SoundOutput& sound, AudioStream& stream) {
  if (SetUpEnds(stream.Open(SoundStreamFormat, SoundStreamBytes))) {
    stream.Close();
    return false;
  }
  FillWithSilence(sound, stream);
  sound.WritePosition = 0;
  const StreamSteps wakeUps = stream.SetWakeUps(sound.Notifications.get(), SoundNotificationCount);
  if (SetUpEnds(wakeUps)) {
    stream.Close();
    return false;
  }
  sound.NotificationsArmed = !(wakeUps & StepWakeUpPositions);
  stream.Start();
  return true;
}

}  // namespace

void SoundThread(SoundOutput& sound, const PlaySession& session) {
  using Clock = std::chrono::steady_clock;
  AudioStream& stream = *sound.Output;
  bool open = true;
  Clock::time_point retryAt;
  while (!Stopping(sound)) {
    if (open && stream.State() == StreamState::Lost) {
      // The program runs on silent; no message box for a device lost while running.
      stream.Close();
      open = false;
      sound.NotificationsArmed = false;
      std::fputs("zantivar: the sound device went away; running silent until it can be opened again\n",
                 stderr);
      retryAt = Clock::now() + std::chrono::milliseconds(SoundRetryMs);
    }
    if (open) {
      SoundRefillPass(sound, session, stream, *sound.Event);
      continue;
    }
    // Closed: only a stop signals the event, so each turn waits out its time-out.
    sound.Event->Wait(SoundWaitMs);
    if (Stopping(sound) || Clock::now() < retryAt) continue;
    open = ReopenOutput(sound, stream);
    retryAt = Clock::now() + std::chrono::milliseconds(SoundRetryMs);
  }
  sound.ThreadDone.store(true);
}

void StartSound(SoundOutput& sound, const PlaySession& session, AudioStream& stream) {
  StartSound(sound, session, stream, nullptr);
}

void StartSound(SoundOutput& sound, const PlaySession& session, AudioStream& stream,
                const std::function<void(const std::string&)>& report) {
  if (ReportSetUp(stream.Open(SoundStreamFormat, SoundStreamBytes), report)) return;
  sound.Output = &stream;

  // The initial fill: the whole ring silent, played from its start. Result ignored.
  sound.Staging = std::make_unique<uint8_t[]>(SoundStagingBytes);
  FillWithSilence(sound, stream);

  sound.Event = std::make_unique<AutoResetEvent>();
  sound.Notifications = std::make_unique<StreamNotification[]>(SoundNotificationCount);
  for (uint32_t k = 0; k < SoundNotificationCount; ++k)
    sound.Notifications[k] = {SoundBlockSize * k + SoundBlockSize - 1, sound.Event.get()};
  const StreamSteps wakeUps = stream.SetWakeUps(sound.Notifications.get(), SoundNotificationCount);
  if (ReportSetUp(wakeUps, report)) return;
  sound.NotificationsArmed = !(wakeUps & StepWakeUpPositions);

  sound.Stopping.store(false);
  sound.ThreadDone.store(false);
  sound.Thread = std::thread([&sound, &session] { SoundThread(sound, session); });
  stream.Start();
}

void RequestSoundStop(SoundOutput& sound) {
  sound.Stopping.store(true);
  if (sound.Event) sound.Event->Signal();
}

bool SoundThreadEnded(SoundOutput& sound) {
  if (!sound.Thread.joinable()) return true;
  if (!sound.ThreadDone.load()) return false;
  sound.Thread.join();
  return true;
}

void StopSound(SoundOutput& sound) {
  if (sound.Thread.joinable()) {
    RequestSoundStop(sound);
    sound.Thread.join();
  }
  // The ring goes on playing, so the output must stop signalling before the event goes.
  if (sound.NotificationsArmed) sound.Output->SetWakeUps(nullptr, 0);
  sound.NotificationsArmed = false;
  sound.Event.reset();
  sound.Staging.reset();
  sound.Notifications.reset();
  sound.Output = nullptr;
}
