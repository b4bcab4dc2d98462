// SPDX-License-Identifier: MIT
// Input movies: the held keys of every frame of a run, from power-on or from a machine
// state, so that the run can be played again bit for bit. The movie file: a 32-byte
// little-endian header, the start state (a whole state file) if there is one, then the
// keys as runs of frames that hold the same keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/state.h"

// The held keys of one frame: bit k set while button k (KeyIndex order) is held.
using HeldKeys = uint16_t;
constexpr HeldKeys AllKeysMask = (1u << KeyCount) - 1;

// The keys held at this moment in the machine's KeyState, and the same put back.
HeldKeys ReadHeldKeys(const Machine& machine);
void ApplyHeldKeys(Machine& machine, HeldKeys keys);

// The keys of every frame, as runs: frames 0 .. N-1 each hold some keys.
class MovieKeys {
 public:
  struct Run {
    HeldKeys keys;
    uint32_t frames;  // at least 1; two runs in a row never hold the same keys
  };

  uint64_t FrameCount() const { return ends_.empty() ? 0 : ends_.back(); }
  const std::vector<Run>& Runs() const { return runs_; }
  // The keys of frame (below FrameCount()).
  HeldKeys KeysAt(uint64_t frame) const;
  // One more frame at the end; false, with nothing changed, when the movie already holds
  // MovieFrameLimit frames.
  bool Append(HeldKeys keys);
  // frames (at least 1) more frames of the same keys at the end; false, with nothing
  // changed, for none or past MovieFrameLimit.
  bool AppendRun(HeldKeys keys, uint32_t frames);
  // Drops the frames from frames on (nothing when there are no more than that).
  void Truncate(uint64_t frames);
  void Clear();

 private:
  std::vector<Run> runs_;
  std::vector<uint64_t> ends_;  // the frame after each run's last
};

// A movie: the cartridge it was recorded on, where it starts (power-on, or the machine
// state it holds), and the keys of every frame from there.
struct Movie {
  uint32_t CartridgeCrc = 0;
  // Null: the machine at power-on with the cartridge. Else the state the first frame
  // starts from (its picture shown, as a loaded state shows it).
  std::unique_ptr<DecodedState> Start;
  MovieKeys Keys;
};

// ---- The movie file ----
//   0  "ZNTVMOVI"             8  u16 version (1)        10  u16 flags (bit 0: a start state)
//  12  u32 cartridge CRC-32  16  u32 frames            20  u32 start state's bytes
//  24  u32 the runs' bytes   28  u32 CRC-32 of the whole file but these four bytes
// then the start state (a state file, as EncodeState writes it) and the runs, each a u16
// of held keys (bits 0-8) and a u32 count of frames.

constexpr uint8_t MovieMagic[8] = {'Z', 'N', 'T', 'V', 'M', 'O', 'V', 'I'};
constexpr uint16_t MovieVersion = 1;
constexpr uint16_t MovieFlagStartState = 1;
constexpr std::size_t MovieHeaderBytes = 32;
constexpr std::size_t MovieRunBytes = 6;
// The frame count is a u32; the runs' bytes are capped at 16 MiB (a change of keys every
// frame for more than thirteen hours), the start at a whole state file.
constexpr uint64_t MovieFrameLimit = 0xFFFFFFFFu;
constexpr uint32_t MovieRunsLimit = 16u << 20;
constexpr std::size_t MovieFileLimit = MovieHeaderBytes + StateFileLimit + MovieRunsLimit;

enum class MovieError {
  None,
  Missing,         // no such file
  Unreadable,      // not a regular file, or not readable
  NotAMovie,       // not a movie file at all
  Truncated,       // shorter than its header or its lengths say
  Corrupt,         // the CRC does not match, or a value no recording writes
  OtherVersion,    // another version, or flags this version does not know
  OtherCartridge,  // recorded on another cartridge
  TooLarge,        // lengths past the format's limits
  WriteFailed,     // the file could not be written
};

// The message shown for a refusal ("This movie belongs to another cartridge.").
const char* MovieErrorText(MovieError error);

// The movie file's bytes. startState is the start's state file (EncodeState,
// EncodeLiveState), empty for a movie from power-on.
std::vector<uint8_t> EncodeMovie(uint32_t cartridgeCrc, const std::vector<uint8_t>& startState, const MovieKeys& keys);

// Decodes a whole movie file for the cartridge whose CRC-32 is cartridgeCrc into out,
// checking everything first: the header, the version and flags, the lengths, the CRC, the
// cartridge, the start state and the runs. On a refusal out is left as it was.
MovieError DecodeMovie(const uint8_t* bytes, std::size_t size, uint32_t cartridgeCrc, Movie& out);

// Reads and decodes the movie file at path (a whole regular file, at most MovieFileLimit
// bytes). Nothing of any machine is touched.
MovieError ReadMovie(const std::string& path, uint32_t cartridgeCrc, Movie& out);
// Writes the movie file atomically (the old file or the new one, whole, at every moment).
MovieError WriteMovieFile(const std::string& path, const std::vector<uint8_t>& bytes);
