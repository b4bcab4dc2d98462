// SPDX-License-Identifier: MIT
// The machine's record: everything the next frame depends on, in one value. The bus, the
// CPU, the display and the frame work on a Machine they are given, so that a process may
// hold as many machines as it likes; nothing of a machine lives in static storage.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bus/keys.h"

constexpr uint32_t EmuMemorySize = 0x100000;
constexpr uint32_t AddressMask = 0xFFFFF;

constexpr int LcdWidth = 96;
constexpr int LcdHeight = 64;
constexpr int LcdDots = LcdWidth * LcdHeight;

// The LCD contrast at power-on and after every load and reset.
constexpr int32_t LcdContrastAtReset = 31;

// The tone preset that means silence.
constexpr uint32_t TonePresetSilent = 0x7FF;

// The CPU's registers. Page registers live above the 16-bit registers: EP in bits 16-23
// of HL, XP in bits 16-23 of IX, YP in bits 16-23 of IY.
struct CpuState {
  uint32_t BA = 0;          // A in bits 0-7, B in bits 8-15
  uint32_t HL = 0;          // L, H, EP
  uint32_t IX = 0;          // IX, XP
  uint32_t IY = 0;          // IY, YP
  uint32_t BR = 0;          // BR times 256
  uint32_t SC = 0;          // flags in bits 0-7
  uint32_t SP = 0;          // 16-bit stack pointer, stack in page 0
  uint32_t PC = 0;          // 20-bit flat program counter
  uint32_t LastResult = 0;  // unreduced result of the current instruction's arithmetic
  int32_t BudgetReload = 0;
  int32_t BudgetCounter = 0;
  uint8_t CpuEnabled = 0;   // RunCpu executes nothing while 0
};

// The run loop's decoded form of the code that cannot change (the low area and the
// cartridge, whose writes the bus drops), defined with the run loop (see cpu.cpp).
struct DecodedCodeArea;

struct ReleaseDecodedCode {
  void operator()(DecodedCodeArea* code) const { std::free(code); }
};

// One machine. A machine is run by one thread at a time (its emulation thread, or the
// thread that owns it); where another thread reaches in (a load, a reset, a state), the
// runner's slice lock orders it. The held keys and the outputs are atomics, so that
// threads other than the machine's may write the inputs and read the outputs.
//
// About 1.3 MiB: make it with std::make_unique, never on a stack.
struct Machine {
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The whole 20-bit address space, index = emulated address: the low area, RAM, the I/O
  // block and the cartridge.
  uint8_t EmuMemory[EmuMemorySize] = {};

  CpuState Cpu{};

  // LCD contrast 0..63, and the last byte written to the LCD controller's command port
  // (never reset).
  int32_t LcdContrast = LcdContrastAtReset;
  int32_t LcdCommandLatch = 0;

  // Slices 0..255 toward the next step of the 24-bit timer.
  uint32_t TimerSliceCount = 0;
  // The slice 0..127 within the frame being run.
  int32_t SliceIndex = 0;

  // The dots of the frame being drawn (one byte a dot, row-major; 0 dark), and each dot's
  // value (0 dark, 1 clear) from the last time it was shaded, which grey emulation blends
  // the next frame with.
  uint8_t LcdPixels[LcdDots] = {};
  uint8_t PreviousLcdPixels[LcdDots] = {};

  // 1 while the button is held, by KeyIndex. Written from any thread; read by the key
  // register.
  std::atomic<uint8_t> KeyState[KeyCount] = {};

  // What the machine drives outside itself: the tone (its preset, 0x7FF at rest, and the
  // level of the wave's high half), and whether the rumble motor runs. Written by the I/O
  // ports; read from any thread.
  std::atomic<uint32_t> TonePreset{TonePresetSilent};
  std::atomic<uint32_t> ToneVolume{0};
  std::atomic<uint8_t> RumbleActive{1};  // on until the first load or reset
  // Added to the tone generator's phase for every sample. Nothing in the machine writes it
  // yet (tests do); read by whatever generates the tone.
  std::atomic<uint32_t> ToneIncrement{0};

  // The CRC-32 of the loaded image's bytes as they were read (its whole file, or its first
  // MiB if the file is longer), which a machine state names its cartridge by; 0 before the
  // first load.
  uint32_t CartridgeCrc = 0;

  // How often each code reached the hook for instructions that are not carried out:
  // the opcode itself on the one-byte page, 0xCE00 or 0xCF00 plus the second byte on the
  // extension pages. Diagnostics only.
  uint32_t UnimplementedCounts[0x10000] = {};

  // The run loop's decoded form of the code, one entry per address (and the run loop's
  // block addresses, which its dispatch reaches through the same pointer), made by the first
  // RunCpu and dropped with the image on a load (calloc'd: pages that no code reaches are
  // never touched). Whatever writes the low area or the cartridge other than through the
  // bus (a load, a test's poke) calls DropDecodedCode.
  std::unique_ptr<DecodedCodeArea, ReleaseDecodedCode> DecodedCode;
};

// Forgets the decoded form of the machine's code: after a load or any write into the low
// area or the cartridge that does not go through the bus.
inline void DropDecodedCode(Machine& m) { m.DecodedCode.reset(); }
