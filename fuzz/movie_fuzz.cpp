// SPDX-License-Identifier: MIT
// Fuzzes the movie reader: any bytes as a movie file. Each input is either refused with a
// reason and the movie it was read into left as it was, or read whole: written again it
// reads back the same, and it plays on a session, from its start, frame by frame to its
// end. The mutator also changes the runs and the header's counts of real movies and
// puts the lengths and the CRC right, so that the checks behind the CRC are reached.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "display/frame_buffer.h"
#include "machine/movie.h"
#include "session/movie_session.h"
#include "session/play_session.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "movie reader: %s\n", what);
  std::abort();
}

bool SameRuns(const MovieKeys& a, const MovieKeys& b) {
  if (a.FrameCount() != b.FrameCount() || a.Runs().size() != b.Runs().size()) return false;
  for (std::size_t i = 0; i < a.Runs().size(); ++i) {
    if (a.Runs()[i].keys != b.Runs()[i].keys || a.Runs()[i].frames != b.Runs()[i].frames) return false;
  }
  return true;
}

// The CRC in bytes 28-31: the header before it and everything after the header.
void FixCrc(uint8_t* file, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, file, 28);
  crc = crc32(crc, file + MovieHeaderBytes, static_cast<uInt>(size - MovieHeaderBytes));
  PutLe32(file + 28, static_cast<uint32_t>(crc));
}

// One session for every input, with a small image in it.
struct Rig {
  Rig() {
    CreateFrameBuffer(session.screen(), FrameWidth, FrameHeight);
    std::vector<uint8_t> image(0x2200, 0);
    // LD BR,#20; LD HL,#1500; loop: LD A,[BR:52]; LD [HL],A; JRS loop  (the keys into RAM)
    const uint8_t code[] = {0xB4, 0x20, 0xC5, 0x00, 0x15, 0x44, 0x52, 0x68, 0xF1, 0xFC};
    std::memcpy(image.data() + 0x9A, code, sizeof code);
    session.LoadImage(image.data(), image.size());
    session.Steps.Present = [](Screen&) {};
  }
  PlaySession session;
  MovieSession movie{session};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig* rig = new Rig;
  // The cartridge the movie names counts as the loaded one, so that the checks behind the
  // cartridge's are reached.
  const uint32_t cartridge = size >= 16 ? Le32(data + 12) : 0;
  Movie movie;
  movie.CartridgeCrc = 0x1234567;
  movie.Keys.AppendRun(3, 2);
  const MovieError error = DecodeMovie(data, size, cartridge, movie);
  if (error != MovieError::None) {
    if (MovieErrorText(error)[0] == '\0') Fail("a refusal without a message");
    if (movie.CartridgeCrc != 0x1234567 || movie.Keys.FrameCount() != 2 || movie.Start != nullptr)
      Fail("a refused movie changed what it was read into");
    return 0;
  }
  if (movie.CartridgeCrc != cartridge) Fail("a movie read for another cartridge");
  if (movie.Start != nullptr && CheckMachineState(*movie.Start->Machine) != nullptr) Fail("a start that does not hold");

  // Read whole: written again, it reads back the same.
  const std::vector<uint8_t> start =
      movie.Start ? EncodeState(*movie.Start->Machine, cartridge, movie.Start->HasPicture ? movie.Start->Picture : nullptr)
                  : std::vector<uint8_t>{};
  const std::vector<uint8_t> again = EncodeMovie(cartridge, start, movie.Keys);
  Movie reread;
  if (DecodeMovie(again.data(), again.size(), cartridge, reread) != MovieError::None) Fail("a movie written again is refused");
  if (!SameRuns(movie.Keys, reread.Keys) || (reread.Start != nullptr) != (movie.Start != nullptr))
    Fail("a movie written again reads back otherwise");

  // Played: from its start, the first frames with their keys (a long one is cut short).
  Machine& m = rig->session.machine();
  m.CartridgeCrc = cartridge;
  const uint64_t length = movie.Keys.FrameCount();
  const MovieKeys keys = movie.Keys;
  if (rig->movie.StartPlaying(std::move(movie)) != MovieError::None) Fail("a movie of the loaded cartridge not played");
  rig->session.SetFrameObserver(&rig->movie);
  const uint64_t frames = length < 4 ? length : 4;
  for (uint64_t f = 0; f < frames; ++f) {
    rig->session.PlayFrame();
    if (ReadHeldKeys(m) != keys.KeysAt(f)) Fail("a played frame without the movie's keys");
  }
  if (rig->movie.Frame() != frames) Fail("the player's frame is not the frames played");
  if (m.Cpu.PC > 0xFFFFF || m.Cpu.SP > 0xFFFF) Fail("the CPU left its ranges");
  rig->movie.Stop();
  rig->session.SetFrameObserver(nullptr);
  return 0;
}

// Mostly, for a movie: the runs (and now and then the frame count or the flags) mutated,
// then the header's lengths and the CRC put right. Otherwise, or for inputs that are not
// movies, libFuzzer's own mutation of the raw bytes.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 4 == 0 || size < MovieHeaderBytes || std::memcmp(data, MovieMagic, sizeof MovieMagic) != 0)
    return LLVMFuzzerMutate(data, size, maxSize);
  const uint32_t stateBytes = Le32(data + 20);
  if (stateBytes > size - MovieHeaderBytes) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t runsAt = MovieHeaderBytes + stateBytes;
  size_t runs = LLVMFuzzerMutate(data + runsAt, size - runsAt, maxSize - runsAt);
  const size_t total = runsAt + runs;
  PutLe32(data + 24, static_cast<uint32_t>(runs));
  // Mostly the frame count the runs add up to, so that the runs' own checks are reached.
  if (random() % 8 != 0) {
    uint64_t frames = 0;
    for (size_t at = runsAt; at + MovieRunBytes <= total; at += MovieRunBytes) frames += Le32(data + at + 2);
    PutLe32(data + 16, static_cast<uint32_t>(frames));
  }
  if (random() % 16 == 0) data[10] ^= 1;
  FixCrc(data, total);
  return total;
}
