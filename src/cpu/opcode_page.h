// SPDX-License-Identifier: MIT
// How the three opcode pages are written and dispatched.
//
// A page is a struct with one member template, Execute<Op>(state, bus): the handler of the
// entry Op, chosen at compile time by a switch over Op that lists the page's entries in
// opcode order, each with its mnemonic. Rows of consecutive entries that one handler
// template decodes from the opcode's own bits are written as ZV_ROW4 and ZV_ROW8.
// ExecutePage is the one dispatch over a page at run time: a switch over the 256 entries.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

// Four or eight consecutive entries, base + 0 .. base + 3 (or + 7), that one handler
// template decodes from its opcode; inside a page's Execute, where s and bus are in scope.
#define ZV_ROW4(base, Handler)                       \
  case (base) + 0: Handler<(base) + 0>(s, bus); return; \
  case (base) + 1: Handler<(base) + 1>(s, bus); return; \
  case (base) + 2: Handler<(base) + 2>(s, bus); return; \
  case (base) + 3: Handler<(base) + 3>(s, bus); return;
#define ZV_ROW8(base, Handler) ZV_ROW4(base, Handler) ZV_ROW4((base) + 4, Handler)

// X(arg, hh) for each of the 256 entries, hh the entry's two hex digits (00 .. FF) as one
// token: 0x##hh is the opcode, and the digits can be pasted into a name.
#define ZV_OPCODES_OF_ROW(X, arg, h)                                                        \
  X(arg, h##0) X(arg, h##1) X(arg, h##2) X(arg, h##3) X(arg, h##4) X(arg, h##5) X(arg, h##6) \
  X(arg, h##7) X(arg, h##8) X(arg, h##9) X(arg, h##A) X(arg, h##B) X(arg, h##C) X(arg, h##D) \
  X(arg, h##E) X(arg, h##F)
#define ZV_EACH_OPCODE(X, arg)                                                                     \
  ZV_OPCODES_OF_ROW(X, arg, 0) ZV_OPCODES_OF_ROW(X, arg, 1) ZV_OPCODES_OF_ROW(X, arg, 2)           \
  ZV_OPCODES_OF_ROW(X, arg, 3) ZV_OPCODES_OF_ROW(X, arg, 4) ZV_OPCODES_OF_ROW(X, arg, 5)           \
  ZV_OPCODES_OF_ROW(X, arg, 6) ZV_OPCODES_OF_ROW(X, arg, 7) ZV_OPCODES_OF_ROW(X, arg, 8)           \
  ZV_OPCODES_OF_ROW(X, arg, 9) ZV_OPCODES_OF_ROW(X, arg, A) ZV_OPCODES_OF_ROW(X, arg, B)           \
  ZV_OPCODES_OF_ROW(X, arg, C) ZV_OPCODES_OF_ROW(X, arg, D) ZV_OPCODES_OF_ROW(X, arg, E)           \
  ZV_OPCODES_OF_ROW(X, arg, F)

#define ZV_PAGE_CASE(Page, hh) \
  case 0x##hh: Page::template Execute<0x##hh>(s, bus); return;

// Runs entry op of Page with PC at its first operand byte.
template <class Page, class Bus, class State>
ZV_INLINE void ExecutePage(State& s, uint8_t op, Bus bus) {
  switch (op) { ZV_EACH_OPCODE(ZV_PAGE_CASE, Page) }
}

#undef ZV_PAGE_CASE
