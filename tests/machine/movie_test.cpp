// SPDX-License-Identifier: MIT
// Input movies: the keys' runs, the movie file (every field survives it, every damaged or
// foreign file is refused with its reason and nothing changed), and the recorder and
// player over a play session: a played movie gives the recorded run's machine and
// picture, from power-on or from a state, with steps back while recording.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "display/frame_buffer.h"
#include "machine/movie.h"
#include "machine/state.h"
#include "session/movie_session.h"
#include "session/play_session.h"

namespace fs = std::filesystem;

namespace {

std::string Cartridge(const char* name) { return (fs::path(ZANTIVAR_CARTRIDGES) / name).string(); }

// Everything a frame can change or read, the whole address space and the picture shown
// included.
std::vector<uint8_t> MachineAndPicture(const Machine& m, Screen& screen) {
  std::vector<uint8_t> d(m.EmuMemory, m.EmuMemory + EmuMemorySize);
  auto put = [&d](const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    d.insert(d.end(), b, b + n);
  };
  const CpuState& c = m.Cpu;
  const uint32_t words[] = {c.BA, c.HL, c.IX, c.IY, c.BR, c.SC, c.SP, c.PC, c.LastResult,
                            static_cast<uint32_t>(c.BudgetReload), static_cast<uint32_t>(c.BudgetCounter),
                            c.CpuEnabled, m.TimerSliceCount, static_cast<uint32_t>(m.LcdContrast),
                            static_cast<uint32_t>(m.LcdCommandLatch)};
  put(words, sizeof words);
  put(m.LcdPixels, sizeof m.LcdPixels);
  put(m.PreviousLcdPixels, sizeof m.PreviousLcdPixels);
  std::vector<uint32_t> picture(LcdDots);
  ReadLcdPicture(screen, picture.data(), screen.ZoomDivisor.load());
  put(picture.data(), picture.size() * 4);
  return d;
}

// The keys a test drives frame f with: several buttons, overlapping, changing often.
HeldKeys ScriptKeys(uint64_t f) {
  HeldKeys k = 0;
  if (f % 17 < 6) k |= 1u << KeyA;
  if (f % 23 >= 11) k |= 1u << KeyRight;
  if (f >= 40 && f < 44) k |= 1u << KeyShake;
  if (f % 50 == 7) k |= 1u << KeyC;
  return k;
}

// A session with its screen at the Normal size, grey on, the skin composed.
struct Player {
  Player() {
    EXPECT_TRUE(CreateFrameBuffer(session.screen(), FrameWidth, FrameHeight));
    session.screen().ZoomDivisor.store(2);
    session.screen().GreyEmulation.store(1);
    ComposeSkin(session.screen(), 2);
  }
  std::vector<uint8_t> Now() { return MachineAndPicture(session.machine(), session.screen()); }
  PlaySession session;
  MovieSession movie{session};
};

// The CRC a movie file carries in bytes 28-31, over everything else.
void FixCrc(std::vector<uint8_t>& file) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, file.data(), 28);
  crc = crc32(crc, file.data() + 32, static_cast<uInt>(file.size() - 32));
  for (int i = 0; i < 4; ++i) file[28 + i] = static_cast<uint8_t>(crc >> (8 * i));
}
void Put16(std::vector<uint8_t>& f, std::size_t at, uint16_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& f, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& f, std::size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

MovieKeys KeysOf(std::initializer_list<std::pair<HeldKeys, uint32_t>> runs) {
  MovieKeys keys;
  for (auto [held, frames] : runs) EXPECT_TRUE(keys.AppendRun(held, frames));
  return keys;
}

TEST(MovieKeysTest, FramesOfEqualKeysAreOneRunAndTruncateCutsAnywhere) {
  MovieKeys keys;
  for (HeldKeys k : {0, 0, 5, 5, 5, 0, 0x1FF}) EXPECT_TRUE(keys.Append(k));
  ASSERT_EQ(keys.FrameCount(), 7u);
  ASSERT_EQ(keys.Runs().size(), 4u);
  const HeldKeys expected[] = {0, 0, 5, 5, 5, 0, 0x1FF};
  for (uint64_t f = 0; f < 7; ++f) EXPECT_EQ(keys.KeysAt(f), expected[f]) << f;
  EXPECT_EQ(keys.KeysAt(7), 0) << "past the end nothing is held";
  EXPECT_FALSE(keys.AppendRun(3, 0));

  struct Cut {
    uint64_t frames;
    std::size_t runs;
  };
  for (Cut cut : {Cut{9, 4}, Cut{7, 4}, Cut{6, 3}, Cut{4, 2}, Cut{2, 1}, Cut{1, 1}, Cut{0, 0}}) {
    MovieKeys cutKeys = keys;
    cutKeys.Truncate(cut.frames);
    EXPECT_EQ(cutKeys.FrameCount(), std::min<uint64_t>(cut.frames, 7)) << cut.frames;
    EXPECT_EQ(cutKeys.Runs().size(), cut.runs) << cut.frames;
    for (uint64_t f = 0; f < cutKeys.FrameCount(); ++f) EXPECT_EQ(cutKeys.KeysAt(f), expected[f]);
    // Appending after a cut merges with the run it cut into.
    if (cut.frames == 4) {
      cutKeys.Append(5);
      EXPECT_EQ(cutKeys.Runs().size(), 2u);
    }
  }
}

TEST(MovieKeysTest, TheFrameCountStopsAtItsLimit) {
  MovieKeys keys;
  ASSERT_TRUE(keys.AppendRun(1, 0xFFFFFFF0u));
  EXPECT_FALSE(keys.AppendRun(2, 0x10));
  EXPECT_TRUE(keys.AppendRun(2, 0x0F));
  EXPECT_EQ(keys.FrameCount(), MovieFrameLimit);
  EXPECT_FALSE(keys.Append(2));
  EXPECT_EQ(keys.KeysAt(MovieFrameLimit - 1), 2);
}

// The file's header fields and both kinds of start survive a write and a read.
TEST(MovieFileTest, EveryFieldSurvivesTheFile) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("keys.min")));
  for (uint64_t f = 0; f < 30; ++f) p.session.RunFrame();
  const std::vector<uint8_t> state = EncodeLiveState(p.session.machine(), p.session.screen());
  const uint32_t crc = p.session.machine().CartridgeCrc;
  const MovieKeys keys = KeysOf({{0, 3}, {0x101, 1}, {0x1FF, 70000}, {4, 2}});

  for (bool withState : {false, true}) {
    SCOPED_TRACE(withState);
    const std::vector<uint8_t> file = EncodeMovie(crc, withState ? state : std::vector<uint8_t>{}, keys);
    ASSERT_EQ(file.size(), 32 + (withState ? state.size() : 0) + 4 * 6);
    EXPECT_EQ(std::memcmp(file.data(), "ZNTVMOVI\x01\x00", 10), 0);
    EXPECT_EQ(file[10], withState ? 1 : 0);
    EXPECT_EQ(Get32(file, 12), crc);
    EXPECT_EQ(Get32(file, 16), 70006u);
    EXPECT_EQ(Get32(file, 20), withState ? state.size() : 0);
    EXPECT_EQ(Get32(file, 24), 24u);

    Movie movie;
    ASSERT_EQ(DecodeMovie(file.data(), file.size(), crc, movie), MovieError::None);
    EXPECT_EQ(movie.CartridgeCrc, crc);
    ASSERT_EQ(movie.Keys.Runs().size(), keys.Runs().size());
    for (std::size_t i = 0; i < keys.Runs().size(); ++i) {
      EXPECT_EQ(movie.Keys.Runs()[i].keys, keys.Runs()[i].keys);
      EXPECT_EQ(movie.Keys.Runs()[i].frames, keys.Runs()[i].frames);
    }
    ASSERT_EQ(movie.Start != nullptr, withState);
    if (withState) {
      // The start is the state itself: encoded again it is the same file.
      EXPECT_EQ(EncodeState(*movie.Start->Machine, crc, movie.Start->HasPicture ? movie.Start->Picture : nullptr),
                state);
    }
  }
}

// A table of damaged and foreign files: each refused with its reason, and the movie it
// was read into left as it was.
TEST(MovieFileTest, DamagedAndForeignMoviesAreRefusedWithTheirReasonAndChangeNothing) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("timers.min")));
  for (uint64_t f = 0; f < 5; ++f) p.session.RunFrame();
  const uint32_t crc = p.session.machine().CartridgeCrc;
  const std::vector<uint8_t> state = EncodeLiveState(p.session.machine(), p.session.screen());
  const MovieKeys keys = KeysOf({{0, 10}, {0x10, 5}, {0x3, 7}});
  const std::vector<uint8_t> withState = EncodeMovie(crc, state, keys);
  const std::vector<uint8_t> powerOn = EncodeMovie(crc, {}, keys);

  using Edit = std::function<void(std::vector<uint8_t>&)>;
  struct Case {
    const char* what;
    const std::vector<uint8_t>* base;
    Edit edit;
    MovieError error;
    uint32_t cartridge = 0;  // 0: the movie's own
  };
  auto cut = [](std::size_t n) { return [n](std::vector<uint8_t>& f) { f.resize(n); }; };
  auto flip = [](std::size_t at) { return [at](std::vector<uint8_t>& f) { f[at] ^= 0x04; }; };
  auto fixed = [](Edit e) {
    return [e](std::vector<uint8_t>& f) {
      e(f);
      FixCrc(f);
    };
  };
  const Case cases[] = {
      {"empty", &powerOn, cut(0), MovieError::Truncated},
      {"the magic's first bytes", &powerOn, cut(5), MovieError::Truncated},
      {"a state file", &state, {}, MovieError::NotAMovie},
      {"text", &powerOn, [](std::vector<uint8_t>& f) { std::memcpy(f.data(), "ZNTVSTAT", 8); }, MovieError::NotAMovie},
      {"the header cut", &powerOn, cut(31), MovieError::Truncated},
      {"the last run cut", &powerOn, cut(powerOn.size() - 1), MovieError::Truncated},
      {"the start state cut", &withState, cut(32 + 100), MovieError::Truncated},
      {"a byte more", &powerOn, [](std::vector<uint8_t>& f) { f.push_back(0); }, MovieError::Corrupt},
      {"a bit of a run", &powerOn, flip(powerOn.size() - 3), MovieError::Corrupt},
      {"a bit of the start state", &withState, flip(32 + 200), MovieError::Corrupt},
      {"a bit of the frame count", &powerOn, flip(16), MovieError::Corrupt},
      {"a bit of the CRC", &powerOn, flip(29), MovieError::Corrupt},
      {"version 2", &powerOn, [](std::vector<uint8_t>& f) { Put16(f, 8, 2); }, MovieError::OtherVersion},
      {"version 2, CRC right", &powerOn, fixed([](std::vector<uint8_t>& f) { Put16(f, 8, 2); }),
       MovieError::OtherVersion},
      {"an unknown flag", &powerOn, fixed([](std::vector<uint8_t>& f) { Put16(f, 10, 2); }), MovieError::OtherVersion},
      {"another cartridge", &withState, {}, MovieError::OtherCartridge, crc ^ 1},
      {"a start past the limit", &powerOn, [](std::vector<uint8_t>& f) { Put32(f, 20, StateFileLimit + 1); },
       MovieError::TooLarge},
      {"runs past the limit", &powerOn, [](std::vector<uint8_t>& f) { Put32(f, 24, MovieRunsLimit + 6); },
       MovieError::TooLarge},
      // With the CRC right: values no recording writes.
      {"the flag without a state", &powerOn, fixed([](std::vector<uint8_t>& f) { Put16(f, 10, 1); }),
       MovieError::Corrupt},
      {"a state without the flag", &withState, fixed([](std::vector<uint8_t>& f) { Put16(f, 10, 0); }),
       MovieError::Corrupt},
      {"a run of no frames", &powerOn, fixed([](std::vector<uint8_t>& f) { Put32(f, 32 + 6 + 2, 0); }),
       MovieError::Corrupt},
      {"a key above the ninth", &powerOn, fixed([](std::vector<uint8_t>& f) { Put16(f, 32 + 6, 0x210); }),
       MovieError::Corrupt},
      {"two runs of the same keys", &powerOn, fixed([](std::vector<uint8_t>& f) { Put16(f, 32 + 12, 0x10); }),
       MovieError::Corrupt},
      {"a frame count above the runs'", &powerOn, fixed([](std::vector<uint8_t>& f) { Put32(f, 16, 23); }),
       MovieError::Corrupt},
      {"a frame count below the runs'", &powerOn, fixed([](std::vector<uint8_t>& f) { Put32(f, 16, 21); }),
       MovieError::Corrupt},
      {"runs' bytes not whole runs", &powerOn, fixed([](std::vector<uint8_t>& f) {
         f.pop_back();
         Put32(f, 24, 17);
       }),
       MovieError::Corrupt},
      {"a start state damaged inside", &withState, fixed([&](std::vector<uint8_t>& f) { f[32 + 40] ^= 1; }),
       MovieError::Corrupt},
      {"a start state of another cartridge", &withState, fixed([&](std::vector<uint8_t>& f) {
         const std::vector<uint8_t> other = EncodeState(*std::make_unique<MachineState>(), crc ^ 1, nullptr);
         f = EncodeMovie(crc, other, keys);
       }),
       MovieError::Corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = *c.base;
    if (c.edit) c.edit(file);
    Movie movie;
    movie.CartridgeCrc = 0xABCD;
    movie.Keys.AppendRun(7, 9);
    const uint32_t cartridge = c.cartridge != 0 ? c.cartridge : crc;
    EXPECT_EQ(DecodeMovie(file.data(), file.size(), cartridge, movie), c.error);
    EXPECT_STRNE(MovieErrorText(c.error), "");
    EXPECT_EQ(movie.CartridgeCrc, 0xABCDu);
    EXPECT_EQ(movie.Keys.FrameCount(), 9u);
    EXPECT_EQ(movie.Start, nullptr);
  }
}

TEST(MovieFileTest, FilesThatCannotBeReadOrWrittenSaySo) {
  const fs::path dir = fs::temp_directory_path() / ("zantivar-movie-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Movie movie;
  EXPECT_EQ(ReadMovie((dir / "none.zmv").string(), 0, movie), MovieError::Missing);
  EXPECT_EQ(ReadMovie(dir.string(), 0, movie), MovieError::Unreadable);
  EXPECT_EQ(WriteMovieFile(dir.string(), EncodeMovie(0, {}, KeysOf({{1, 2}}))), MovieError::WriteFailed);
  EXPECT_TRUE(fs::is_directory(dir));
  const std::string path = (dir / "a.zmv").string();
  ASSERT_EQ(WriteMovieFile(path, EncodeMovie(0x55, {}, KeysOf({{1, 2}}))), MovieError::None);
  EXPECT_EQ(ReadMovie(path, 0x55, movie), MovieError::None);
  EXPECT_EQ(movie.Keys.FrameCount(), 2u);
  EXPECT_EQ(ReadMovie(path, 0x56, movie), MovieError::OtherCartridge);
  fs::remove_all(dir);
}

// Records frames of the script through the session's PlayFrame (the recorder as its
// frame observer), frames [from, to).
void RecordFrames(Player& p, uint64_t from, uint64_t to) {
  for (uint64_t f = from; f < to; ++f) {
    ApplyHeldKeys(p.session.machine(), ScriptKeys(f));
    p.session.PlayFrame();
  }
}

// Plays the file on a fresh session of the cartridge; returns the machine after each
// frame played (the first entry: at the movie's start).
std::vector<std::vector<uint8_t>> PlayFile(const std::vector<uint8_t>& file, const char* cartridge,
                                           uint64_t preFrames = 0) {
  Player p;
  EXPECT_TRUE(p.session.LoadCartridge(Cartridge(cartridge)));
  // Frames run before the movie starts, with other keys: the start puts them right.
  for (uint64_t f = 0; f < preFrames; ++f) {
    ApplyHeldKeys(p.session.machine(), 0x1FF);
    p.session.RunFrame();
  }
  Movie movie;
  EXPECT_EQ(DecodeMovie(file.data(), file.size(), p.session.machine().CartridgeCrc, movie), MovieError::None);
  const uint64_t length = movie.Keys.FrameCount();
  EXPECT_EQ(p.movie.StartPlaying(std::move(movie)), MovieError::None);
  p.session.SetFrameObserver(&p.movie);
  std::vector<std::vector<uint8_t>> seen;
  seen.push_back(p.Now());
  for (uint64_t f = 0; f < length; ++f) {
    // The front end's own keys are overruled while the movie plays.
    ApplyHeldKeys(p.session.machine(), 0x1FF);
    p.session.PlayFrame();
    seen.push_back(p.Now());
  }
  EXPECT_EQ(p.movie.Mode(), MovieMode::Playing);
  EXPECT_EQ(p.movie.Frame(), length);
  // One frame more ends the playing: the keys are let go.
  p.session.PlayFrame();
  EXPECT_EQ(p.movie.Mode(), MovieMode::Off);
  EXPECT_EQ(ReadHeldKeys(p.session.machine()), 0);
  return seen;
}

// A movie recorded from power-on on a machine that had run with other keys, and one from
// a state mid-run, each played on a fresh session, go through the recorded frames: the
// same machine and picture after every frame.
TEST(MovieSessionTest, APlayedMovieGoesThroughTheRecordedFramesFromEitherStart) {
  for (const char* name : {"keys.min", "demo.min"}) {
    for (MovieStart start : {MovieStart::PowerOn, MovieStart::Here}) {
      SCOPED_TRACE(std::string(name) + (start == MovieStart::PowerOn ? " from power-on" : " from a state"));
      Player p;
      ASSERT_TRUE(p.session.LoadCartridge(Cartridge(name)));
      for (uint64_t f = 0; f < 33; ++f) {
        ApplyHeldKeys(p.session.machine(), static_cast<HeldKeys>(f * 37 & 0x1FF));
        p.session.RunFrame();
      }
      p.movie.StartRecording(start);
      p.session.SetFrameObserver(&p.movie);
      EXPECT_EQ(p.movie.Mode(), MovieMode::Recording);
      std::vector<std::vector<uint8_t>> recorded{p.Now()};
      for (uint64_t f = 0; f < 90; ++f) {
        RecordFrames(p, f, f + 1);
        recorded.push_back(p.Now());
      }
      EXPECT_EQ(p.movie.Frame(), 90u);
      const std::vector<uint8_t> file = p.movie.RecordedFile();
      Movie check;
      ASSERT_EQ(DecodeMovie(file.data(), file.size(), p.session.machine().CartridgeCrc, check), MovieError::None);
      EXPECT_EQ(check.Start != nullptr, start == MovieStart::Here);
      for (uint64_t f = 0; f < 90; ++f) ASSERT_EQ(check.Keys.KeysAt(f), ScriptKeys(f)) << f;

      const auto played = PlayFile(file, name, 12);
      ASSERT_EQ(played.size(), recorded.size());
      // From power-on the picture before the first frame is whatever was shown; every
      // frame after it draws all of it.
      for (std::size_t f = start == MovieStart::PowerOn ? 1 : 0; f < played.size(); ++f)
        ASSERT_TRUE(played[f] == recorded[f]) << "frame " << f;
    }
  }
}

// Power-on is the machine a fresh load gives, even after a run has changed what a load
// leaves alone (the LCD's dots and command latch).
TEST(MovieSessionTest, RecordingFromPowerOnPutsTheMachineAtPowerOn) {
  Player fresh;
  ASSERT_TRUE(fresh.session.LoadCartridge(Cartridge("demo.min")));
  Player used;
  ASSERT_TRUE(used.session.LoadCartridge(Cartridge("demo.min")));
  for (int f = 0; f < 20; ++f) used.session.RunFrame();
  used.movie.StartRecording(MovieStart::PowerOn);
  const Machine& a = fresh.session.machine();
  const Machine& b = used.session.machine();
  EXPECT_EQ(std::memcmp(a.EmuMemory, b.EmuMemory, EmuMemorySize), 0);
  EXPECT_EQ(a.LcdCommandLatch, b.LcdCommandLatch);
  EXPECT_EQ(std::memcmp(a.PreviousLcdPixels, b.PreviousLcdPixels, LcdDots), 0);
  EXPECT_EQ(a.Cpu.PC, b.Cpu.PC);
  EXPECT_EQ(a.Cpu.BudgetCounter, b.Cpu.BudgetCounter);
  EXPECT_EQ(a.TimerSliceCount, b.TimerSliceCount);
}

// Steps back while recording take the movie back with them: the movie holds the frames
// that led to the machine as it ends, and played it ends there too.
TEST(MovieSessionTest, AStepBackWhileRecordingTakesTheMovieBackWithIt) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("keys.min")));
  p.session.SetRewindSeconds(1);
  p.movie.StartRecording(MovieStart::PowerOn);
  p.session.SetFrameObserver(&p.movie);
  RecordFrames(p, 0, 50);
  p.session.Rewinding.store(true);
  for (int back = 0; back < 20; ++back) p.session.PlayFrame();
  p.session.Rewinding.store(false);
  EXPECT_EQ(p.movie.Frame(), 30u);
  EXPECT_EQ(p.movie.RecordedKeys().FrameCount(), 30u);
  // Other keys from here on: frames 30.. are recorded with them.
  for (uint64_t f = 30; f < 70; ++f) {
    ApplyHeldKeys(p.session.machine(), ScriptKeys(f + 5));
    p.session.PlayFrame();
  }
  const std::vector<uint8_t> end = p.Now();
  ASSERT_EQ(p.movie.RecordedKeys().FrameCount(), 70u);
  for (uint64_t f = 0; f < 70; ++f) ASSERT_EQ(p.movie.RecordedKeys().KeysAt(f), ScriptKeys(f < 30 ? f : f + 5)) << f;
  const auto played = PlayFile(p.movie.RecordedFile(), "keys.min");
  EXPECT_TRUE(played.back() == end);
}

// A state load while recording starts a new branch from that state.
TEST(MovieSessionTest, AStateLoadWhileRecordingStartsTheMovieAgainFromIt) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("timers.min")));
  RecordFrames(p, 0, 15);
  const std::vector<uint8_t> saved = EncodeLiveState(p.session.machine(), p.session.screen());
  p.movie.StartRecording(MovieStart::PowerOn);
  p.session.SetFrameObserver(&p.movie);
  RecordFrames(p, 0, 40);
  auto state = std::make_unique<DecodedState>();
  ASSERT_EQ(DecodeState(saved.data(), saved.size(), p.session.machine().CartridgeCrc, *state), StateError::None);
  ApplyMachineState(*state->Machine, p.session.machine());
  ShowStatePicture(p.session.screen(), *state);
  p.movie.RestartRecordingHere();
  EXPECT_EQ(p.movie.Frame(), 0u);
  RecordFrames(p, 15, 45);
  const std::vector<uint8_t> file = p.movie.RecordedFile();
  Movie movie;
  ASSERT_EQ(DecodeMovie(file.data(), file.size(), p.session.machine().CartridgeCrc, movie), MovieError::None);
  EXPECT_NE(movie.Start, nullptr);
  EXPECT_EQ(movie.Keys.FrameCount(), 30u);
  EXPECT_TRUE(PlayFile(file, "timers.min").back() == p.Now());
}

TEST(MovieSessionTest, LoadingAnotherCartridgeStopsTheRecordingAndThePlaying) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("keys.min")));
  p.movie.StartRecording(MovieStart::PowerOn);
  p.session.SetFrameObserver(&p.movie);
  RecordFrames(p, 0, 10);
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("timers.min")));
  RecordFrames(p, 10, 20);
  EXPECT_EQ(p.movie.Mode(), MovieMode::Off);
  EXPECT_EQ(p.movie.RecordedKeys().FrameCount(), 10u) << "the frames of the other cartridge are not the movie's";

  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("keys.min")));
  Movie movie;
  const std::vector<uint8_t> file = p.movie.RecordedFile();
  ASSERT_EQ(DecodeMovie(file.data(), file.size(), p.session.machine().CartridgeCrc, movie), MovieError::None);
  ASSERT_EQ(p.movie.StartPlaying(std::move(movie)), MovieError::None);
  RecordFrames(p, 0, 3);
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("timers.min")));
  ApplyHeldKeys(p.session.machine(), 0x11);
  p.session.PlayFrame();
  EXPECT_EQ(p.movie.Mode(), MovieMode::Off);
  EXPECT_EQ(p.movie.Frame(), 3u);
}

TEST(MovieSessionTest, AMovieOfAnotherCartridgeIsNotPlayed) {
  Player p;
  ASSERT_TRUE(p.session.LoadCartridge(Cartridge("keys.min")));
  const std::vector<uint8_t> before = p.Now();
  Movie movie;
  movie.CartridgeCrc = p.session.machine().CartridgeCrc ^ 1;
  movie.Keys.AppendRun(1, 5);
  EXPECT_EQ(p.movie.StartPlaying(std::move(movie)), MovieError::OtherCartridge);
  EXPECT_EQ(p.movie.Mode(), MovieMode::Off);
  EXPECT_TRUE(p.Now() == before);
}

}  // namespace
