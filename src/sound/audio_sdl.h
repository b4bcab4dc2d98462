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

  bool OpenDevice(const StreamFormat& format) override;
  bool SetExclusiveLevel() override;
  bool CreatePrimaryBuffer() override;
  bool SetPrimaryFormat(const StreamFormat& format) override;
  bool CreateStreamBuffer(const StreamFormat& format, uint32_t bytes) override;
  bool OpenNotification() override;
  bool SetNotificationPositions(const StreamNotification* table, size_t count) override;

  uint32_t Status() override;
  StreamResult Restore() override;
  uint32_t PlayCursor() override;
  bool Lock(uint32_t offset, uint32_t bytes, StreamLock& lock) override;
  void Unlock(const StreamLock& lock) override;
  void SetCurrentPosition(uint32_t offset) override;
  void PlayLooping() override;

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
  // callback holds while it runs. Sized once by CreateStreamBuffer before playback.
  std::vector<uint8_t> ring_;
  uint32_t cursor_ = 0;
  std::vector<StreamNotification> notifications_;
  // The caller's side of a lock, copied into the ring by Unlock. Sound thread only.
  std::vector<uint8_t> pending_;
  uint32_t lockOffset_ = 0;
  bool locked_ = false;
  std::atomic<bool> looping_{false};
};
