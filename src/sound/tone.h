// SPDX-License-Identifier: MIT
// The square-wave tone generator, its shared inputs, and the sound thread that keeps the
// looping output stream filled from it one block at a time.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <cstdint>
#include <memory>
#include <thread>

#include "session/play_session.h"
#include "sound/audio_stream.h"

// Bytes written per refill pass: 1024 rounded down to the stream's block alignment.
constexpr uint32_t SoundBlockSize = 1024 - 1024 % SoundStreamFormat.blockAlign;

// Size of the staging area; each pass writes its first SoundBlockSize bytes.
constexpr uint32_t SoundStagingBytes = 0x4008;

constexpr uint32_t SoundNotificationCount = SoundStreamBytes / SoundBlockSize;

// One sound output: the generator's phase and the sound thread that keeps one looping
// stream filled, with everything that thread owns. One is kept beside each session that
// plays its tone through a stream (the desktop program's window keeps its own); nothing of
// it is shared with another output.
struct SoundOutput {
  SoundOutput() = default;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // The phase accumulator, wrapping at 2^32. Owned by the sound thread.
  uint32_t TonePhase = 0;

  // Ring offset of the next block to write, always a whole block. Owned by the sound thread.
  uint32_t WritePosition = 0;

  // Samples on their way into the stream. Allocated by StartSound, released by StopSound
  // (user-interface thread); written by the sound thread in between.
  std::unique_ptr<uint8_t[]> Staging;

  // Signalled at the last byte of every block. Created by StartSound, released by
  // StopSound (user-interface thread); signalled by the output, waited on by the sound thread.
  std::unique_ptr<AutoResetEvent> Event;

  // The 16 wake-ups, one at offset 1024 x k + 1023 of the ring. Built by StartSound,
  // released by StopSound (user-interface thread).
  std::unique_ptr<StreamNotification[]> Notifications;

  // The stream that StartSound opened. Written by StartSound before the thread starts;
  // read by the sound thread and StopSound.
  AudioStream* Output = nullptr;

  // The running sound thread, and its end flag (set by the thread, read by the
  // user-interface thread). Both belong to StartSound, SoundThreadEnded and StopSound.
  std::thread Thread;
  std::atomic<bool> ThreadDone{false};

  // The sound thread's own stop flag: cleared by StartSound, set by RequestSoundStop
  // (user-interface thread); read by the sound thread at each pass and after each wait.
  std::atomic<bool> Stopping{false};

  // True while the output holds the wake-up table. Written by StartSound and StopSound,
  // and by the sound thread while it runs.
  bool NotificationsArmed = false;
};

// Wait bound on the output's Event, so that the stream is refilled even with no wake-ups.
constexpr uint32_t SoundWaitMs = 250;

// How often the sound thread tries to open again a stream whose device went away.
constexpr uint32_t SoundRetryMs = 1000;

// Generates count samples into out from the session machine's tone, advancing phase by
// the machine's ToneIncrement for each; silent while the session's SoundEnabled is 0 or
// its play silences the tone.
void GenerateTone(uint32_t& phase, const PlaySession& session, uint8_t* out, uint32_t count);

// One refill pass of sound over the stream: while it plays, wait until the cursor has left
// the block at sound.WritePosition; then generate that block, write it and move on by one
// block. A write that fails ends the pass with nothing generated, after a wait of
// SoundWaitMs. A stop request, or the stream's loss, ends the wait; a lost stream is
// left alone.
void SoundRefillPass(SoundOutput& sound, const PlaySession& session, AudioStream& stream, WakeEvent& event);

// Runs refill passes until RequestSoundStop (or StopSound) asks it to end. When the
// stream's device goes away the thread closes the stream, writes one line on stderr and
// runs on silent, trying to open it again once every SoundRetryMs; once it opens, the
// ring starts afresh, silent, and the passes go on.
void SoundThread(SoundOutput& sound, const PlaySession& session);

// Opens sound's output through stream, fills it with silence, arms the wake-ups, starts
// the sound thread and looped playback. Each failed step shows its message; some end the
// set-up. The stream and the session must outlive the sound thread and the StopSound call.
void StartSound(SoundOutput& sound, const PlaySession& session, AudioStream& stream);
// The same, each failed step's message handed to report in place of the message box.
void StartSound(SoundOutput& sound, const PlaySession& session, AudioStream& stream,
                const std::function<void(const std::string&)>& report);

// Asks the sound thread to end: sets its stop flag and wakes it. Does not wait.
void RequestSoundStop(SoundOutput& sound);

// True once the sound thread has ended, or when there never was one. Does not wait.
bool SoundThreadEnded(SoundOutput& sound);

// Asks the sound thread to end and waits for it, then takes the wake-ups back from the
// stream and releases the event, the staging area and the wake-up table, where they
// exist. Leaves the device playing what the ring holds.
void StopSound(SoundOutput& sound);
