// SPDX-License-Identifier: MIT
// The trace ring and its lines.
#include "debug/trace.h"

#include <cstdio>
#include <span>

#include "debug/disassembler.h"

// Keeps executed instructions in a fixed-size ring and turns them into text lines, gathered in
// memory or streamed to a file. The ring gets at least one slot even for capacity 0.
// FormatTraceLine lays out one record, and TraceText::Add appends such lines and calls Flush when
// a piece is large enough.
TraceRing::TraceRing(std::size_t capacity) : records_(capacity < 1 ? 1 : capacity) {}

const TraceRecord& TraceRing::operator[](std::size_t i) const {
  // Until the ring is full, the oldest record is in slot 0; after that it is at next_. With 4
  // slots and next_ at 1, index 3 reaches 4 and wraps to slot 0. i must be below the size.
  std::size_t oldest = size_ < records_.size() ? 0 : next_;
  std::size_t at = oldest + i;
  if (at >= records_.size()) at -= records_.size();
  return records_[at];
}

// The records stay in place; resetting the counts is enough to hide them.
void TraceRing::Clear() {
  next_ = 0;
  size_ = 0;
  total_ = 0;
}

std::string FormatTraceLine(const TraceRecord& r, const SymbolTable* symbols) {
  DisassemblyNames names;
  names.symbols = symbols;
  if (symbols) names.scope = symbols->ScopeAt(r.PC);
  DisassembledLine line = DisassembleBytes(std::span<const uint8_t>(r.bytes, r.length), r.PC, names);

  char head[48];
  std::snprintf(head, sizeof head, "%6llu %3u %05X  ", static_cast<unsigned long long>(r.frame), r.slice, r.PC);
  std::string out = head;
  // Absent bytes become three blanks, so the text column stays aligned.
  for (uint32_t i = 0; i < 4; ++i) {
    char b[4];
    if (i < r.length) std::snprintf(b, sizeof b, "%02X ", r.bytes[i]);
    else std::snprintf(b, sizeof b, "   ");
    out += b;
  }
  std::string text = line.text;
  if (symbols) {
    std::span<const Symbol> here = symbols->At(r.PC);
    // The last label at the address is shown, in line with ScopeAt, which also prefers the last.
    if (!here.empty()) text = NameInScope(here.back().name, names.scope) + ": " + text;
  }
  // Pads short text to 28 characters and never cuts longer text.
  text.resize(std::max<std::size_t>(text.size(), 28), ' ');
  out += ' ';
  out += text;
  char regs[96];
  std::snprintf(regs, sizeof regs, " BA=%04X HL=%06X IX=%06X IY=%06X SP=%04X BR=%02X SC=%02X", r.BA, r.HL, r.IX, r.IY,
                r.SP, r.BR >> 8, r.SC);
  out += regs;
  return out;
}

bool TraceText::Add(const TraceRecord& r, const SymbolTable* symbols) {
  if (Full()) return false;
  text_ += FormatTraceLine(r, symbols);
  text_ += '\n';
  ++lines_;
  if (file_ && text_.size() >= StreamPieceBytes) Flush();
  return true;
}

bool TraceText::Flush() {
  if (!file_) return !writeFailed_;
  if (!writeFailed_ && !text_.empty() && !file_->Write(text_)) writeFailed_ = true;
  // Dropped even after a failed write, so the buffer can't keep growing; writeFailed_ stays set
  // and stops later writes.
  text_.clear();
  return !writeFailed_;
}
