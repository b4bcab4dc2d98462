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
};

namespace debugger_view {

// value in upper-case hex, digits long with leading zeros.
QString Hex(uint32_t value, int digits);

// "1F", "$1F" or "0x1F": hex, whatever the prefix.
std::optional<uint32_t> ParseHex(const QString& text);

}  // namespace debugger_view
