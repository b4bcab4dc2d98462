// SPDX-License-Identifier: MIT
// What the panes of the debugger window share: the host they post their commands to, the
// labels in use, the window's status line, and the hex forms the views write and read.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "debug/debug_host.h"

class QLineEdit;
class QMenu;

// The entries a view's right-click menu may have for an address.
enum AddressAction : unsigned {
  RunToHere = 1,            // run until PC is there (while stopped)
  ToggleBreakpointHere = 2,  // "Set Breakpoint" or "Clear Breakpoint"
  WatchThisByte = 4,        // the byte there (by its data label when one is there) to the watch list
  ShowInMemory = 8,         // the memory view at it
  ShowInDisassembly = 16,   // the disassembly from it
};

struct DebuggerPaneContext {
  std::shared_ptr<DebugHost> host;
  // The labels of the image in use, and the same table when it has any (else null).
  std::shared_ptr<const SymbolTable> symbolTable;
  const SymbolTable* symbols = nullptr;
  // Says text in the window's status line.
  std::function<void(const QString& text)> message;

  // Takes table as the labels in use.
  void UseSymbols(std::shared_ptr<const SymbolTable> table);
  // The address typed into field (a number or a label), or nothing with the reason said
  // under the view's name.
  std::optional<uint32_t> AddressTyped(const QLineEdit* field, const QString& view) const;
  // The address in hex with the label it falls under.
  QString AddressText(uint32_t address) const;

  // The snapshot the views show (null before the first).
  std::shared_ptr<const DebugSnapshot> snapshot;
  // Set by the window: the views that other views send an address to, and a run to one.
  std::function<void(uint32_t address)> showInMemory;
  std::function<void(uint32_t address)> showInDisassembly;
  std::function<void(uint32_t address)> runTo;
  // Adds the entries of actions (AddressAction bits) for address to a right-click menu.
  void AddAddressActions(QMenu& menu, uint32_t address, unsigned actions) const;
};

namespace debugger_view {

// value in upper-case hex, digits long with leading zeros.
QString Hex(uint32_t value, int digits);

// "1F", "$1F" or "0x1F": hex, whatever the prefix.
std::optional<uint32_t> ParseHex(const QString& text);

}  // namespace debugger_view
