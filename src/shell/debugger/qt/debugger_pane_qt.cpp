// SPDX-License-Identifier: MIT
// What the debugger window's panes share.
#include "shell/debugger/qt/debugger_pane_qt.h"

#include <QLineEdit>

#include "debug/console.h"
#include "debug/registers.h"

void DebuggerPaneContext::UseSymbols(std::shared_ptr<const SymbolTable> table) {
  symbolTable = std::move(table);
  symbols = symbolTable && !symbolTable->empty() ? symbolTable.get() : nullptr;
}

std::optional<uint32_t> DebuggerPaneContext::AddressTyped(const QLineEdit* field, const QString& view) const {
  std::string why;
  std::optional<uint32_t> address = ParseAddress(field->text().trimmed().toStdString(), symbols, why);
  if (address && *address <= AddressMask) return address;
  message(view + QStringLiteral(": ") + QString::fromStdString(address ? "address out of range" : why));
  return std::nullopt;
}

QString DebuggerPaneContext::AddressText(uint32_t address) const {
  return QString::fromStdString(AddressWithLabel(address, symbols));
}

namespace debugger_view {

QString Hex(uint32_t value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

std::optional<uint32_t> ParseHex(const QString& text) {
  std::string t = text.trimmed().toStdString();
  if (t.empty()) return std::nullopt;
  if (t[0] != '$' && t.rfind("0x", 0) != 0 && t.rfind("0X", 0) != 0) t = "$" + t;
  return ParseNumber(t);
}

}  // namespace debugger_view
