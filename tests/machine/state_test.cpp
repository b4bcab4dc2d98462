// SPDX-License-Identifier: MIT
// Machine states: a state holds everything the next frame depends on (a machine loaded
// from one runs on exactly as the one it was taken from), every field survives the file,
// and every damaged or foreign file is refused with its reason and nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "machine/cartridge.h"
#include "machine/platform.h"
#include "machine/state.h"
#include "session/play_session.h"

namespace fs = std::filesystem;

namespace {

// Filled by CaptureMessage while the fixture has it installed. It outlives a single test, so SetUp
// clears it, and the refusal test can then check that nothing was reported.
std::vector<std::string> Messages;
void CaptureMessage(const std::string& text, const std::string&) { Messages.push_back(text); }

// Everything a frame can change or read, the whole address space and the picture shown
// included, as bytes; the unimplemented-opcode counts are left out (diagnostics).
std::vector<uint8_t> Dump(const Machine& m, Screen& screen) {
  std::vector<uint8_t> d(m.EmuMemory, m.EmuMemory + EmuMemorySize);
  auto put = [&d](const void* p, std::size_t n) {
    const std::size_t at = d.size();
    d.resize(at + n);
    std::memcpy(d.data() + at, p, n);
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

// Where two dumps first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Equal sizes are settled first, so the index used below is valid in both dumps.
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    std::string where = i < EmuMemorySize ? "memory" : "registers, dots or picture";
    return "first difference at byte " + std::to_string(i) + " (" + where + ")";
  }
  return "";
}

// Values a load does not reset, set to something no run leaves there.
void Scramble(Machine& m, Screen& screen) {
  m.LcdCommandLatch = 0x5A;
  m.Cpu.LastResult = 0xDEADBEEF;
  std::memset(m.LcdPixels, 0x77, sizeof m.LcdPixels);
  for (int i = 0; i < LcdDots; ++i) m.PreviousLcdPixels[i] = static_cast<uint8_t>(i & 1);
  std::vector<uint32_t> stripes(LcdDots);
  for (int i = 0; i < LcdDots; ++i) stripes[i] = (i & 3) ? 0x123456 : 0xFEDCBA;
  DrawLcdPicture(screen, stripes.data());
}

// The keys a run holds, by frame: the same script in the run that saves and in the one
// that loads, for the frames after the save.
void HoldKeysFor(Machine& m, uint64_t frame) {
  for (int k = 0; k < KeyCount; ++k) m.KeyState[k].store(0);
  if (frame >= 10 && frame < 25) m.KeyState[KeyA].store(1);
  if (frame % 40 >= 30) m.KeyState[KeyRight].store(1);
  if (frame >= 70 && frame < 75) m.KeyState[KeyPower].store(1);
}

void RunFrames(PlaySession& session, uint64_t from, uint64_t count) {
  for (uint64_t f = from; f < from + count; ++f) {
    HoldKeysFor(session.machine(), f);
    session.RunFrame();
  }
}

// Each test with a session of its own, its screen showing the skin at the Normal size
// with grey emulation on.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessage_ = SetMessageOperation(CaptureMessage);
    Messages.clear();
    ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
    screen.ZoomDivisor.store(2);
    screen.GreyEmulation.store(1);
    ComposeSkin(screen, 2);
    dir_ = fs::temp_directory_path() / ("zantivar-state-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    SetMessageOperation(previousMessage_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // Loads the image, runs it n frames and saves its state to a file; returns the path.
  std::string SaveAfter(const std::string& image, uint64_t n) {
    EXPECT_TRUE(session.LoadCartridge(image));
    RunFrames(session, 0, n);
    std::string path = (dir_ / "saved.st").string();
    EXPECT_EQ(WriteStateFile(path, EncodeLiveState(m, screen)), StateError::None);
    return path;
  }

  fs::path dir_;
  MessageOperation previousMessage_ = nullptr;
  PlaySession session;
  Machine& m = session.machine();
  Screen& screen = session.screen();
};

// The bundled cartridges, the machine fuzzer's seed images and a few random images.
std::vector<std::string> Images(const fs::path& dir) {
  std::vector<std::string> images;
  for (const char* name : {"demo.min", "keys.min", "timers.min"})
    images.push_back((fs::path(ZANTIVAR_CARTRIDGES) / name).string());
  // The directory may hold other files too; the extension picks out the images. Their order is
  // whatever the file system gives, and the test does not depend on it.
  for (const auto& entry : fs::directory_iterator(ZANTIVAR_MACHINE_CORPUS))
    if (entry.path().extension() == ".min") images.push_back(entry.path().string());
  // A fixed seed gives the same random images on each run, so a failure can be repeated.
  std::mt19937 random(2024);
  for (int i = 0; i < 4; ++i) {
    // Four sizes, 0x3000, 0x5345, 0x768A and 0x99CF, so three of the images end at odd places
    // instead of on a round boundary.
    std::vector<char> bytes(0x3000 + i * 0x2345);
    for (char& b : bytes) b = static_cast<char>(random());
    fs::path p = dir / ("random" + std::to_string(i) + ".min");
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    images.push_back(p.string());
  }
  return images;
}

TEST_F(StateTest, AMachineLoadedFromAStateRunsOnExactlyAsTheOneItWasTakenFrom) {
  // An odd count leaves the 24-bit timer's slice count half-way to its next step; the
  // first frame after the load shows grey where it blends with the saved dots.
  constexpr uint64_t Before = 91, After = 60;
  for (const std::string& image : Images(dir_)) {
    SCOPED_TRACE(image);
    const std::string path = SaveAfter(image, Before);
    RunFrames(session, Before, 1);
    const std::vector<uint8_t> expectedFirst = Dump(m, screen);
    RunFrames(session, Before + 1, After - 1);
    const std::vector<uint8_t> expected = Dump(m, screen);

    // A fresh machine: the same cartridge loaded again, and whatever the load leaves alone
    // set to something else.
    ASSERT_TRUE(session.LoadCartridge(image));
    Scramble(m, screen);
    auto state = std::make_unique<DecodedState>();
    ASSERT_EQ(ReadState(path, m.CartridgeCrc, *state), StateError::None);
    ApplyMachineState(*state->Machine, m);
    ShowStatePicture(screen, *state);
    RunFrames(session, Before, 1);
    const std::vector<uint8_t> first = Dump(m, screen);
    EXPECT_TRUE(first == expectedFirst) << "after one frame: " << FirstDifference(first, expectedFirst);
    RunFrames(session, Before + 1, After - 1);
    const std::vector<uint8_t> got = Dump(m, screen);
    EXPECT_TRUE(got == expected) << "after " << After << " frames: " << FirstDifference(got, expected);
  }
}

TEST_F(StateTest, LoadingShowsThePictureAsItWasSavedAndTheMachineAsItWas) {
  // The timers cartridge changes digits every second frame, so grey emulation has dots
  // between dark and clear in the saved picture.
  const std::string path = SaveAfter((fs::path(ZANTIVAR_CARTRIDGES) / "timers.min").string(), 37);
  const std::vector<uint8_t> saved = Dump(m, screen);
  RunFrames(session, 37, 5);
  Scramble(m, screen);
  auto state = std::make_unique<DecodedState>();
  ASSERT_EQ(ReadState(path, m.CartridgeCrc, *state), StateError::None);
  EXPECT_TRUE(state->HasPicture);
  ApplyMachineState(*state->Machine, m);
  ShowStatePicture(screen, *state);
  const std::vector<uint8_t> loaded = Dump(m, screen);
  EXPECT_TRUE(loaded == saved) << FirstDifference(loaded, saved);
}

// A machine state with a distinct, valid value in every field.
void FillDistinct(MachineState& s, uint32_t seed) {
  std::mt19937 random(seed);
  for (uint32_t a = StateMemoryStart; a < StateMemoryStart + StateMemoryBytes; ++a)
    s.EmuMemory[a] = static_cast<uint8_t>(random());
  s.Cpu.BA = random() & 0xFFFF;
  s.Cpu.HL = random() & 0xFFFFFF;
  s.Cpu.IX = random() & 0xFFFFFF;
  s.Cpu.IY = random() & 0xFFFFFF;
  s.Cpu.BR = random() & 0xFF00;
  s.Cpu.SC = random() & 0xFF;
  s.Cpu.SP = random() & 0xFFFF;
  s.Cpu.PC = random() & 0xFFFFF;
  s.Cpu.LastResult = static_cast<uint32_t>(random());
  s.Cpu.BudgetReload = 100;
  s.Cpu.BudgetCounter = -3;
  s.Cpu.CpuEnabled = 1;
  s.TimerSliceCount = 201;
  s.LcdContrast = 45;
  s.LcdCommandLatch = 0x81;
  for (uint8_t& b : s.LcdPixels) b = static_cast<uint8_t>(random());
  for (uint8_t& b : s.PreviousLcdPixels) b = static_cast<uint8_t>(random() & 1);
}

TEST_F(StateTest, EveryFieldSurvivesTheFile) {
  auto original = std::make_unique<MachineState>();
  FillDistinct(*original, 7);
  std::vector<uint32_t> picture(LcdDots);
  for (int i = 0; i < LcdDots; ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const std::vector<uint8_t> file = EncodeState(*original, 0xCAFEF00D, picture.data());
  auto back = std::make_unique<DecodedState>();
  ASSERT_EQ(DecodeState(file.data(), file.size(), 0xCAFEF00D, *back), StateError::None);
  const MachineState& a = *original;
  const MachineState& b = *back->Machine;
  EXPECT_EQ(0, std::memcmp(a.EmuMemory + StateMemoryStart, b.EmuMemory + StateMemoryStart, StateMemoryBytes));
  EXPECT_EQ(a.Cpu.BA, b.Cpu.BA);
  EXPECT_EQ(a.Cpu.HL, b.Cpu.HL);
  EXPECT_EQ(a.Cpu.IX, b.Cpu.IX);
  EXPECT_EQ(a.Cpu.IY, b.Cpu.IY);
  EXPECT_EQ(a.Cpu.BR, b.Cpu.BR);
  EXPECT_EQ(a.Cpu.SC, b.Cpu.SC);
  EXPECT_EQ(a.Cpu.SP, b.Cpu.SP);
  EXPECT_EQ(a.Cpu.PC, b.Cpu.PC);
  EXPECT_EQ(a.Cpu.LastResult, b.Cpu.LastResult);
  EXPECT_EQ(a.Cpu.BudgetReload, b.Cpu.BudgetReload);
  EXPECT_EQ(a.Cpu.BudgetCounter, b.Cpu.BudgetCounter);
  EXPECT_EQ(a.Cpu.CpuEnabled, b.Cpu.CpuEnabled);
  EXPECT_EQ(a.TimerSliceCount, b.TimerSliceCount);
  EXPECT_EQ(a.LcdContrast, b.LcdContrast);
  EXPECT_EQ(a.LcdCommandLatch, b.LcdCommandLatch);
  EXPECT_EQ(0, std::memcmp(a.LcdPixels, b.LcdPixels, sizeof a.LcdPixels));
  EXPECT_EQ(0, std::memcmp(a.PreviousLcdPixels, b.PreviousLcdPixels, sizeof a.PreviousLcdPixels));
  ASSERT_TRUE(back->HasPicture);
  EXPECT_EQ(0, std::memcmp(picture.data(), back->Picture, sizeof back->Picture));

  // Capture and apply carry the same fields between the machine and a state.
  ApplyMachineState(*original, m);
  auto captured = std::make_unique<MachineState>();
  CaptureMachineState(m, *captured);
  const std::vector<uint8_t> again = EncodeState(*captured, 0xCAFEF00D, picture.data());
  EXPECT_TRUE(again == file);
  EXPECT_EQ(m.Cpu.PC, a.Cpu.PC);
  EXPECT_EQ(m.EmuMemory[StateMemoryStart], a.EmuMemory[StateMemoryStart]);
  EXPECT_EQ(m.EmuMemory[CartridgeStart - 1], a.EmuMemory[StateMemoryStart + StateMemoryBytes - 1]);
}

TEST_F(StateTest, TheHeaderIsLaidOutAsTheFormatSays) {
  auto machine = std::make_unique<MachineState>();
  FillDistinct(*machine, 3);
  const std::vector<uint8_t> f = EncodeState(*machine, 0x89ABCDEF, nullptr);
  ASSERT_GT(f.size(), StateHeaderBytes);
  auto le32 = [&f](std::size_t at) {
    // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // run into a sign bit.
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "ZNTVSTAT");
  EXPECT_EQ(f[8] | f[9] << 8, 1);
  EXPECT_EQ(f[10] | f[11] << 8, 0);
  EXPECT_EQ(le32(16), f.size() - StateHeaderBytes);
  EXPECT_EQ(le32(20), 0x89ABCDEFu);
  // The payload CRC covers the compressed bytes as stored, so damage can be found before anything
  // is unpacked.
  EXPECT_EQ(le32(24), crc32(0, f.data() + 32, static_cast<uInt>(f.size() - 32)));
  // The header CRC covers the 28 bytes in front of it, the payload CRC among them.
  EXPECT_EQ(le32(28), crc32(0, f.data(), 28));
  std::vector<uint8_t> payload(le32(12));
  uLongf size = payload.size();
  // On entry size is the room in the buffer, on return the bytes written; the check below shows
  // that the raw length in the header is exact.
  ASSERT_EQ(uncompress(payload.data(), &size, f.data() + 32, static_cast<uLong>(f.size() - 32)), Z_OK);
  ASSERT_EQ(size, payload.size());
  // The chunks in order, each a tag and a little-endian length.
  std::vector<std::pair<std::string, uint32_t>> chunks;
  // Goes on while a tag and a length still fit, then steps over the chunk's eight header bytes and
  // its data.
  for (std::size_t at = 0; at + 8 <= payload.size();) {
    uint32_t length = payload[at + 4] | payload[at + 5] << 8 | payload[at + 6] << 16 | uint32_t(payload[at + 7]) << 24;
    chunks.emplace_back(std::string(payload.begin() + at, payload.begin() + at + 4), length);
    at += 8 + length;
  }
  // The CPU chunk is nine words, two budget counts and one byte, 45 in all. The display chunk is
  // two words followed by two sets of dots. No picture was given, so there is no fifth chunk.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"MEM ", StateMemoryBytes}, {"CPU ", 9 * 4 + 2 * 4 + 1}, {"CNTR", 4}, {"LCD ", 8 + 2 * LcdDots}};
  EXPECT_EQ(chunks, expected);
  // PC, little-endian, where the CPU chunk's eighth word sits.
  const std::size_t cpuAt = 8 + StateMemoryBytes + 8;
  // cpuAt lies past the memory chunk's header and data and the CPU chunk's own header. The eighth
  // word starts 7 * 4 = 28 bytes in, and three bytes are enough for a 20-bit PC.
  EXPECT_EQ(payload[cpuAt + 28] | payload[cpuAt + 29] << 8 | payload[cpuAt + 30] << 16, machine->Cpu.PC);
}

// ---- Refusals ----

// A state file taken apart: its header fields and its payload's chunks.
struct StateParts {
  uint16_t version = StateVersion;
  uint16_t flags = 0;
  uint32_t cartridgeCrc = 0;
  // Tag and data pairs in file order. A list and not a map, so a case can drop, repeat or insert
  // chunks at a chosen place.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
};

// Meant for files the program has just written: no length or CRC is checked. Version and flags are
// not read from the file but keep their defaults, which the comparison of Pack(parts) with the
// original confirms.
StateParts Split(const std::vector<uint8_t>& f) {
  auto le32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
  StateParts parts;
  parts.cartridgeCrc = le32(f.data() + 20);
  std::vector<uint8_t> payload(le32(f.data() + 12));
  uLongf size = payload.size();
  uncompress(payload.data(), &size, f.data() + 32, static_cast<uLong>(f.size() - 32));
  for (std::size_t at = 0; at + 8 <= payload.size();) {
    uint32_t length = le32(payload.data() + at + 4);
    parts.chunks.emplace_back(le32(payload.data() + at),
                              std::vector<uint8_t>(payload.begin() + at + 8, payload.begin() + at + 8 + length));
    at += 8 + length;
  }
  return parts;
}

std::vector<uint8_t> Payload(const StateParts& parts) {
  std::vector<uint8_t> payload;
  for (const auto& [tag, data] : parts.chunks) {
    // Low byte first, the way Split reads it: "MEM " becomes 0x204D454D and is written again as 4D
    // 45 4D 20.
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    payload.insert(payload.end(), data.begin(), data.end());
  }
  return payload;
}

// A file with every length and CRC made right for what it holds (trailing: bytes put after
// the zlib stream, counted in the stored length and its CRC).
std::vector<uint8_t> Pack(const StateParts& parts, const std::vector<uint8_t>& payload,
                          const std::vector<uint8_t>& trailing = {}) {
  uLongf stored = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> f(32 + stored);
  compress2(f.data() + 32, &stored, payload.data(), static_cast<uLong>(payload.size()), 1);
  f.resize(32 + stored);
  f.insert(f.end(), trailing.begin(), trailing.end());
  stored += trailing.size();
  auto put32 = [&f](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(f.data(), "ZNTVSTAT", 8);
  f[8] = static_cast<uint8_t>(parts.version);
  f[9] = static_cast<uint8_t>(parts.version >> 8);
  f[10] = static_cast<uint8_t>(parts.flags);
  f[11] = static_cast<uint8_t>(parts.flags >> 8);
  put32(12, static_cast<uint32_t>(payload.size()));
  put32(16, static_cast<uint32_t>(stored));
  put32(20, parts.cartridgeCrc);
  put32(24, static_cast<uint32_t>(crc32(0, f.data() + 32, static_cast<uInt>(stored))));
  put32(28, static_cast<uint32_t>(crc32(0, f.data(), 28)));
  return f;
}
std::vector<uint8_t> Pack(const StateParts& parts) { return Pack(parts, Payload(parts)); }

// For cases that alter a header field by hand: with its CRC right again, the file is judged by the
// field itself and not turned away as corrupt.
void FixHeaderCrc(std::vector<uint8_t>& f) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0, f.data(), 28));
  for (int i = 0; i < 4; ++i) f[28 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

struct Refusal {
  std::string name;
  std::vector<uint8_t> bytes;  // the file's contents, unless special says otherwise
  StateError expected;
  // Tells what to put at the path. For the last three the bytes are not used.
  enum { File, Missing, Directory, Fifo } special = File;
};

TEST_F(StateTest, DamagedOrForeignStatesAreRefusedWithTheirReasonAndNothingChanges) {
  const std::string image = (fs::path(ZANTIVAR_CARTRIDGES) / "timers.min").string();
  const std::string savedPath = SaveAfter(image, 50);
  std::vector<uint8_t> good;
  ASSERT_EQ(ReadStateFile(savedPath, good), StateError::None);
  const StateParts parts = Split(good);
  ASSERT_EQ(parts.chunks.size(), 5u);  // memory, CPU, counters, display, picture
  ASSERT_EQ(Pack(parts), good) << "the test's packer writes what the program writes";

  std::vector<Refusal> cases;
  // The file cut short: inside the magic, inside the header, at its end, inside the payload.
  for (std::size_t cut : {std::size_t(0), std::size_t(5), std::size_t(8), std::size_t(31), std::size_t(32),
                          good.size() / 2, good.size() - 1})
    cases.push_back({"file cut at " + std::to_string(cut), {good.begin(), good.begin() + cut}, StateError::Truncated});
  // The payload cut at each chunk boundary, and inside the last chunk, with the header right.
  for (std::size_t keep = 0; keep < parts.chunks.size() - 1; ++keep) {
    StateParts cut = parts;
    cut.chunks.resize(keep);
    cases.push_back({"payload of the first " + std::to_string(keep) + " chunks", Pack(cut), StateError::Truncated});
  }
  {
    std::vector<uint8_t> payload = Payload(parts);
    payload.resize(payload.size() - 100);
    cases.push_back({"payload cut inside a chunk", Pack(parts, payload), StateError::Truncated});
  }
  // One flipped bit in each part of the header and in the payload.
  const std::pair<const char*, std::size_t> places[] = {
      {"magic", 3},         {"version", 8},         {"flags", 11},          {"raw length", 13},
      {"stored length", 16}, {"cartridge CRC", 22}, {"payload CRC", 25},    {"header CRC", 30},
      {"payload start", 32}, {"payload middle", 32 + (good.size() - 32) / 2}, {"payload end", good.size() - 1}};
  for (const auto& [part, at] : places) {
    std::vector<uint8_t> flipped = good;
    flipped[at] ^= 0x10;
    cases.push_back({std::string("a bit flipped in the ") + part, flipped,
                     at < 8 ? StateError::NotAState : StateError::Corrupt});
  }
  {
    StateParts other = parts;
    other.version = 0;
    cases.push_back({"an older version", Pack(other), StateError::OtherVersion});
    other = parts;
    other.version = 2;
    cases.push_back({"a newer version", Pack(other), StateError::NewerVersion});
    other = parts;
    other.version = 0x100;
    other.flags = 0x0003;
    cases.push_back({"a much newer version with flags of its own", Pack(other), StateError::NewerVersion});
    other = parts;
    other.flags = 0x0001;
    cases.push_back({"flags this version does not know", Pack(other), StateError::OtherVersion});
    other = parts;
    other.cartridgeCrc ^= 1;
    cases.push_back({"another cartridge", Pack(other), StateError::OtherCartridge});
  }
  {
    std::vector<uint8_t> big = good;
    big[15] = 0x7F;  // a raw length of about 2 GiB
    FixHeaderCrc(big);
    cases.push_back({"a raw length past the limit", big, StateError::TooLarge});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte after the payload", longer, StateError::Corrupt});
    std::vector<uint8_t> lying = good;
    lying[12] ^= 0x01;  // a raw length one off, the header CRC made right
    FixHeaderCrc(lying);
    cases.push_back({"a raw length that is not the payload's", lying, StateError::Corrupt});
    // Bytes after the end of the zlib stream, every length and CRC made right for them
    // (before: accepted).
    cases.push_back({"a byte after the zlib stream", Pack(parts, Payload(parts), {0}), StateError::Corrupt});
    cases.push_back({"a second zlib stream after the first", Pack(parts, Payload(parts), std::vector<uint8_t>(good.begin() + 32, good.end())),
                     StateError::Corrupt});
  }
  {
    StateParts bad = parts;
    bad.chunks[1].second[28 + 2] = 0x10;  // PC past 20 bits
    cases.push_back({"a PC past 20 bits", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks[3].second[0] = 64;  // a contrast of 64
    cases.push_back({"a contrast above 63", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks[3].second[8 + 100] = 2;  // a previous dot of 2
    cases.push_back({"a previous dot that is not 0 or 1", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks[2].second.push_back(0);
    cases.push_back({"a chunk longer than its fields", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks[1].second.pop_back();
    cases.push_back({"a chunk shorter than its fields", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks.push_back(parts.chunks[2]);
    cases.push_back({"a chunk twice", Pack(bad), StateError::Corrupt});
    bad = parts;
    bad.chunks[4].second.resize(100);
    cases.push_back({"a picture of the wrong size", Pack(bad), StateError::Corrupt});
  }
  cases.push_back({"not a state at all", std::vector<uint8_t>(64, 'x'), StateError::NotAState});
  cases.push_back({"a missing file", {}, StateError::Missing, Refusal::Missing});
  cases.push_back({"a directory in the slot's place", {}, StateError::Unreadable, Refusal::Directory});
  cases.push_back({"a FIFO in the slot's place", {}, StateError::Unreadable, Refusal::Fifo});

  // The machine has run on since the save: a refused load must leave it so.
  RunFrames(session, 50, 3);
  const std::vector<uint8_t> before = Dump(m, screen);
  int index = 0;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / ("case" + std::to_string(index++));
    switch (c.special) {
      case Refusal::File: WriteFile(path.filename().string(), c.bytes); break;
      case Refusal::Missing: break;
      case Refusal::Directory: fs::create_directory(path); break;
      case Refusal::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    }
    auto state = std::make_unique<DecodedState>();
    EXPECT_EQ(ReadState(path.string(), m.CartridgeCrc, *state), c.expected);
    EXPECT_TRUE(Dump(m, screen) == before);
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(StateTest, ChunksOfOtherTagsAreSkippedAndAStateWithoutAPictureShowsItsDots) {
  const std::string path = SaveAfter((fs::path(ZANTIVAR_CARTRIDGES) / "demo.min").string(), 20);
  const std::vector<uint8_t> saved = Dump(m, screen);
  std::vector<uint8_t> good;
  ASSERT_EQ(ReadStateFile(path, good), StateError::None);
  StateParts parts = Split(good);
  parts.chunks.pop_back();  // no picture
  parts.chunks.insert(parts.chunks.begin() + 1, {ChunkTag("NEW1"), std::vector<uint8_t>(77, 0xEE)});
  parts.chunks.push_back({ChunkTag("NEW2"), {}});
  const std::vector<uint8_t> file = Pack(parts);

  RunFrames(session, 20, 4);
  auto state = std::make_unique<DecodedState>();
  ASSERT_EQ(DecodeState(file.data(), file.size(), m.CartridgeCrc, *state), StateError::None);
  EXPECT_FALSE(state->HasPicture);
  ApplyMachineState(*state->Machine, m);
  ShowStatePicture(screen, *state);
  // The machine is as saved; the picture is the saved dots at their full shades.
  std::vector<uint32_t> shown(LcdDots), expected(LcdDots);
  ReadLcdPicture(screen, shown.data(), screen.ZoomDivisor.load());
  ShadeDots(m.LcdPixels, m.PreviousLcdPixels, m.LcdContrast, false, expected.data());
  EXPECT_EQ(shown, expected);
  const std::vector<uint8_t> loaded = Dump(m, screen);
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end() - LcdDots * 4, saved.begin()));
}

TEST_F(StateTest, WritingReplacesOnlyARegularFileAndLeavesNoTemporaryBehind) {
  auto machine = std::make_unique<MachineState>();
  FillDistinct(*machine, 9);
  const std::vector<uint8_t> file = EncodeState(*machine, 1, nullptr);
  const fs::path slot = dir_ / "slot.ss1";
  // A shorter file is already in the slot; reading back exactly the new bytes shows that it was
  // replaced whole.
  WriteFile("slot.ss1", {1, 2, 3});
  EXPECT_EQ(WriteStateFile(slot.string(), file), StateError::None);
  std::vector<uint8_t> back;
  EXPECT_EQ(ReadStateFile(slot.string(), back), StateError::None);
  EXPECT_EQ(back, file);

  const fs::path directory = dir_ / "dir.ss2";
  fs::create_directory(directory);
  // Refused and left in place: the slot's path is not cleared to make room for the state.
  EXPECT_EQ(WriteStateFile(directory.string(), file), StateError::WriteFailed);
  EXPECT_TRUE(fs::is_directory(directory));
  const fs::path fifo = dir_ / "fifo.ss3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No reader has the FIFO open, so a plain open for writing would wait here instead of failing.
  EXPECT_EQ(WriteStateFile(fifo.string(), file), StateError::WriteFailed);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(WriteStateFile((dir_ / "no-such-dir" / "x.ss4").string(), file), StateError::WriteFailed);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // The exact list matters: a temporary file left in this directory by the good write or by a
  // failed one would appear as an extra name.
  EXPECT_EQ(names, (std::vector<std::string>{"dir.ss2", "fifo.ss3", "slot.ss1"}));
}

TEST(StateMessages, EachRefusalSaysWhy) {
  EXPECT_STREQ(StateErrorText(StateError::OtherCartridge), "This state belongs to another cartridge.");
  EXPECT_STREQ(StateErrorText(StateError::NewerVersion), "This state was made by a newer version of Zantivar.");
  const StateError all[] = {StateError::Missing,    StateError::Unreadable,     StateError::NotAState,      StateError::Truncated,
                            StateError::Corrupt,    StateError::OtherVersion,   StateError::NewerVersion,
                            StateError::OtherCartridge,
                            StateError::TooLarge,   StateError::WriteFailed};
  std::vector<std::string> texts;
  for (StateError e : all) {
    std::string text = StateErrorText(e);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
    texts.push_back(text);
  }
}

}  // namespace
