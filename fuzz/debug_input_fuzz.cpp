// SPDX-License-Identifier: MIT
// Fuzzes what the debugger reads from outside: the input is a symbol file and, line by
// line, debugger commands. A symbol file that reads writes back to the same labels, and a
// listing of a fixed program with those labels assembles back to the same bytes; every
// command line is answered or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "bus/memory.h"
#include "cpu/cpu.h"
#include "debug/console.h"
#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "session/play_session.h"

namespace {

// A program with every operand shape a label can name: branches, a call, [nnnn], #mmnn.
const std::vector<uint8_t>& Program() {
  static const std::vector<uint8_t> image = [] {
    AsmResult r = Assemble("p.s", [](const std::string&, std::string& out) {
      out =
          "    .org $9A\n"
          "start: LD HL,#$00A0\n"
          "    LD A,[$00B0]\n"
          "loop: CARL sub\n"
          "    JRS loop\n"
          "    JRL start\n"
          "sub: DJR NZ,sub\n"
          "    RET\n"
          "    .db $CE, $B0, $01, $02\n";
      return true;
    });
    if (!r.ok) std::abort();
    return r.image;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  SymbolTable table;
  SymbolFileError error;
  if (ParseSymbolFile(text, table, error)) {
    // Written back and read again: the same labels in the same order.
    SymbolTable again;
    if (!ParseSymbolFile(FormatSymbolFile(table.AllSymbols()), again, error)) std::abort();
    if (FormatSymbolFile(again.AllSymbols()) != FormatSymbolFile(table.AllSymbols())) std::abort();
    // A listing with them assembles to the same bytes, whatever labels it was given.
    const std::vector<uint8_t>& image = Program();
    const std::string listing = DisassembleListing(image, 0x9A, 0, &table);
    AsmResult back = Assemble("l.s", [&](const std::string&, std::string& out) {
      out = listing;
      return true;
    });
    if (!back.ok || back.image.size() != image.size() ||
        std::memcmp(back.image.data() + 0x9A, image.data() + 0x9A, image.size() - 0x9A) != 0)
      std::abort();
  } else if (error.line < 1 || error.message.empty()) {
    std::abort();
  }

  // The same text as commands, on a session of its own whose machine holds the program.
  auto session = std::make_unique<PlaySession>();
  Machine& m = session->machine();
  std::memcpy(m.EmuMemory, Program().data(), Program().size());
  DropDecodedCode(m);
  m.Cpu.PC = 0x9A;
  m.Cpu.SP = 0x2000;
  m.Cpu.CpuEnabled = 1;
  Debugger debugger(*session, 64);
  if (!table.empty()) debugger.SetSymbols(table);
  DebugConsole console(debugger);
  std::size_t at = 0;
  for (int lines = 0; at < text.size() && lines < 16; ++lines) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string out, err;
    console.Execute(std::string_view(text).substr(at, end - at), out, err);
    // An error is one line in the agreed form.
    if (!err.empty() && (err.rfind("error: ", 0) != 0 || err.back() != '\n')) std::abort();
    at = end + 1;
  }
  return 0;
}
