// SPDX-License-Identifier: MIT
// The sound thread's wake-up event and the copy into a ring.
#include "sound/audio_stream.h"

#include <chrono>
#include <cstring>

// The flag under the mutex carries the signal, so one sent before the wait is kept, and several
// before a wait merge into one.
void AutoResetEvent::Signal() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = true;
  }
  changed_.notify_one();
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  // Testing the flag also ignores spurious wake-ups.
  if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
    return false;
  signalled_ = false;
  return true;
}

bool CopyIntoRing(uint8_t* ring, uint32_t ringBytes, uint32_t offset, const uint8_t* data, uint32_t bytes) {
  if (ring == nullptr || offset >= ringBytes || bytes == 0 || bytes > ringBytes) return false;
  // With 16384 ring bytes, 1024 bytes at 16000 split into 384 and 640.
  const uint32_t first = bytes < ringBytes - offset ? bytes : ringBytes - offset;
  std::memcpy(ring + offset, data, first);
  if (first < bytes) std::memcpy(ring, data + first, bytes - first);
  return true;
}
