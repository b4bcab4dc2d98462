// SPDX-License-Identifier: MIT
// What the debugger window's panes share.
#include "shell/debugger/qt/debugger_pane_qt.h"

#include <QMenu>

#include <QLineEdit>

#include "debug/console.h"
#include "debug/registers.h"

// Turns typed text into addresses, addresses into labelled text, and one address into right-click
// menu entries, all against the labels and snapshot the window last put into the shared context.
// The menu entries act through the host or through callbacks the window sets, and leave out a view
// whose callback is unset.
void DebuggerPaneContext::UseSymbols(std::shared_ptr<const SymbolTable> table) {
  symbolTable = std::move(table);
  // An empty table counts as none, so callers test this pointer alone. symbolTable owns what it
  // points to, so the two must change together.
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

void DebuggerPaneContext::AddAddressActions(QMenu& menu, uint32_t address, unsigned actions) const {
  // The entries capture this copy and no pointer to the context, so the host stays alive as long
  // as the menu can still fire.
  const std::shared_ptr<DebugHost> h = host;
  const bool stopped = snapshot && snapshot->stopped;
  if ((actions & RunToHere) && runTo) {
    QAction* a = menu.addAction(QStringLiteral("Run to Here"), [run = runTo, address] { run(address); });
    a->setEnabled(stopped);
  }
  if (actions & ToggleBreakpointHere) {
    bool set = false;
    if (snapshot)
      for (const Breakpoint& b : snapshot->breakpoints) set = set || b.address == address;
    menu.addAction(set ? QStringLiteral("Clear Breakpoint") : QStringLiteral("Set Breakpoint"), [h, address] {
      h->ToggleBreakpoint(address);
      h->RequestSnapshot();
    });
  }
  if (actions & WatchThisByte) {
    // By its data label when one starts there, else by its address.
    const Symbol* data = symbols ? symbols->DataAtOrBelow(address, 0) : nullptr;
    // For example "[score]" for a label of that name, or "[$0009A]" for 0x9A without one.
    const std::string text = "[" + (data ? data->name : "$" + debugger_view::Hex(address, 5).toStdString()) + "]";
    menu.addAction(QStringLiteral("Watch This"), [h, text] {
      h->Execute("watch " + text);
      h->RequestSnapshot();
    });
  }
  if ((actions & ShowInMemory) && showInMemory)
    menu.addAction(QStringLiteral("Go to in Memory"), [show = showInMemory, address] { show(address); });
  if ((actions & ShowInDisassembly) && showInDisassembly)
    menu.addAction(QStringLiteral("Show in Disassembly"), [show = showInDisassembly, address] { show(address); });
}

namespace debugger_view {

// digits is a minimum: Hex(0x9A, 5) gives "0009A", but Hex(0x12345, 2) still gives all of "12345".
QString Hex(uint32_t value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

std::optional<uint32_t> ParseHex(const QString& text) {
  std::string t = text.trimmed().toStdString();
  if (t.empty()) return std::nullopt;
  // Without a prefix "10" becomes "$10", so it is read as 16 and not as ten.
  if (t[0] != '$' && t.rfind("0x", 0) != 0 && t.rfind("0X", 0) != 0) t = "$" + t;
  return ParseNumber(t);
}

}  // namespace debugger_view
