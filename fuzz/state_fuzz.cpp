// Fuzzes the state reader: any bytes as a state file. Each input is either refused with a
// reason, the machine untouched, or loaded whole: its values hold together, it runs a
// frame, and written again it reads back the same. The mutator also inflates real states,
// mutates their chunks and packs them again with every length and CRC right, so that the
// chunk parser is reached and not only the CRC checks.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "machine/cartridge.h"
#include "machine/frame.h"
#include "session/play_session.h"
#include "machine/state.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "state reader: %s\n", what);
  std::abort();
}

bool SameMachine(const MachineState& a, const MachineState& b) {
  return std::memcmp(a.EmuMemory + StateMemoryStart, b.EmuMemory + StateMemoryStart, StateMemoryBytes) == 0 && a.Cpu.BA == b.Cpu.BA && a.Cpu.HL == b.Cpu.HL &&
         a.Cpu.IX == b.Cpu.IX && a.Cpu.IY == b.Cpu.IY && a.Cpu.BR == b.Cpu.BR && a.Cpu.SC == b.Cpu.SC &&
         a.Cpu.SP == b.Cpu.SP && a.Cpu.PC == b.Cpu.PC && a.Cpu.LastResult == b.Cpu.LastResult &&
         a.Cpu.BudgetReload == b.Cpu.BudgetReload && a.Cpu.BudgetCounter == b.Cpu.BudgetCounter &&
         a.Cpu.CpuEnabled == b.Cpu.CpuEnabled && a.TimerSliceCount == b.TimerSliceCount &&
         a.LcdContrast == b.LcdContrast && a.LcdCommandLatch == b.LcdCommandLatch &&
         std::memcmp(a.LcdPixels, b.LcdPixels, sizeof a.LcdPixels) == 0 &&
         std::memcmp(a.PreviousLcdPixels, b.PreviousLcdPixels, sizeof a.PreviousLcdPixels) == 0;
}

// The payload of a state file that inflates, or nothing.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
  if (size < StateHeaderBytes || std::memcmp(data, StateMagic, sizeof StateMagic) != 0) return false;
  const uint32_t raw = Le32(data + 12);
  if (raw > StatePayloadLimit) return false;
  payload.resize(raw);
  uLongf length = raw;
  uint8_t none = 0;
  return uncompress(raw ? payload.data() : &none, &length, data + StateHeaderBytes,
                    static_cast<uLong>(size - StateHeaderBytes)) == Z_OK &&
         length == raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One session for every input.
  static PlaySession* session = [] {
    auto* s = new PlaySession;
    CreateFrameBuffer(s->screen(), FrameWidth, FrameHeight);
    ResetCpu(s->machine().Cpu);
    return s;
  }();
  Machine& machine = session->machine();
  static auto before = std::make_unique<MachineState>();
  static auto after = std::make_unique<MachineState>();
  static auto state = std::make_unique<DecodedState>();
  static auto again = std::make_unique<DecodedState>();

  // The cartridge the state names counts as the loaded one, so that the check of the
  // cartridge lets the rest be reached.
  const uint32_t cartridge = size >= 24 ? Le32(data + 20) : 0;
  CaptureMachineState(machine, *before);
  const StateError error = DecodeState(data, size, cartridge, *state);
  CaptureMachineState(machine, *after);
  if (!SameMachine(*before, *after)) Fail("decoding changed the machine");
  if (error != StateError::None) {
    if (StateErrorText(error)[0] == '\0') Fail("a refusal without a message");
    return 0;
  }
  if (const char* why = CheckMachineState(*state->Machine)) Fail(why);

  // Loaded whole: written again, it reads back the same; the machine runs on from it.
  const std::vector<uint8_t> file = EncodeState(*state->Machine, cartridge, state->HasPicture ? state->Picture : nullptr);
  if (DecodeState(file.data(), file.size(), cartridge, *again) != StateError::None) Fail("a state written again is refused");
  if (!SameMachine(*state->Machine, *again->Machine) || again->HasPicture != state->HasPicture ||
      (state->HasPicture && std::memcmp(state->Picture, again->Picture, sizeof state->Picture) != 0))
    Fail("a state written again reads back otherwise");
  ApplyMachineState(*state->Machine, machine);
  ShowStatePicture(session->screen(), *state);
  session->RunFrame();
  if (machine.Cpu.PC > 0xFFFFF || machine.Cpu.SP > 0xFFFF) Fail("the CPU left its ranges after a frame");
  return 0;
}

// Mostly: inflate, mutate the chunks, pack again right (now and then with another version
// or flags, its header CRC right too). Otherwise, or for inputs that are not
// states, libFuzzer's own mutation of the raw bytes.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  std::vector<uint8_t> payload;
  if (random() % 5 == 0 || !Inflate(data, size, payload)) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t used = payload.size();
  payload.resize(used + 256);
  payload.resize(LLVMFuzzerMutate(payload.data(), used, payload.size()));

  uLongf stored = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> file(StateHeaderBytes + stored);
  if (compress2(file.data() + StateHeaderBytes, &stored, payload.data(), static_cast<uLong>(payload.size()), 1) != Z_OK ||
      StateHeaderBytes + stored > maxSize)
    return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(file.data(), data, StateHeaderBytes);
  PutLe32(file.data() + 12, static_cast<uint32_t>(payload.size()));
  PutLe32(file.data() + 16, static_cast<uint32_t>(stored));
  switch (random() % 16) {
    case 0: file[8] ^= static_cast<uint8_t>(1 + random() % 255); break;   // version
    case 1: file[10] ^= static_cast<uint8_t>(1 + random() % 255); break;  // flags
    default: break;
  }
  PutLe32(file.data() + 24, static_cast<uint32_t>(crc32(0, file.data() + StateHeaderBytes, static_cast<uInt>(stored))));
  PutLe32(file.data() + 28, static_cast<uint32_t>(crc32(0, file.data(), 28)));
  const size_t total = StateHeaderBytes + stored;
  std::memcpy(data, file.data(), total);
  return total;
}
