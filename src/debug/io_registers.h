// SPDX-License-Identifier: MIT
// The I/O register view: every register of the I/O block that does something, by the
// name cartridges give it, with its value, what the value means now, and whether a write
// there means something (a write goes through the register's rule, as from the CPU).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/machine.h"

struct IoRegister {
  uint32_t address = 0;
  const char* name = "";
  const char* group = "";  // "timers", "keys", "display", "LCD controller"
  bool writable = false;   // a write does something (stored, or a rule of the register)
};

// The registers, by address.
const std::vector<IoRegister>& IoRegisters();
// A register by name (any case) or by its address in hex ($2080, 0x2080); null if none.
const IoRegister* FindIoRegister(std::string_view nameOrAddress);

struct IoRegisterRow {
  IoRegister reg;
  uint8_t value = 0;    // as the CPU reads it (the LCD command register: the latch)
  std::string meaning;  // "running", "held: A, Up", "tile graphics at $4000", ...
};

std::vector<IoRegisterRow> ReadIoRegisters(const Machine& m);

// "$2080  DISPLAY_MODE    $0A  display  on, tile mode, 12 cells a row", one line each,
// the registers that take no write marked "(read only)".
std::string FormatIoRegisters(const std::vector<IoRegisterRow>& rows);
