// SPDX-License-Identifier: MIT
// The profile: the instructions run at each address over the last N frames, and the
// table made of them, per label (or per 256-byte block without labels), sorted, with each
// row's share of the work.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "debug/symbols.h"

class Profiler {
 public:
  // Counts over the last `frames` frames (0 turns it off); starts empty.
  void SetFrames(uint32_t frames);
  uint32_t frames() const { return frames_; }
  bool on() const { return frames_ != 0; }

  // One instruction run at pc (the debugger calls it while on).
  void Count(uint32_t pc) {
    if (current_[pc]++ == 0) touched_.push_back(pc);
  }
  // The frame in progress ends: it joins the last frames, the oldest beyond N leaves.
  void EndFrame();
  void Clear();

  // Frames held whole, at most frames(); and whether the frame in progress has counts.
  uint32_t framesHeld() const { return static_cast<uint32_t>(ring_.size()); }
  bool partFrame() const { return !touched_.empty(); }
  // The instructions at each address over the frames held and the one in progress, by address.
  std::vector<std::pair<uint32_t, uint64_t>> Counts() const;

 private:
  uint32_t frames_ = 0;
  std::vector<uint32_t> current_;  // per address, the frame in progress (allocated while on)
  std::vector<uint32_t> touched_;  // the addresses of current_ that are not 0
  std::deque<std::vector<std::pair<uint32_t, uint32_t>>> ring_;
};

struct ProfileRow {
  std::string name;        // the label, or "$00100-$001FF" for a block
  uint32_t address = 0;    // the label's, or the block's first
  uint64_t instructions = 0;
  double share = 0;        // of all the instructions counted, 0..1
};

struct ProfileReport {
  uint32_t frames = 0;     // the whole frames the counts cover
  bool partFrame = false;  // and part of the one in progress
  uint64_t total = 0;
  std::vector<ProfileRow> rows;  // most instructions first; ties by address
};

// The counts grouped by the code label at or below each address (the addresses below
// every label, or all of them with no labels, by 256-byte block).
ProfileReport BuildProfile(const std::vector<std::pair<uint32_t, uint64_t>>& counts, uint32_t frames,
                           const SymbolTable* symbols, bool partFrame = false);

// The table as text: a head line, then "  41.2%   12345  name" rows (at most maxRows).
std::string FormatProfile(const ProfileReport& report, std::size_t maxRows = 20);
