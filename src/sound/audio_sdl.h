// SPDX-License-Identifier: MIT
// The audio stream on SDL2: a 16,384-byte ring that SDL's callback plays in a loop.
// This header keeps SDL's own headers out of the code that only starts the sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "sound/audio_stream.h"

class SdlAudioStream final : public AudioStream {
 public:
  SdlAudioStream() = default;
  SdlAudioStream(const SdlAudioStream&) = delete;
  SdlAudioStream& operator=(const SdlAudioStream&) = delete;
  // Closes the device and the audio subsystem, if this stream opened them.
  ~SdlAudioStream() override;

  // SDL has no cooperative level and no primary buffer: the device is the mixer's, opened
  // in the stream's format with SDL converting to the hardware's. Only the device and the
  // ring can fail.
  StreamSteps Open(const StreamFormat& format, uint32_t bytes) override;
  // The wake-ups are the callback's own: only a table that does not fit the ring fails.
  StreamSteps SetWakeUps(const StreamNotification* table, size_t count) override;
  void Start() override;
  // Closes the device and the audio subsystem, so that the next Open starts SDL's audio
  // afresh (a sound server that went away and came back needs a new connection).
  void Close() override;

  // Lost once started when SDL no longer reports the device playing: SDL stops a device
  // whose server or hardware went away.
  StreamState State() override;
  uint32_t PlayCursor() override;
  bool Write(uint32_t offset, const uint8_t* data, uint32_t bytes) override;

  // Bytes per callback that SDL settled on; 0 before the device is open.
  uint32_t CallbackBytes() const { return callbackBytes_; }

 private:
  static void Callback(void* self, uint8_t* out, int length);
  void Play(uint8_t* out, uint32_t length);

  bool subsystem_ = false;
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  uint32_t callbackBytes_ = 0;
  uint8_t silence_ = 0x80;
  // The ring, the play cursor and the wake-ups: under SDL's device lock, which the
  // callback holds while it runs. Sized once by Open before playback.
  std::vector<uint8_t> ring_;
  uint32_t cursor_ = 0;
  std::vector<StreamNotification> notifications_;
  // Set by Start, cleared by Close. Sound thread (and the user-interface thread's set-up).
  std::atomic<bool> started_{false};
};
