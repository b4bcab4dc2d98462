// SPDX-License-Identifier: MIT
// The audio output as the sound thread sees it: a looping ring of samples with a play
// cursor, written a block at a time, and a wake-up at chosen ring offsets; audio_sdl
// implements it on SDL2.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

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

// The steps of a stream's set-up that a platform may fail, in the set-up's order, as bits
// of a set. A platform without the notion of a step never fails it.
enum StreamStep : uint32_t {
  StepDevice = 1u << 0,           // the output device
  StepCooperativeLevel = 1u << 1, // the program's claim on the device
  StepPrimaryBuffer = 1u << 2,    // the device's own mixing buffer
  StepPrimaryFormat = 1u << 3,    // that buffer's format
  StepStreamBuffer = 1u << 4,     // the ring
  StepWakeUpInterface = 1u << 5,  // the interface of the wake-ups
  StepWakeUpPositions = 1u << 6,  // the wake-ups' places in the ring
};
using StreamSteps = uint32_t;

// What the stream is doing.
enum class StreamState {
  Stopped,  // not open, not started, or a platform that cannot say
  Playing,  // started and playing its ring in a loop
  Lost,     // started, and its device has gone away: it plays no more until reopened
};

// A wake-up that the output signals from its own thread.
class WakeEvent {
 public:
  virtual ~WakeEvent() = default;
  virtual void Signal() = 0;
  // Waits until signalled or until timeoutMs have passed; true when signalled.
  virtual bool Wait(uint32_t timeoutMs) = 0;
};

// The wake-up the sound thread waits on: one Signal releases one Wait, then it is clear
// again; a Signal with no one waiting releases the next Wait at once.
class AutoResetEvent final : public WakeEvent {
 public:
  void Signal() override;
  bool Wait(uint32_t timeoutMs) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

// One wake-up: the event is signalled as the play cursor passes the byte at offset.
struct StreamNotification {
  uint32_t offset;
  WakeEvent* event;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;

  // Opens the device and a ring of bytes in format: silent, the play cursor at its start,
  // not yet playing. Returns the steps that failed (0: none); after a failed device,
  // primary buffer or ring nothing further is tried.
  virtual StreamSteps Open(const StreamFormat& format, uint32_t bytes) = 0;
  // Replaces the wake-ups with the table's count entries; a count of 0 removes them all,
  // after which no event is touched. Returns the steps that failed.
  virtual StreamSteps SetWakeUps(const StreamNotification* table, size_t count) = 0;
  // Starts looped playback from the play cursor.
  virtual void Start() = 0;
  // Closes the device and drops the ring and the wake-ups: the stream is as before its
  // Open, which may be tried again.
  virtual void Close() = 0;

  virtual StreamState State() = 0;
  // The ring offset of the next byte to be played.
  virtual uint32_t PlayCursor() = 0;
  // Writes bytes of data into the ring from offset on, wrapping to the ring's start.
  // False, with nothing written, without a ring or when the range does not fit in it.
  virtual bool Write(uint32_t offset, const uint8_t* data, uint32_t bytes) = 0;
};

// The one copy into a ring of ringBytes: bytes of data from offset on, what passes the end
// from the start. False, with nothing copied, when offset is outside the ring or bytes is
// 0 or more than the ring.
bool CopyIntoRing(uint8_t* ring, uint32_t ringBytes, uint32_t offset, const uint8_t* data, uint32_t bytes);
