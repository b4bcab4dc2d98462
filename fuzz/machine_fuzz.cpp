// Fuzzes the machine: any image, put into the address space by the loader's own
// insertion, runs a few frames of slices one instruction at a time. After every instruction the CPU record
// keeps its invariants; the address and undefined-behaviour sanitizers catch any access
// that leaves EmuMemory or the machine's other arrays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "machine/cartridge.h"
#include "machine/frame.h"
#include "session/play_session.h"
#include "bus/keys.h"
#include "bus/memory.h"

namespace {

constexpr int FramesPerInput = 3;

void Fail(const char* what, const CpuState& s) {
  std::fprintf(stderr,
               "CPU invariant broken: %s\n  PC=%05X SP=%X BA=%X HL=%X IX=%X IY=%X BR=%X SC=%X\n",
               what, s.PC, s.SP, s.BA, s.HL, s.IX, s.IY, s.BR, s.SC);
  std::abort();
}

void CheckInvariants(const CpuState& s) {
  if (s.PC > 0xFFFFF) Fail("PC above 0xFFFFF", s);
  if (s.SP > 0xFFFF) Fail("SP above 0xFFFF", s);
  if (s.BA > 0xFFFF) Fail("BA above 0xFFFF", s);
  if (s.SC > 0xFF) Fail("SC above 0xFF", s);
  if (s.BR > 0xFF00 || (s.BR & 0xFF) != 0) Fail("BR not a multiple of 256 below 0x10000", s);
  if ((s.HL | s.IX | s.IY) & 0xFF000000u) Fail("bits 24-31 of HL, IX or IY set", s);
}

// The frame driver's slice, one instruction at a time: a budget of 1 runs exactly one,
// and with a reload of 0 the counter shows what it cost. No instruction touches the budget
// otherwise, so the slice runs the same instructions as RunCpu with the whole budget.
void CheckedSlice(Machine& m) {
  CpuState& cpu = m.Cpu;
  const int32_t reload = cpu.BudgetReload;
  int32_t remaining = cpu.BudgetCounter;
  while (remaining > 0 && cpu.CpuEnabled) {
    cpu.BudgetReload = 0;
    cpu.BudgetCounter = 1;
    RunCpu(m);
    remaining += cpu.BudgetCounter - 1;
    CheckInvariants(cpu);
  }
  cpu.BudgetReload = reload;
  cpu.BudgetCounter = remaining + reload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // One session for every input, its slices checked instruction by instruction.
  static PlaySession* session = [] {
    auto* s = new PlaySession;
    CreateFrameBuffer(s->screen(), FrameWidth, FrameHeight);
    s->Steps = DefaultFrameSteps();
    s->Steps.RunSlice = CheckedSlice;
    return s;
  }();
  Machine& m = session->machine();
  InsertImage(m, data, size);
  // The image's last byte, if any, holds the buttons for the run (bit i = KeyState[i]).
  const uint8_t keys = size > 0 ? data[size - 1] : 0;
  for (int i = 0; i < KeyCount; ++i) m.KeyState[i].store((keys >> (i & 7)) & 1, std::memory_order_relaxed);
  session->screen().ZoomDivisor.store(size & 1 ? 1 : 2, std::memory_order_relaxed);
  CheckInvariants(m.Cpu);
  for (int frame = 0; frame < FramesPerInput; ++frame) session->RunFrame();
  return 0;
}
