// SPDX-License-Identifier: MIT
// The rewind ring: the machine as it stood after each of the last frames, taken by the
// state walk once a frame, to step back through one frame at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bus/machine.h"

// Frames the ring holds for a number of seconds (60 a second); 0 seconds turns it off.
constexpr int RewindFramesFor(int seconds) { return seconds > 0 ? seconds * 60 : 0; }
constexpr int DefaultRewindSeconds = 10;
// More than an hour is not kept: the ring's memory stays bounded (about 3 MiB for 10 s).
constexpr int MaxRewindSeconds = 3600;

// A ring of snapshots of fixed size. Each holds what the state walk names, the dots
// packed eight to a byte and the dots that the next frame overwrites left out.
class RewindRing {
 public:
  // Room for frames snapshots, allocated here (never on the frame's path).
  explicit RewindRing(int frames);

  int Capacity() const { return capacity_; }
  int Count() const { return count_; }
  // Bytes of one snapshot, and of the whole ring.
  static std::size_t SnapshotBytes();
  std::size_t Bytes() const { return storage_size_; }

  // Takes the machine as the newest snapshot, dropping the oldest when full.
  void Record(const Machine& m);

  // Drops the newest snapshot and puts the machine back to the one before it, which
  // becomes the newest; dots is given that frame's dots and previous the dots of the frame
  // before it (its own dots when the ring holds nothing older), so that the picture can
  // be shaded as it was shown. False, with nothing changed, when the ring holds fewer
  // than two snapshots.
  bool StepBack(Machine& m, uint8_t* dots, uint8_t* previous);

  // One frame back as StepBack, with the picture shaded as it was shown (at the machine's
  // contrast, grey or not) into colours, LcdDots of them.
  bool StepBackPicture(Machine& m, bool grey, uint32_t* colours);

  void Clear() { count_ = 0; }

 private:
  uint8_t* Slot(int index) { return storage_.get() + static_cast<std::size_t>(index) * SnapshotBytes(); }
  int capacity_;
  int newest_ = -1;  // slot of the newest snapshot
  int count_ = 0;
  std::size_t storage_size_;
  std::unique_ptr<uint8_t[]> storage_;
  // The step back's scratch: the dots of the frame shown and of the one before it.
  std::unique_ptr<uint8_t[]> dots_, previous_;
};
