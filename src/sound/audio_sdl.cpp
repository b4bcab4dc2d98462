// SPDX-License-Identifier: MIT
// The audio stream on SDL2. SDL's callback hands the ring to the device from the play
// cursor on, wraps at its end, and signals each wake-up whose byte it passes; SDL
// converts our 8-bit mono 65,536 Hz to whatever the device takes.
#include "sound/audio_sdl.h"
#include "sound/subsystem_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {
// Samples per callback: one block, 15.625 ms at 65,536 Hz.
constexpr Uint16 CallbackSamples = 1024;

// Holds SDL's device lock, which keeps the callback out, for one scope.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
    if (device_) SDL_LockAudioDevice(device_);
  }
  ~DeviceLock() {
    if (device_) SDL_UnlockAudioDevice(device_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};
}  // namespace

SdlAudioStream::~SdlAudioStream() { Close(); }

void SdlAudioStream::Close() {
  started_.store(false);
  // The callback has ended for good once the device is closed.
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_) StopSdlSubsystem(SDL_INIT_AUDIO);
  subsystem_ = false;
  callbackBytes_ = 0;
  ring_.clear();
  notifications_.clear();
  cursor_ = 0;
}

StreamSteps SdlAudioStream::Open(const StreamFormat& format, uint32_t bytes) {
  if (device_) return StepDevice;
  if (format.bitsPerSample != 8 || format.blockAlign != format.channels) return StepDevice;
  if (!StartSdlSubsystem(SDL_INIT_AUDIO)) return StepDevice;
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.samplesPerSecond);
  want.format = AUDIO_U8;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = CallbackSamples;
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to the device's own format behind the callback.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    StopSdlSubsystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return StepDevice;
  }
  callbackBytes_ = have.size;
  silence_ = have.silence;
  if (bytes == 0 || bytes % format.blockAlign != 0) return StepStreamBuffer;
  DeviceLock hold(device_);
  ring_.assign(bytes, silence_);
  cursor_ = 0;
  return 0;
}

StreamSteps SdlAudioStream::SetWakeUps(const StreamNotification* table, size_t count) {
  if (ring_.empty()) return StepWakeUpInterface;
  for (size_t i = 0; i < count; ++i)
    if (table[i].offset >= ring_.size() || table[i].event == nullptr) return StepWakeUpPositions;
  DeviceLock hold(device_);
  notifications_.assign(table, table + count);
  return 0;
}

void SdlAudioStream::Start() {
  if (!device_) return;
  // Playing before it counts as started, so that State never sees a started device paused.
  SDL_PauseAudioDevice(device_, 0);
  started_.store(true);
}

StreamState SdlAudioStream::State() {
  if (!device_) return StreamState::Stopped;
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING) return StreamState::Playing;
  return started_.load() ? StreamState::Lost : StreamState::Stopped;
}

uint32_t SdlAudioStream::PlayCursor() {
  DeviceLock hold(device_);
  return cursor_;
}

bool SdlAudioStream::Write(uint32_t offset, const uint8_t* data, uint32_t bytes) {
  if (!device_) return false;
  DeviceLock hold(device_);
  return CopyIntoRing(ring_.data(), static_cast<uint32_t>(ring_.size()), offset, data, bytes);
}

void SdlAudioStream::Callback(void* self, uint8_t* out, int length) {
  static_cast<SdlAudioStream*>(self)->Play(out, static_cast<uint32_t>(length));
}

// Runs on SDL's audio thread with the device lock held.
void SdlAudioStream::Play(uint8_t* out, uint32_t length) {
  const uint32_t size = static_cast<uint32_t>(ring_.size());
  if (size == 0) {
    std::memset(out, silence_, length);
    return;
  }
  while (length > 0) {
    const uint32_t run = std::min(length, size - cursor_);
    std::memcpy(out, ring_.data() + cursor_, run);
    for (const StreamNotification& n : notifications_)
      if (n.offset >= cursor_ && n.offset < cursor_ + run) n.event->Signal();
    cursor_ = (cursor_ + run) % size;
    out += run;
    length -= run;
  }
}
