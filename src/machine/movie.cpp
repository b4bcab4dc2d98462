// SPDX-License-Identifier: MIT
// Input movies: the keys' runs, and the movie file in both directions.
#include "machine/movie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "files/files.h"
#include "files/little_endian.h"

// Packs the keys held at one moment into a bit mask, keeps a recording as runs of frames with
// equal masks, and turns those runs into movie file bytes and back. ReadHeldKeys and ApplyHeldKeys
// move a mask out of and into the machine. MovieKeys holds two parallel vectors, the runs and
// their running ends, which must change together. DecodeMovie rebuilds the runs through AppendRun
// and hands over a movie after its last check; ReadMovie and WriteMovieFile put file access around
// the bytes.
HeldKeys ReadHeldKeys(const Machine& machine) {
  HeldKeys keys = 0;
  for (int k = 0; k < KeyCount; ++k) {
    if (machine.KeyState[k].load(std::memory_order_relaxed) != 0) keys |= static_cast<HeldKeys>(1u << k);
  }
  return keys;
}

void ApplyHeldKeys(Machine& machine, HeldKeys keys) {
  // A key whose bit is clear is stored as 0, so a key held before the call is released. With the
  // mask 0x005, keys 0 and 2 become 1 and the others 0.
  for (int k = 0; k < KeyCount; ++k) machine.KeyState[k].store((keys >> k) & 1, std::memory_order_relaxed);
}

HeldKeys MovieKeys::KeysAt(uint64_t frame) const {
  // ends_ rises strictly, so the first end above frame belongs to the run that holds it. Runs of 3
  // and 2 frames have the ends 3 and 5: frame 2 finds the first run, frame 3 the second, and frame
  // 5 finds none and gives 0.
  const auto run = std::upper_bound(ends_.begin(), ends_.end(), frame);
  return run == ends_.end() ? 0 : runs_[static_cast<std::size_t>(run - ends_.begin())].keys;
}

bool MovieKeys::Append(HeldKeys keys) { return AppendRun(keys, 1); }

bool MovieKeys::AppendRun(HeldKeys keys, uint32_t frames) {
  // The sum is 64-bit and cannot wrap; the limit keeps the total, and so a merged run's count,
  // within 32 bits.
  if (frames == 0 || FrameCount() + frames > MovieFrameLimit) return false;
  if (!runs_.empty() && runs_.back().keys == keys) {
    runs_.back().frames += frames;
    ends_.back() += frames;
  } else {
    runs_.push_back({keys, frames});
    // FrameCount() reads ends_ alone, so it still gives the total before this run although runs_
    // already has it.
    ends_.push_back(FrameCount() + frames);
  }
  return true;
}

void MovieKeys::Truncate(uint64_t frames) {
  while (!runs_.empty() && FrameCount() > frames) {
    const uint64_t begin = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
    // With runs of 3 and 2 frames, Truncate(3) drops the second run whole, because it begins at 3,
    // while Truncate(4) shortens it to 1 frame. The >= keeps a run of zero frames from being left
    // behind.
    if (begin >= frames) {
      runs_.pop_back();
      ends_.pop_back();
    } else {
      runs_.back().frames = static_cast<uint32_t>(frames - begin);
      ends_.back() = frames;
    }
  }
}

void MovieKeys::Clear() {
  runs_.clear();
  ends_.clear();
}

const char* MovieErrorText(MovieError error) {
  switch (error) {
    case MovieError::None: return "";
    case MovieError::Missing: return "No movie has been recorded here.";
    case MovieError::Unreadable: return "The movie file cannot be read.";
    case MovieError::NotAMovie: return "This file is not a movie.";
    case MovieError::Truncated: return "This movie is truncated.";
    case MovieError::Corrupt: return "This movie is corrupt.";
    case MovieError::OtherVersion: return "This movie was recorded by another version.";
    case MovieError::OtherCartridge: return "This movie belongs to another cartridge.";
    case MovieError::TooLarge: return "This movie is too large.";
    case MovieError::WriteFailed: return "The movie could not be written.";
  }
  return "";
}

namespace {

// The CRC-32 of the whole file but its own four bytes (28-31): the header before them,
// then everything after the header.
uint32_t MovieCrc(const uint8_t* file, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, file, 28);
  // A movie is far below zlib's 4 GiB a call.
  crc = crc32(crc, file + MovieHeaderBytes, static_cast<uInt>(size - MovieHeaderBytes));
  return static_cast<uint32_t>(crc);
}

}  // namespace

std::vector<uint8_t> EncodeMovie(uint32_t cartridgeCrc, const std::vector<uint8_t>& startState, const MovieKeys& keys) {
  const std::size_t runsBytes = keys.Runs().size() * MovieRunBytes;
  std::vector<uint8_t> file(MovieHeaderBytes + startState.size() + runsBytes);
  uint8_t* h = file.data();
  std::memcpy(h, MovieMagic, sizeof MovieMagic);
  PutLe16(h + 8, MovieVersion);
  PutLe16(h + 10, startState.empty() ? 0 : MovieFlagStartState);
  PutLe32(h + 12, cartridgeCrc);
  PutLe32(h + 16, static_cast<uint32_t>(keys.FrameCount()));
  PutLe32(h + 20, static_cast<uint32_t>(startState.size()));
  PutLe32(h + 24, static_cast<uint32_t>(runsBytes));
  if (!startState.empty()) std::memcpy(h + MovieHeaderBytes, startState.data(), startState.size());
  uint8_t* run = h + MovieHeaderBytes + startState.size();
  for (const MovieKeys::Run& r : keys.Runs()) {
    PutLe16(run, r.keys);
    PutLe32(run + 2, r.frames);
    run += MovieRunBytes;
  }
  // Written last, since the CRC covers the header fields and the body filled in above.
  PutLe32(h + 28, MovieCrc(h, file.size()));
  return file;
}

MovieError DecodeMovie(const uint8_t* bytes, std::size_t size, uint32_t cartridgeCrc, Movie& out) {
  if (size == 0) return MovieError::Truncated;
  // Comparing no more than size bytes lets a file cut off inside the magic go on to the Truncated
  // answer below.
  if (std::memcmp(bytes, MovieMagic, std::min(size, sizeof MovieMagic)) != 0) return MovieError::NotAMovie;
  if (size < MovieHeaderBytes) return MovieError::Truncated;
  // The version first: another version may lay out the rest of its header otherwise.
  const uint16_t flags = GetLe16(bytes + 10);
  if (GetLe16(bytes + 8) != MovieVersion || (flags & ~MovieFlagStartState) != 0) return MovieError::OtherVersion;
  const uint32_t frames = GetLe32(bytes + 16);
  const uint32_t stateBytes = GetLe32(bytes + 20);
  const uint32_t runsBytes = GetLe32(bytes + 24);
  if (stateBytes > StateFileLimit || runsBytes > MovieRunsLimit) return MovieError::TooLarge;
  const std::size_t body = std::size_t{stateBytes} + runsBytes;
  // size is at least MovieHeaderBytes by now, so the subtraction cannot wrap.
  if (size - MovieHeaderBytes < body) return MovieError::Truncated;
  if (size - MovieHeaderBytes > body) return MovieError::Corrupt;
  if (GetLe32(bytes + 28) != MovieCrc(bytes, size)) return MovieError::Corrupt;
  // Asked after the CRC, so a damaged cartridge field is reported as Corrupt and not as another
  // cartridge.
  if (GetLe32(bytes + 12) != cartridgeCrc) return MovieError::OtherCartridge;
  // A start state exactly when the flag says so.
  if (((flags & MovieFlagStartState) != 0) != (stateBytes != 0)) return MovieError::Corrupt;
  if (runsBytes % MovieRunBytes != 0) return MovieError::Corrupt;

  std::unique_ptr<DecodedState> start;
  if (stateBytes != 0) {
    start = std::make_unique<DecodedState>();
    // The movie's CRC held: a start that does not decode (or names another cartridge)
    // was never written by a recording.
    if (DecodeState(bytes + MovieHeaderBytes, stateBytes, cartridgeCrc, *start) != StateError::None)
      return MovieError::Corrupt;
  }
  MovieKeys keys;
  const uint8_t* run = bytes + MovieHeaderBytes + stateBytes;
  for (uint32_t i = 0; i < runsBytes / MovieRunBytes; ++i, run += MovieRunBytes) {
    const HeldKeys held = GetLe16(run);
    const uint32_t length = GetLe32(run + 2);
    if ((held & ~AllKeysMask) != 0 || length == 0) return MovieError::Corrupt;
    // A recording merges the frames of equal keys into one run.
    if (!keys.Runs().empty() && keys.Runs().back().keys == held) return MovieError::Corrupt;
    // This also keeps AppendRun within MovieFrameLimit, as frames is a 32-bit count; with length
    // not 0, its result needs no test.
    if (keys.FrameCount() + length > frames) return MovieError::Corrupt;
    keys.AppendRun(held, length);
  }
  if (keys.FrameCount() != frames) return MovieError::Corrupt;

  // out is first touched here, after the last check, which leaves it unchanged on a refusal.
  out.CartridgeCrc = cartridgeCrc;
  out.Start = std::move(start);
  out.Keys = std::move(keys);
  return MovieError::None;
}

MovieError ReadMovie(const std::string& path, uint32_t cartridgeCrc, Movie& out) {
  std::string text;
  const FileResult read = ReadWholeFile(path, MovieFileLimit, text);
  if (read.error == FileError::TooLarge) return MovieError::TooLarge;
  if (read.error == FileError::NotFound) return MovieError::Missing;
  if (!read) return MovieError::Unreadable;
  return DecodeMovie(reinterpret_cast<const uint8_t*>(text.data()), text.size(), cartridgeCrc, out);
}

MovieError WriteMovieFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < MovieHeaderBytes) return MovieError::WriteFailed;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return WriteFileAtomically(path, text) ? MovieError::None : MovieError::WriteFailed;
}
