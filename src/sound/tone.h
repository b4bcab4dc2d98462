// The square-wave tone generator, its shared inputs, and the sound thread that keeps the
// looping output stream filled from it one block at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "machine/outputs.h"
#include "sound/audio_stream.h"

// 0 forces silence. Written by the settings reader and the menu; read by the sound thread.
extern std::atomic<uint8_t> SoundEnabled;

// Added to the phase for every sample. Nothing in the machine writes it (tests do); read
// by the sound thread.
extern std::atomic<uint32_t> ToneIncrement;

// The phase accumulator, wrapping at 2^32. Owned by the sound thread.
extern uint32_t TonePhase;

// Bytes written per refill pass: 1024 rounded down to the stream's block alignment.
constexpr uint32_t SoundBlockSize = 1024 - 1024 % SoundStreamFormat.blockAlign;

// Ring offset of the next block to write, always a whole block. Owned by the sound thread.
extern uint32_t SoundWritePosition;

// Size of the staging area; each pass writes its first SoundBlockSize bytes.
constexpr uint32_t SoundStagingBytes = 0x4008;

// Samples on their way into the stream. Allocated by StartSound, released by StopSound
// (user-interface thread); written by the sound thread in between.
extern std::unique_ptr<uint8_t[]> SoundStaging;

// An auto-reset event: one Signal releases one Wait, then it is clear again.
class AutoResetEvent final : public WakeEvent {
 public:
  void Signal() override;
  bool Wait(uint32_t timeoutMs) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

// Signalled at the last byte of every block. Created by StartSound, released by
// StopSound (user-interface thread); signalled by the output, waited on by the sound thread.
extern std::unique_ptr<AutoResetEvent> SoundEvent;

// The 16 wake-ups, one at offset 1024 x k + 1023 of the ring. Built by StartSound,
// released by StopSound (user-interface thread).
extern std::unique_ptr<StreamNotification[]> SoundNotifications;
constexpr uint32_t SoundNotificationCount = SoundStreamBytes / SoundBlockSize;

// Wait bound on SoundEvent, so that the thread sees QuitRequested even with no wake-ups.
constexpr uint32_t SoundWaitMs = 250;

// Pause between two attempts to restore a lost buffer.
constexpr uint32_t SoundRestorePauseMs = 10;

// Generates count samples into out, advancing TonePhase by ToneIncrement for each.
void GenerateTone(uint8_t* out, uint32_t count);

// One refill pass over the stream: restore if needed, wait until the cursor has left the
// block at SoundWritePosition, then generate that block and move on by one block.
void SoundRefillPass(AudioStream& stream, WakeEvent& event);

// Runs refill passes until QuitRequested is set.
void SoundThread();

// Opens the output through stream, fills it with silence, arms the wake-ups, starts the
// sound thread and looped playback. Each failure shows its message; some end the set-up.
// The stream must outlive the sound thread and the StopSound call.
void StartSound(AudioStream& stream);

// True once the sound thread has ended, or when there never was one. Does not wait.
bool SoundThreadEnded();

// Releases the event, the staging area and the wake-up table, where they exist. Called
// after the sound thread has ended; leaves the device playing what the ring holds.
void StopSound();
