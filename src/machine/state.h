// SPDX-License-Identifier: MIT
// Machine states: everything the next frame depends on, walked once in both directions,
// and the state file that holds it (a 32-byte header, then zlib-compressed tagged chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"

// The part of the address space that the machine changes: RAM and the I/O block. The
// rest is the cartridge's, which a state names by its CRC-32 instead of holding it.
constexpr uint32_t StateMemoryStart = RamStart;
constexpr uint32_t StateMemoryBytes = CartridgeStart - RamStart;

// A machine state is a Machine: what the walk below names of it is what a state holds
// (RAM and I/O, the CPU record, the timers' slice count and the LCD controller: contrast,
// command latch, the dots of the last frame and the dots that grey emulation blends the
// next one with). The held keys, the outputs, the cartridge's CRC and the diagnostic
// counts of opcodes not carried out are not part of it.
using MachineState = Machine;

// The chunks' tags, four ASCII letters each.
constexpr uint32_t ChunkTag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}
constexpr uint32_t ChunkMemory = ChunkTag("MEM ");
constexpr uint32_t ChunkCpu = ChunkTag("CPU ");
constexpr uint32_t ChunkCounters = ChunkTag("CNTR");
constexpr uint32_t ChunkDisplay = ChunkTag("LCD ");
// The picture as it was shown (96 x 64 colours): not needed by the next frame, only to
// show the saved picture at once; a state without it shows its dots without grey.
constexpr uint32_t ChunkPicture = ChunkTag("PICT");

// The one walk over a machine. Each visitor sees the chunks in order and within each the
// fields in order, and either stores or fills them:
//   Chunk(tag)              a new chunk begins
//   Word(uint32_t&), Signed(int32_t&), Byte(uint8_t&)
//   Bytes(uint8_t*, n)      bytes kept as they are
//   Dots(uint8_t*)          LcdDots bytes that are each 0 or 1
//   Scratch(uint8_t*)       LcdDots bytes that the next frame overwrites before it reads them
template <class Visitor>
void WalkMachine(Visitor& v, Machine& m) {
  v.Chunk(ChunkMemory);
  v.Bytes(m.EmuMemory + StateMemoryStart, StateMemoryBytes);

  v.Chunk(ChunkCpu);
  CpuState& c = m.Cpu;
  v.Word(c.BA);
  v.Word(c.HL);
  v.Word(c.IX);
  v.Word(c.IY);
  v.Word(c.BR);
  v.Word(c.SC);
  v.Word(c.SP);
  v.Word(c.PC);
  v.Word(c.LastResult);
  v.Signed(c.BudgetReload);
  v.Signed(c.BudgetCounter);
  v.Byte(c.CpuEnabled);

  v.Chunk(ChunkCounters);
  v.Word(m.TimerSliceCount);

  v.Chunk(ChunkDisplay);
  v.Signed(m.LcdContrast);
  v.Signed(m.LcdCommandLatch);
  v.Dots(m.PreviousLcdPixels);
  v.Scratch(m.LcdPixels);
}

// Copies what the walk names from one machine into another: a machine into a state, and a
// state back into a machine. With the machine between two frames and its runner's slice
// lock held (or on the only thread that runs it).
void CaptureMachineState(const Machine& machine, MachineState& state);
void ApplyMachineState(const MachineState& state, Machine& machine);

// Why a machine state does not hold together, or nullptr: values the machine itself
// never produces (a PC past 20 bits, a contrast above 63, a dot other than 0 or 1, ...).
const char* CheckMachineState(const MachineState& state);

// ---- The state file ----

constexpr uint8_t StateMagic[8] = {'Z', 'N', 'T', 'V', 'S', 'T', 'A', 'T'};
constexpr uint16_t StateVersion = 1;
constexpr std::size_t StateHeaderBytes = 32;
// No payload may be longer than this, raw or stored: a reader allocates no more.
constexpr uint32_t StatePayloadLimit = 4u << 20;
constexpr std::size_t StateFileLimit = StateHeaderBytes + StatePayloadLimit;

// Why a state was refused. Each has its message (StateErrorText).
enum class StateError {
  None,
  Missing,         // no such file: nothing was saved there
  Unreadable,      // not a regular file (a directory, a FIFO, ...), or not readable
  NotAState,       // not a state file at all
  Truncated,       // shorter than its header or its lengths say, or a chunk is missing
  Corrupt,         // a CRC does not match, the payload does not inflate, or a value is wrong
  OtherVersion,    // an older version, or flags this version does not know
  NewerVersion,    // made by a newer version of the program
  OtherCartridge,  // taken from another cartridge
  TooLarge,        // lengths past the format's limits
  WriteFailed,     // the file could not be written
};

// The message shown for a refusal ("This state belongs to another cartridge.").
const char* StateErrorText(StateError error);

// A state as read from a file: the machine, and the picture if the file held one.
struct DecodedState {
  std::unique_ptr<MachineState> Machine = std::make_unique<MachineState>();
  bool HasPicture = false;
  uint32_t Picture[LcdDots] = {};  // 0x00RRGGBB
};

// The state file's bytes for a machine taken from the cartridge whose file has the CRC-32
// cartridgeCrc; picture (LcdDots colours) may be null.
std::vector<uint8_t> EncodeState(const MachineState& machine, uint32_t cartridgeCrc, const uint32_t* picture);

// Decodes a whole state file into out, checking everything before out is used: the
// header and its CRC, the version, the cartridge, the lengths, the payload's CRC, the
// chunks (unknown ones skipped) and the values. On a refusal out may hold anything.
StateError DecodeState(const uint8_t* bytes, std::size_t size, uint32_t cartridgeCrc, DecodedState& out);

// The CRC-32 of the cartridge named by a state file's header: true when bytes begin with a
// whole header of this version whose own CRC matches (the payload is not looked at).
bool StateHeaderCartridge(const uint8_t* bytes, std::size_t size, uint32_t& cartridgeCrc);

// The file operations of states: a whole regular file of at most StateFileLimit bytes,
// and an atomic replacement (the old file or the new one, whole, at every moment).
StateError ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes);
StateError WriteStateFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads and decodes the state file at path for the cartridge whose CRC-32 is cartridgeCrc
// (the loaded one: the machine's CartridgeCrc). Nothing of the machine is touched.
StateError ReadState(const std::string& path, uint32_t cartridgeCrc, DecodedState& out);

// Shows a decoded state's picture in the screen's LCD area at its zoom: the saved picture
// if it has one, else its dots shaded (without grey); then presents.
void ShowStatePicture(Screen& screen, const DecodedState& state);

// A machine's state file, with the LCD's picture as the screen shows it, for the machine's
// own cartridge.
std::vector<uint8_t> EncodeLiveState(const Machine& machine, Screen& screen);
