// SPDX-License-Identifier: MIT
// Fuzzes the trace writer: records made from the input, with a symbol table made from it,
// go to a trace that streams into its file and to one that keeps its lines in memory. The
// file, once committed, holds exactly the other's text and nothing is left beside it; an
// abandoned one leaves the file before it whole. Every record's routine in force, as the
// table's sorted search finds it, is the one a walk back over the table finds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/trace.h"
#include "files/files.h"

namespace {

std::string Directory() {
  static const std::string made = [] {
    char pattern[] = "/tmp/zantivar-trace-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) std::abort();
    return std::string(dir);
  }();
  return made;
}

std::string Slurp(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, 1u << 30, bytes)) std::abort();
  return bytes;
}

// The routine in force at address the slow way: the last global at or below it.
std::string_view ScopeByWalking(const SymbolTable& table, uint32_t address) {
  std::string_view found;
  for (const Symbol& s : table.symbols()) {
    if (s.address > address) break;
    if (!IsLocalName(s.name)) found = s.name;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const uint64_t first = data[0] % 8, last = first + data[1] % 8, limit = data[2] % 2 ? 0 : data[2] * 40u;
  const bool abandon = data[3] & 1;
  std::size_t at = 5;
  // Symbols: three address bytes and a kind each (global, its local, a local of none).
  std::vector<Symbol> symbols;
  for (int i = 0; i < data[4] % 64 && at + 4 <= size; ++i, at += 4) {
    const uint32_t address = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) & 0xFFFFF;
    const int kind = data[at + 3] % 3;
    const std::string n = std::to_string(i);
    symbols.push_back({address, kind == 0 ? "g" + n : kind == 1 ? "g" + n + ".l" + n : ".l" + n});
  }
  const SymbolTable table(std::move(symbols));

  const std::string path = Directory() + "/trace.txt";
  const std::string before = "the trace before\n";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fputs(before.c_str(), f);
    std::fclose(f);
  }
  TraceText streamed(first, last, limit), kept(first, last, limit);
  AtomicFileWriter file;
  if (!file.Open(path)) std::abort();
  streamed.StreamTo(&file);
  // Records: frame, PC, length, bytes, then how many times each is added (so that a few
  // records fill pieces of the stream).
  for (; at + 12 <= size; at += 12) {
    TraceRecord r;
    r.frame = data[at] % 16;
    r.PC = (data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16) & 0xFFFFF;
    r.length = static_cast<uint8_t>(1 + data[at + 4] % 4);
    std::memcpy(r.bytes, data + at + 5, 4);
    r.BA = data[at + 9] | data[at + 10] << 8;
    r.slice = data[at + 10] & 127;
    if (table.ScopeAt(r.PC) != ScopeByWalking(table, r.PC)) std::abort();
    for (int n = 0; n <= data[at + 11]; ++n) {
      if (streamed.Wants(r.frame) != kept.Wants(r.frame)) std::abort();
      if (!streamed.Wants(r.frame)) continue;
      if (streamed.Add(r, &table) != kept.Add(r, &table)) std::abort();
    }
    // What the stream still holds is never more than one piece and a line.
    if (streamed.Text().size() > TraceText::StreamPieceBytes + 256) std::abort();
  }
  if (streamed.lines() != kept.lines()) std::abort();
  if (abandon) {
    file.Abort();
    if (Slurp(path) != before) std::abort();
  } else {
    if (!streamed.Flush() || !file.Commit()) std::abort();
    if (Slurp(path) != kept.Text()) std::abort();
  }
  for (const auto& entry : std::filesystem::directory_iterator(Directory())) {
    if (entry.path().filename() != "trace.txt") std::abort();
  }
  return 0;
}
