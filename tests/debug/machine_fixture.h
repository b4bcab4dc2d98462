// SPDX-License-Identifier: MIT
// The machine for the debugger's tests: images put in through the real loader, plain runs
// through RunFrame, and a snapshot of everything a run changes, to compare two runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "machine/cartridge.h"
#include "machine/frame.h"
#include "session/play_session.h"

namespace debug_test {

// The session the test runs: a fresh one for each test (UseQuietFrameSteps), made on
// first use otherwise.
inline std::unique_ptr<PlaySession>& SessionSlot() {
  static std::unique_ptr<PlaySession> session;
  return session;
}
inline PlaySession& TestSession() {
  if (!SessionSlot()) SessionSlot() = std::make_unique<PlaySession>();
  return *SessionSlot();
}
inline Machine& TestMachine() { return TestSession().machine(); }

// What a run leaves behind.
struct MachineSnapshot {
  CpuState cpu;
  std::vector<uint8_t> memory;
  std::vector<uint8_t> lcd;
  std::vector<uint32_t> frame;
  int32_t contrast = 0, latch = 0;
  uint32_t timerSlices = 0;
  std::vector<uint32_t> unimplemented;

  static MachineSnapshot Take() {
    MachineSnapshot s;
    const Machine& m = TestMachine();
    const uint32_t* FrameBuffer = TestSession().screen().FrameBuffer;
    s.cpu = m.Cpu;
    s.memory.assign(m.EmuMemory, m.EmuMemory + EmuMemorySize);
    s.lcd.assign(m.LcdPixels, m.LcdPixels + sizeof m.LcdPixels);
    s.frame.assign(FrameBuffer, FrameBuffer + FrameStride * FrameHeight);
    s.contrast = m.LcdContrast;
    s.latch = m.LcdCommandLatch;
    s.timerSlices = m.TimerSliceCount;
    s.unimplemented.assign(m.UnimplementedCounts, m.UnimplementedCounts + 0x10000);
    return s;
  }

  // "" when equal, else the first thing that differs.
  std::string Difference(const MachineSnapshot& o) const {
    // The order here decides which difference is reported when several exist: a differing PC hides
    // a differing SP, and any entry here hides memory. Signed values are cast for the braces, so a
    // -1 prints as 4294967295.
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> regs[] = {
        {"PC", {cpu.PC, o.cpu.PC}},   {"BA", {cpu.BA, o.cpu.BA}}, {"HL", {cpu.HL, o.cpu.HL}},
        {"IX", {cpu.IX, o.cpu.IX}},   {"IY", {cpu.IY, o.cpu.IY}}, {"SP", {cpu.SP, o.cpu.SP}},
        {"BR", {cpu.BR, o.cpu.BR}},   {"SC", {cpu.SC, o.cpu.SC}}, {"LastResult", {cpu.LastResult, o.cpu.LastResult}},
        {"BudgetCounter", {static_cast<uint32_t>(cpu.BudgetCounter), static_cast<uint32_t>(o.cpu.BudgetCounter)}},
        {"BudgetReload", {static_cast<uint32_t>(cpu.BudgetReload), static_cast<uint32_t>(o.cpu.BudgetReload)}},
        {"CpuEnabled", {cpu.CpuEnabled, o.cpu.CpuEnabled}},
        {"LcdContrast", {static_cast<uint32_t>(contrast), static_cast<uint32_t>(o.contrast)}},
        {"LcdCommandLatch", {static_cast<uint32_t>(latch), static_cast<uint32_t>(o.latch)}},
        {"TimerSliceCount", {timerSlices, o.timerSlices}},
    };
    for (const auto& [name, values] : regs) {
      if (values.first != values.second) return std::string(name) + " " + std::to_string(values.first) + " vs " + std::to_string(values.second);
    }
    // Both snapshots must come from Take, since this size also bounds the reads from the other
    // one.
    for (std::size_t i = 0; i < memory.size(); ++i) {
      if (memory[i] != o.memory[i]) {
        char buf[64];
        // Gives the first differing byte only, for example "memory at 01360: 00 vs 01".
        std::snprintf(buf, sizeof buf, "memory at %05zX: %02X vs %02X", i, memory[i], o.memory[i]);
        return buf;
      }
    }
    if (lcd != o.lcd) return "LCD dots";
    if (frame != o.frame) return "frame buffer";
    if (unimplemented != o.unimplemented) return "unimplemented counts";
    return "";
  }
};

// A fresh session with a frame buffer and the frame's outside steps for a run with no
// window.
inline void UseQuietFrameSteps() {
  SessionSlot() = std::make_unique<PlaySession>();
  ASSERT_TRUE(CreateFrameBuffer(TestSession().screen(), FrameWidth, FrameHeight));
  FrameSteps steps = DefaultFrameSteps();
  steps.EndOfFrame = [](Machine&) {};
  steps.Present = [](Screen&) {};
  TestSession().Steps = steps;
}

// Loads bytes as a cartridge through the loader, from a file of their own.
inline void LoadImage(const std::vector<uint8_t>& image) {
  char path[] = "/tmp/zantivar_debug_image_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(fd);
  ClearUnimplementedCounts(TestMachine());
  TestMachine().LcdCommandLatch = 0;
  ASSERT_TRUE(TestSession().LoadCartridge(path));
  unlink(path);
}

inline void RunPlainFrames(int frames) {
  for (int f = 0; f < frames; ++f) TestSession().RunFrame();
}

// A small program, assembled; its labels by name.
struct Program {
  std::vector<uint8_t> image;
  std::vector<Symbol> labels;
  // Exact match, first one wins. An unknown name marks the test failed but still yields 0, so the
  // caller carries on with that address.
  uint32_t operator[](const std::string& name) const {
    for (const Symbol& s : labels) {
      if (s.name == name) return s.address;
    }
    ADD_FAILURE() << "no label " << name;
    return 0;
  }
};

inline Program AssembleProgram(const std::string& source) {
  // The source is served from memory under this one name; a request for another path is answered
  // as not found.
  AsmResult r = Assemble("test.s", [&](const std::string& path, std::string& out) {
    if (path != "test.s") return false;
    out = source;
    return true;
  });
  Program p;
  if (!r.ok) {
    // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value. The
    // caller gets an empty program, and each label it then asks for adds a further failure.
    for (const AsmError& e : r.errors) ADD_FAILURE() << FormatAsmError(e);
    return p;
  }
  p.image = r.image;
  p.labels = r.labels;
  return p;
}

}  // namespace debug_test
