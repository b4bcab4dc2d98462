// SPDX-License-Identifier: MIT
// The instruction trace: one record per instruction run under the debugger, kept in a
// bounded ring and, optionally, written as lines of text (frame, slice, PC, bytes, the
// disassembly with labels, the registers before the instruction).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/symbols.h"
#include "files/files.h"

// What the trace keeps of one instruction: fixed size, filled without allocating.
struct TraceRecord {
  uint64_t frame = 0;
  uint32_t PC = 0;
  uint32_t BA = 0, HL = 0, IX = 0, IY = 0, SP = 0, BR = 0, SC = 0;  // before the instruction
  uint8_t slice = 0;
  uint8_t length = 0;   // bytes of the instruction, 1..4
  uint8_t bytes[4] = {};
};

// The last `capacity` records, oldest first. Its storage is taken once, up front.
class TraceRing {
 public:
  explicit TraceRing(std::size_t capacity = 65536);

  void Add(const TraceRecord& r) {
    records_[next_] = r;
    next_ = next_ + 1 == records_.size() ? 0 : next_ + 1;
    if (size_ < records_.size()) ++size_;
    ++total_;
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return records_.size(); }
  // Records added since the ring was made or cleared, whether or not they are still held.
  uint64_t total() const { return total_; }
  // The i-th oldest record held, 0 <= i < size().
  const TraceRecord& operator[](std::size_t i) const;
  void Clear();

 private:
  std::vector<TraceRecord> records_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  uint64_t total_ = 0;
};

// One line, without its line end:
//   "     12  17 000C9  44 8A        main.wait_done: LD A,[BR:$8A]   BA=0000 ... SC=00"
// The instruction is disassembled from the record's own bytes, with labels from symbols
// (which may be null).
std::string FormatTraceLine(const TraceRecord& r, const SymbolTable* symbols);

// The trace as a text file: the records of frames first..last, at most `limit` lines (the
// first ones; 0 for no limit). Lines are gathered in Text(), or, once StreamTo names a
// file being written, handed to it in pieces of StreamPieceBytes, so that the memory a
// trace takes does not grow with its length; the owner commits the file at the end.
class TraceText {
 public:
  static constexpr std::size_t StreamPieceBytes = 64 * 1024;

  TraceText(uint64_t firstFrame, uint64_t lastFrame, uint64_t limit)
      : first_(firstFrame), last_(lastFrame), limit_(limit) {}

  // False once the limit is reached (the record is then left out).
  bool Add(const TraceRecord& r, const SymbolTable* symbols);
  bool Wants(uint64_t frame) const { return frame >= first_ && frame <= last_ && !Full(); }
  bool Full() const { return limit_ != 0 && lines_ >= limit_; }
  uint64_t lines() const { return lines_; }
  // The lines not yet handed to the file (all of them when there is none).
  const std::string& Text() const { return text_; }
  uint64_t lastFrame() const { return last_; }

  // Hands the lines to file from now on (null: keep them in Text()); the caller keeps it.
  void StreamTo(AtomicFileWriter* file) { file_ = file; }
  // Hands what Text() holds to the file; false if this or an earlier write failed.
  bool Flush();

 private:
  uint64_t first_, last_, limit_;
  uint64_t lines_ = 0;
  std::string text_;
  AtomicFileWriter* file_ = nullptr;
  bool writeFailed_ = false;
};
