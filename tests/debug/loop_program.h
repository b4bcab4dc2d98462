// SPDX-License-Identifier: MIT
// The debugger tests' program: a loop that counts in B, calls a routine that calls
// another, and reads and writes RAM and I/O registers. Its addresses, from the
// assembler's labels: start 9A, loop 9E, after A2, sub B0, back B4, inner B5.
#pragma once

namespace debug_test {

inline constexpr const char* Loop =
    "    .org $9A\n"
    "start:\n"
    "    LD BR,#$20\n"
    "    LD B,#0\n"
    "loop:\n"
    "    INC B\n"
    "    CARL sub\n"
    "after:\n"
    "    LD [$1800],A\n"
    "    LD A,[$1801]\n"
    "    LD [BR:$FE],A\n"
    "    LD A,[BR:$8A]\n"
    "    JRS loop\n"
    "sub:\n"
    "    LD A,B\n"
    "    CARL inner\n"
    "back:\n"
    "    RET\n"
    "inner:\n"
    "    NOP\n"
    "    RET\n";

}  // namespace debug_test
