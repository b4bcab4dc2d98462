// SPDX-License-Identifier: MIT
// Putting a cartridge image into a machine, and the machine's reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu/cpu.h"

// The most of an image that is used: the whole address space.
constexpr std::size_t CartridgeMaxBytes = 0x100000;

// Reads the image at path whole, cut at the end of the address space: false, with image
// left empty, when the path is not a readable regular file (a FIFO, a device, a
// directory) or the read fails. Touches no machine.
bool ReadCartridgeImage(const std::string& path, std::string& image);

// The power-on register state; leaves LastResult and memory alone.
void ResetCpu(CpuState& state);

// What a reset puts back, in this order: the LCD contrast to 31, the CPU's power-on
// registers (ResetCpu), the rumble motor off and the tone at rest. Memory, the timers'
// slice count and the LCD command latch stay. The caller holds the runner's slice lock
// while another thread runs the machine.
void ResetMachine(Machine& m);

// The machine at power-on with image in its address space: all of memory cleared, the
// first CartridgeMaxBytes of image (or fewer, the rest staying 0) from address 0, their
// CartridgeCrc, the timers' slice count 0, RAM and the I/O registers cleared again whatever
// the image held there (the LCD data port excepted), the key register's byte 0xFF, a full
// slice budget, then ResetMachine. The caller holds the runner's slice lock while another
// thread runs the machine.
void InsertImage(Machine& m, const uint8_t* image, std::size_t size);
