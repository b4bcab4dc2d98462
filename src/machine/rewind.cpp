// SPDX-License-Identifier: MIT
// The rewind ring: fixed-size snapshots written and read by the state walk, the machine's
// one ring, and the step back with its picture.
#include "machine/rewind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/shading.h"
#include "machine/state.h"

namespace {

constexpr int PackedDots = LcdDots / 8;

// Eight dots (each 0 or not) into the eight bits of a byte, dot i into bit i.
inline uint8_t PackEight(const uint8_t* dots) {
  uint64_t v;
  std::memcpy(&v, dots, 8);
  // Every byte to 0 or 1 (bit 7 of (b & 0x7F) + 0x7F, or b, is set when b is not 0).
  v = ((((v & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | v) >> 7) & 0x0101010101010101ull;
  // Byte k's bit lands on bit 56 + k, with no two products on one bit.
  return static_cast<uint8_t>((v * 0x0102040810204080ull) >> 56);
}

// The eight dots of each byte value, as 0 and 1 bytes.
struct UnpackTable {
  uint64_t eight[256];
  constexpr UnpackTable() : eight() {
    for (int b = 0; b < 256; ++b) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>((b >> i) & 1) << (8 * i);
      eight[b] = v;
    }
  }
};
constexpr UnpackTable Unpack{};

void UnpackDots(const uint8_t* packed, uint8_t* dots) {
  for (int i = 0; i < PackedDots; ++i) std::memcpy(dots + 8 * i, &Unpack.eight[packed[i]], 8);
}

// Counts the bytes of a snapshot.
struct SnapshotSizer {
  std::size_t bytes = 0;
  void Chunk(uint32_t) {}
  void Word(uint32_t&) { bytes += 4; }
  void Signed(int32_t&) { bytes += 4; }
  void Byte(uint8_t&) { bytes += 1; }
  void Bytes(uint8_t*, std::size_t n) { bytes += n; }
  void Dots(uint8_t*) { bytes += PackedDots; }
  void Scratch(uint8_t*) {}
};

// Writes the walk into a snapshot: the fields as they lie in memory (the snapshot never
// leaves this process), the dots packed, the scratch dots left out.
struct SnapshotWriter {
  uint8_t* at;
  void Chunk(uint32_t) {}
  void Word(uint32_t& v) { Put(&v, 4); }
  void Signed(int32_t& v) { Put(&v, 4); }
  void Byte(uint8_t& v) { *at++ = v; }
  void Bytes(uint8_t* p, std::size_t n) { Put(p, n); }
  void Dots(uint8_t* p) {
    for (int i = 0; i < PackedDots; ++i) *at++ = PackEight(p + 8 * i);
  }
  void Scratch(uint8_t*) {}
  void Put(const void* p, std::size_t n) {
    std::memcpy(at, p, n);
    at += n;
  }
};

// Reads a snapshot back into the walk's fields. The scratch dots become the dots
// themselves, as the frame that the snapshot ends drew them.
struct SnapshotReader {
  const uint8_t* at;
  const uint8_t* dots = nullptr;
  void Chunk(uint32_t) {}
  void Word(uint32_t& v) { Get(&v, 4); }
  void Signed(int32_t& v) { Get(&v, 4); }
  void Byte(uint8_t& v) { v = *at++; }
  void Bytes(uint8_t* p, std::size_t n) { Get(p, n); }
  void Dots(uint8_t* p) {
    UnpackDots(at, p);
    dots = p;
    at += PackedDots;
  }
  void Scratch(uint8_t* p) {
    if (dots != nullptr) std::memcpy(p, dots, LcdDots);
  }
  void Get(void* p, std::size_t n) {
    std::memcpy(p, at, n);
    at += n;
  }
};

// The snapshot's layout: its size, and where the dots sit within it. The walk is a template
// over its visitor; this one counts bytes and never touches the machine's fields, so
// the walk is run over a machine that is never read.
struct SnapshotLayout {
  std::size_t bytes = 0;
  std::size_t dotsAt = 0;
};

constexpr SnapshotLayout LayoutOfSnapshots() {
  // Fields in the walk's order: MEM, the CPU's twelve fields, CNTR, LCD.
  SnapshotLayout layout;
  layout.bytes = StateMemoryBytes + 11 * 4 + 1 + 4 + 4 + 4;
  layout.dotsAt = layout.bytes;
  layout.bytes += PackedDots;
  return layout;
}
constexpr SnapshotLayout Layout = LayoutOfSnapshots();

}  // namespace

std::size_t RewindRing::SnapshotBytes() { return Layout.bytes; }

RewindRing::RewindRing(int frames)
    : capacity_(std::max(frames, 0)),
      storage_size_(static_cast<std::size_t>(capacity_) * SnapshotBytes()),
      storage_(capacity_ > 0 ? new uint8_t[storage_size_] : nullptr),
      dots_(new uint8_t[LcdDots]),
      previous_(new uint8_t[LcdDots]) {
  // The layout above must be the walk's: checked once a ring is made.
  auto probe = std::make_unique<Machine>();
  SnapshotSizer sizer;
  WalkMachine(sizer, *probe);
  struct Finder : SnapshotSizer {
    std::size_t found = 0;
    void Dots(uint8_t*) {
      found = bytes;
      bytes += PackedDots;
    }
  } finder;
  WalkMachine(finder, *probe);
  if (sizer.bytes != Layout.bytes || finder.found != Layout.dotsAt) std::abort();
}

void RewindRing::Record(const Machine& m) {
  if (capacity_ == 0) return;
  newest_ = (newest_ + 1) % capacity_;
  count_ = std::min(count_ + 1, capacity_);
  SnapshotWriter writer{Slot(newest_)};
  // The writer only reads the fields.
  WalkMachine(writer, const_cast<Machine&>(m));
}

bool RewindRing::StepBack(Machine& m, uint8_t* dots, uint8_t* previous) {
  if (count_ < 2) return false;
  newest_ = (newest_ + capacity_ - 1) % capacity_;
  --count_;
  SnapshotReader reader{Slot(newest_)};
  WalkMachine(reader, m);
  UnpackDots(Slot(newest_) + Layout.dotsAt, dots);
  if (count_ >= 2)
    UnpackDots(Slot((newest_ + capacity_ - 1) % capacity_) + Layout.dotsAt, previous);
  else
    std::memcpy(previous, dots, LcdDots);
  return true;
}

bool RewindRing::StepBackPicture(Machine& m, bool grey, uint32_t* colours) {
  if (!StepBack(m, dots_.get(), previous_.get())) return false;
  ShadeDots(dots_.get(), previous_.get(), m.LcdContrast, grey, colours);
  return true;
}
