// SPDX-License-Identifier: MIT
// The profile.
#include "debug/profile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bus/machine.h"

// Counts instructions per address frame by frame and turns the counts into a ranked table. Count
// fills the array of the current frame, EndFrame packs its nonzero entries into the ring, and
// Counts adds up the ring and the unfinished frame for BuildProfile, whose report FormatProfile
// prints. The list of touched addresses names the nonzero entries of the array, so clearing never
// scans the whole address space. SetFrames must have been given a nonzero number before Count
// runs, because the array does not exist until then.
void Profiler::SetFrames(uint32_t frames) {
  frames_ = frames;
  Clear();
  if (frames == 0) {
    // Swapping with an empty temporary gives the memory back, which clear() need not do. Clear has
    // to run earlier, as it indexes current_.
    std::vector<uint32_t>().swap(current_);
    std::vector<uint32_t>().swap(touched_);
  } else if (current_.empty()) {
    current_.assign(static_cast<std::size_t>(AddressMask) + 1, 0);
  }
}

void Profiler::EndFrame() {
  if (!on()) return;
  std::vector<std::pair<uint32_t, uint32_t>> frame;
  frame.reserve(touched_.size());
  for (uint32_t pc : touched_) {
    frame.push_back({pc, current_[pc]});
    // Count lists an address only when its counter was 0, so the reset lets it be listed again
    // next frame.
    current_[pc] = 0;
  }
  touched_.clear();
  // A frame without counts is stored too and pushes older ones out.
  ring_.push_back(std::move(frame));
  while (ring_.size() > frames_) ring_.pop_front();
}

void Profiler::Clear() {
  for (uint32_t pc : touched_) current_[pc] = 0;
  touched_.clear();
  ring_.clear();
}

std::vector<std::pair<uint32_t, uint64_t>> Profiler::Counts() const {
  std::map<uint32_t, uint64_t> sum;
  for (const auto& frame : ring_) {
    for (const auto& [pc, n] : frame) sum[pc] += n;
  }
  for (uint32_t pc : touched_) sum[pc] += current_[pc];
  return {sum.begin(), sum.end()};
}

ProfileReport BuildProfile(const std::vector<std::pair<uint32_t, uint64_t>>& counts, uint32_t frames,
                           const SymbolTable* symbols, bool partFrame) {
  ProfileReport report;
  report.frames = frames;
  report.partFrame = partFrame;
  std::map<std::pair<uint32_t, std::string>, uint64_t> groups;  // (address, name)
  for (const auto& [pc, n] : counts) {
    report.total += n;
    std::optional<uint32_t> at = symbols ? symbols->AddressAtOrBelow(pc) : std::nullopt;
    if (at) {
      groups[{*at, symbols->At(*at).front().name}] += n;
    } else {
      // With no label at or below it, $00123 goes to the block "$00100-$001FF".
      const uint32_t block = pc & ~0xFFu;
      char name[32];
      std::snprintf(name, sizeof name, "$%05X-$%05X", block, block + 0xFF);
      groups[{block, name}] += n;
    }
  }
  for (const auto& [key, n] : groups) {
    ProfileRow row;
    row.address = key.first;
    row.name = key.second;
    row.instructions = n;
    row.share = report.total ? static_cast<double>(n) / static_cast<double>(report.total) : 0;
    report.rows.push_back(std::move(row));
  }
  // The map yields rows by address, and the stable sort keeps that order among equal counts.
  std::stable_sort(report.rows.begin(), report.rows.end(),
                   [](const ProfileRow& a, const ProfileRow& b) { return a.instructions > b.instructions; });
  return report;
}

std::string FormatProfile(const ProfileReport& report, std::size_t maxRows) {
  char line[160];
  std::snprintf(line, sizeof line, "profile of %u frame%s%s: %llu instructions\n", report.frames, report.frames == 1 ? "" : "s",
                report.partFrame ? " and part of one" : "", static_cast<unsigned long long>(report.total));
  std::string out = line;
  for (std::size_t i = 0; i < report.rows.size() && i < maxRows; ++i) {
    const ProfileRow& r = report.rows[i];
    std::snprintf(line, sizeof line, "%6.1f%% %10llu  %s\n", 100.0 * r.share, static_cast<unsigned long long>(r.instructions),
                  r.name.c_str());
    out += line;
  }
  if (report.rows.size() > maxRows) out += "... and " + std::to_string(report.rows.size() - maxRows) + " more\n";
  return out;
}
