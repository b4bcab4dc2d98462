// The audio output as the sound thread sees it: a looping ring of samples with a play
// cursor, locked and unlocked a block at a time, and a wake-up at chosen ring offsets.
// The desktop program fills it in with SDL2 (audio_sdl); the tests with a fake.
#pragma once

#include <cstddef>
#include <cstdint>

// The PCM format of the device and of the stream buffer.
struct StreamFormat {
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint16_t bitsPerSample;  // 8 bits are unsigned, silence 0x80
  uint16_t blockAlign;
  uint32_t bytesPerSecond;
};

// 8-bit unsigned mono at 65,536 samples a second.
constexpr StreamFormat SoundStreamFormat{1, 65536, 8, 1, 65536};

// The ring: 16,384 bytes, a quarter of a second.
constexpr uint32_t SoundStreamBytes = 0x4000;

// Status bits: the buffer plays, and it plays in a loop.
constexpr uint32_t StreamStatusPlaying = 0x1;
constexpr uint32_t StreamStatusLooping = 0x4;

enum class StreamResult { Ok, Failed, Lost };

// A wake-up that the output signals from its own thread.
class WakeEvent {
 public:
  virtual ~WakeEvent() = default;
  virtual void Signal() = 0;
  // Waits until signalled or until timeoutMs have passed; true when signalled.
  virtual bool Wait(uint32_t timeoutMs) = 0;
};

// One wake-up: the event is signalled as the play cursor passes the byte at offset.
struct StreamNotification {
  uint32_t offset;
  WakeEvent* event;
};

// A locked range of the ring: up to two parts, the second one from the ring's start.
struct StreamLock {
  uint8_t* part1 = nullptr;
  uint32_t bytes1 = 0;
  uint8_t* part2 = nullptr;
  uint32_t bytes2 = 0;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;

  // Set-up, in the order StartSound takes it. Each step returns false when it fails; a
  // step that the platform has no notion of does nothing and succeeds.
  virtual bool OpenDevice(const StreamFormat& format) = 0;
  virtual bool SetExclusiveLevel() = 0;
  virtual bool CreatePrimaryBuffer() = 0;
  virtual bool SetPrimaryFormat(const StreamFormat& format) = 0;
  virtual bool CreateStreamBuffer(const StreamFormat& format, uint32_t bytes) = 0;
  virtual bool OpenNotification() = 0;
  // Replaces the wake-ups; a count of 0 removes them all, after which no event is touched.
  virtual bool SetNotificationPositions(const StreamNotification* table, size_t count) = 0;

  // The stream buffer, once created.
  virtual uint32_t Status() = 0;
  virtual StreamResult Restore() = 0;
  // The ring offset of the next byte to be played.
  virtual uint32_t PlayCursor() = 0;
  virtual bool Lock(uint32_t offset, uint32_t bytes, StreamLock& lock) = 0;
  // Hands the written parts of a Lock back to the ring.
  virtual void Unlock(const StreamLock& lock) = 0;
  virtual void SetCurrentPosition(uint32_t offset) = 0;
  virtual void PlayLooping() = 0;
};
