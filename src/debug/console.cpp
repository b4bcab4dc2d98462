// SPDX-License-Identifier: MIT
// The debugger's command line.
#include "debug/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <vector>

#include "bus/memory.h"
#include "debug/disassembler.h"
#include "debug/io_registers.h"

namespace {

// The words are views into the line, not copies, so they hold only as long as the text passed in
// does. A blank or empty line gives no words, and no word in the result is empty, which lets
// Execute look at the first character of the first word without a test.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // The casts to unsigned char are needed because isspace is undefined for a negative char, which
  // a byte above 0x7F can be.
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Blanks at the end of the line leave start at the line's size with no word behind it; the
    // test keeps an empty word out. "b  " gives one word, not two.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Five digits at least, with zeros in front: 0x1204 gives $01204. A larger value keeps all its
// digits, and the eight of a full uint32_t still fit in the buffer.
std::string Hex5(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%05X", v);
  return buf;
}

// A view of the machine's own memory, so it follows the machine and must not outlive it.
std::span<const uint8_t> AddressSpace(const Machine& m) { return {m.EmuMemory, EmuMemorySize}; }

// The text after the first n words of line.
std::string_view RestAfterWords(std::string_view line, std::size_t n) {
  // The result starts right behind the nth word, so it still has the blanks that follow; callers
  // that need a clean start trim them. Blanks inside the rest survive, which joining the words
  // again would lose: for "lcd my  shot.png" and n = 1 it is " my  shot.png". With fewer than n
  // words the result is empty.
  std::size_t i = 0;
  for (std::size_t w = 0; w < n; ++w) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  }
  return line.substr(i);
}

// The default covers WatchKind::Both, the kind of a plain w.
const char* WatchKindName(WatchKind k) {
  switch (k) {
    case WatchKind::Read: return "read";
    case WatchKind::Write: return "write";
    default: return "read/write";
  }
}

}  // namespace

namespace {

// The bound is checked after the parse, so it holds for a label's value as well as for a number.
// When the parse itself fails, its reason stays in why.
std::optional<uint32_t> AddressInSpace(std::string_view text, const SymbolTable* symbols, std::string& why) {
  std::optional<uint32_t> a = ParseAddress(text, symbols, why);
  if (a && *a > AddressMask) {
    why = "address out of range: " + std::string(text);
    return std::nullopt;
  }
  return a;
}

}  // namespace

// Judges by how the text begins, not by whether such a label exists: "$1204", "0x1204" and "4612"
// count as numbers, "main" as a label. The parsers here use it to keep a label's name beside the
// address, so that a point can be tied to the label after a reload.
bool GivenByLabel(std::string_view text) {
  return !text.empty() && text[0] != '$' && text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0 &&
         !std::isdigit(static_cast<unsigned char>(text[0]));
}

// Takes the address from the front, then "hits N" from the end, and what is left must be "if
// CONDITION". spec is overwritten as soon as the address parses, so after a false return it may be
// half filled and only why counts.
bool ParseBreakpointSpec(std::string_view text, const SymbolTable* symbols, BreakpointSpec& spec, std::string& why) {
  std::vector<std::string_view> w = Words(text);
  if (w.empty()) {
    why = "missing address";
    return false;
  }
  std::optional<uint32_t> at = AddressInSpace(w[0], symbols, why);
  if (!at) return false;
  // The defaults are no condition and a stop from the first hit. The label is kept as typed, or
  // left empty for an address given as a number.
  spec = BreakpointSpec{*at, std::nullopt, 1, GivenByLabel(w[0]) ? std::string(w[0]) : std::string()};
  std::vector<std::string_view> rest(w.begin() + 1, w.end());
  // Taken off the end before the condition is read, or the condition would swallow it. For "main
  // if A==3 hits 2" the rest is "if", "A==3", "hits", "2": stopAtHit becomes 2 and "if A==3"
  // remains. The order is fixed: in "main hits 2 if A==3" the last word but one is "if", so
  // nothing is taken here and the next check refuses the line.
  if (rest.size() >= 2 && rest[rest.size() - 2] == "hits") {
    std::optional<uint32_t> n = ParseNumber(rest.back());
    if (!n || *n == 0) {
      why = "hits needs a count of 1 or more";
      return false;
    }
    spec.stopAtHit = *n;
    rest.resize(rest.size() - 2);
  }
  if (rest.empty()) return true;
  // Catches stray words after the address as well as an "if" with nothing behind it.
  if (rest[0] != "if" || rest.size() < 2) {
    why = "expected 'if CONDITION' or 'hits N' after the address";
    return false;
  }
  // The words are joined again with one blank each, so a condition may be typed with blanks in it:
  // "if A == 3" reaches the parser as "A == 3 ".
  std::string condition;
  for (std::size_t i = 1; i < rest.size(); ++i) condition += std::string(rest[i]) + " ";
  // A condition that does not parse leaves its reason in why and makes the whole spec fail, rather
  // than giving a breakpoint without a condition.
  spec.condition = ParseCondition(condition, symbols, why);
  return spec.condition.has_value();
}

// Both ends belong to the range: "$1200-$120F" is 16 bytes, and "$1200" alone is a range of one.
// The label pointers may be null for callers that need only the addresses. After a false return
// first and last may already be changed.
bool ParseWatchRange(std::string_view text, const SymbolTable* symbols, uint32_t& first, uint32_t& last, std::string& why,
                     std::string* firstLabel, std::string* lastLabel) {
  // The first dash splits the text. Without one, dash is npos and substr(0, dash) is the whole
  // text.
  const std::size_t dash = text.find('-');
  std::optional<uint32_t> a = AddressInSpace(text.substr(0, dash), symbols, why);
  if (!a) return false;
  first = last = *a;
  if (firstLabel) *firstLabel = GivenByLabel(text.substr(0, dash)) ? std::string(text.substr(0, dash)) : std::string();
  // Cleared before the early return, so a range of one address does not keep an end label the
  // caller's string held before.
  if (lastLabel) lastLabel->clear();
  if (dash == std::string_view::npos) return true;
  std::optional<uint32_t> b = AddressInSpace(text.substr(dash + 1), symbols, why);
  if (!b) return false;
  if (lastLabel && GivenByLabel(text.substr(dash + 1))) *lastLabel = std::string(text.substr(dash + 1));
  // Equal ends pass, so "$1200-$1200" is a range of one. Until here last is still the first
  // address.
  if (*b < *a) {
    why = "the range ends before it starts";
    return false;
  }
  last = *b;
  return true;
}

// Adds to err and answers None, so a handler can report a failure and leave in one statement.
ConsoleAction DebugConsole::Fail(std::string& err, std::string_view command, const std::string& why) const {
  err += "error: " + std::string(command) + ": " + why + "\n";
  return ConsoleAction::None;
}

// Names the nearest label at most 0xFF bytes below the address, and the distance when it is not
// zero: with main at $01200, $01234 becomes "$01234 (main+$34)". Farther than that the number
// stands alone. Where several symbols share the address, the first one listed is used.
std::string AddressWithLabel(uint32_t address, const SymbolTable* symbols) {
  std::string out = Hex5(address);
  if (!symbols) return out;
  // The second argument is the lowest address to accept. It is held at 0 for an address up to
  // 0xFF, where the unsigned subtraction would otherwise wrap to a huge floor.
  std::optional<uint32_t> at = symbols->AddressAtOrBelow(address, address > 0xFF ? address - 0xFF : 0);
  if (at) {
    out += " (" + symbols->At(*at).front().name;
    if (address > *at) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "+$%X", address - *at);
      out += buf;
    }
    out += ")";
  }
  return out;
}

// For addresses of code: breakpoints, PC, return addresses. DataAddressName is for the memory that
// watchpoints and searches point at.
std::string DebugConsole::AddressName(uint32_t address) const { return AddressWithLabel(address, d_.symbolsOrNull()); }

std::string DebugConsole::DataAddressName(uint32_t address) const {
  return DataAddressWithLabel(address, d_.symbolsOrNull());
}

// Like AddressWithLabel, but it asks for data symbols only, and the limit is passed as a distance
// rather than as a lowest address. The same address can therefore get different names from the two
// functions.
std::string DataAddressWithLabel(uint32_t address, const SymbolTable* symbols) {
  std::string out = Hex5(address);
  const Symbol* data = symbols ? symbols->DataAtOrBelow(address, 0xFF) : nullptr;
  if (!data) return out;
  out += " (" + data->name;
  if (address > data->address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "+$%X", address - data->address);
    out += buf;
  }
  return out + ")";
}

// HL, IX and IY carry their page register in bits 16 to 23, so each is printed in two parts: an HL
// of 0x021234 gives HL=1234 and EP=02. BR sits in the high byte of its field, hence the shift. Z,
// C, V and N are bits of SC spelled out.
std::string DebugConsole::RegisterLine(const CpuState& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "PC=%05X BA=%04X HL=%04X IX=%04X IY=%04X SP=%04X BR=%02X EP=%02X XP=%02X YP=%02X SC=%02X Z=%u C=%u V=%u N=%u",
                s.PC, s.BA & 0xFFFF, s.HL & 0xFFFF, s.IX & 0xFFFF, s.IY & 0xFFFF, s.SP, s.BR >> 8, (s.HL >> 16) & 0xFF,
                (s.IX >> 16) & 0xFF, (s.IY >> 16) & 0xFF, s.SC, s.SC & FlagZ ? 1 : 0, s.SC & FlagC ? 1 : 0,
                s.SC & FlagV ? 1 : 0, s.SC & FlagN ? 1 : 0);
  return buf;
}

// One row: address, bytes, text. length may be null; when given, it receives the number of bytes
// to step over to the next instruction.
std::string DebugConsole::InstructionLine(uint32_t address, uint32_t* length) const {
  DisassemblyNames names;
  names.symbols = d_.symbolsOrNull();
  if (names.symbols) names.scope = names.symbols->ScopeAt(address);
  DisassembledLine line = DisassembleOne(AddressSpace(d_.machine()), address, names);
  // A length of 0 is reported as 1, because Disassemble adds it to its address and would otherwise
  // stay on the same place.
  if (length) *length = line.length ? line.length : 1;
  char head[16];
  std::snprintf(head, sizeof head, "%05X  ", address);
  std::string out = head;
  std::string hex;
  for (uint32_t i = 0; i < line.length; ++i) {
    // Two digits, a blank and the closing zero fill exactly four bytes.
    char b[4];
    std::snprintf(b, sizeof b, "%02X ", ReadMemory(d_.machine(), address + i));
    hex += b;
  }
  // Pads the bytes so the texts line up: two bytes take 6 characters and get 7 blanks. The max is
  // there because resize would cut a longer row; five bytes take 15 characters and keep them all.
  hex.resize(std::max<std::size_t>(hex.size(), 13), ' ');
  return out + hex + line.text;
}

// The text for a reason without a case is empty, and ReportStop then leaves the line out.
std::string DebugConsole::DescribeStop(const StopEvent& e) const {
  switch (e.reason) {
    case StopReason::Breakpoint:
      // The event carries only the number, so address and hit count come from the list. If the
      // breakpoint is no longer there, the number alone is reported.
      for (const Breakpoint& b : d_.breakpoints()) {
        if (b.id == e.id) return "breakpoint " + std::to_string(b.id) + " at " + AddressName(b.address) + ", hit " + std::to_string(b.hits);
      }
      return "breakpoint " + std::to_string(e.id);
    case StopReason::Watchpoint: {
      char value[8];
      std::snprintf(value, sizeof value, "$%02X", e.value);
      return "watchpoint " + std::to_string(e.id) + ": " + (e.write ? "write of " : "read of ") + value +
             (e.write ? " to " : " from ") + DataAddressName(e.address) + " by " + AddressName(e.instructionPC);
    }
    case StopReason::Pause: return "paused";
    case StopReason::CpuStopped: return "the CPU runs nothing";
    // The position already counts the frame after the one that ended, so at frame 5 this says "end
    // of frame 4".
    case StopReason::Frames: return "end of frame " + std::to_string(d_.position().frame - 1);
    default: return "";
  }
}

// The state comes first, then the reason, then the watches. When the run has ended, ended_
// replaces the description of the event. The watches are printed with the values their entries
// already hold; nothing is refreshed here.
void DebugConsole::ReportStop(const StopEvent& event, bool ended, std::string& out) const {
  const DebugPosition& p = d_.position();
  // Outside a slice the number is shown as 0.
  out += RegisterLine(d_.machine().Cpu) + " frame=" + std::to_string(p.frame) + " slice=" + std::to_string(p.inSlice ? p.slice : 0) + "\n";
  out += InstructionLine(d_.machine().Cpu.PC) + "\n";
  std::string why = ended ? ended_ : DescribeStop(event);
  if (!why.empty()) out += why + "\n";
  for (const WatchEntry& w : d_.watches().entries()) out += "watch " + std::to_string(w.id) + ": " + FormatWatch(w) + "\n";
  // ProfileRun sets the flag and the next report prints the result, even when a breakpoint stopped
  // the run before its last frame. Clearing the flag here makes the profile appear once, and it is
  // taken before SetFrames(0). The method is const, so the flag has to be mutable.
  if (profileAsked_) {
    profileAsked_ = false;
    out += FormatProfile(d_.Profile());
    d_.profiler().SetFrames(0);
  }
}

// The number in front of each row is the one that d takes, for breakpoints and watchpoints alike.
// Conditions, hit limits and states appear only where they differ from the default, so a plain
// breakpoint stays short.
std::string DebugConsole::ListPoints() const {
  std::string out;
  for (const Breakpoint& b : d_.breakpoints()) {
    out += std::to_string(b.id) + "  breakpoint " + AddressName(b.address);
    if (b.condition) out += " if " + b.condition->Text();
    if (b.stopAtHit > 1) out += " hits " + std::to_string(b.stopAtHit);
    if (!b.enabled) out += " (disabled)";
    if (b.fromEarlierCartridge) out += " (set on the cartridge before)";
    out += ", hit " + std::to_string(b.hits) + "\n";
  }
  for (const Watchpoint& w : d_.watchpoints()) {
    out += std::to_string(w.id) + "  watchpoint " + WatchKindName(w.kind) + " " + DataAddressName(w.first);
    // A watchpoint on one address shows no end.
    if (w.last != w.first) out += "-" + DataAddressName(w.last);
    if (w.fromEarlierCartridge) out += " (set on the cartridge before)";
    out += ", hit " + std::to_string(w.hits) + "\n";
  }
  // Points whose label is not in the loaded cartridge are listed too, with their number and the
  // label, so that they do not vanish without a word.
  for (const DroppedPoint& p : d_.droppedPoints()) {
    out += std::to_string(p.id) + "  " + (p.breakpoint ? "breakpoint" : "watchpoint") + " dropped: no label '" + p.label +
           "' in the cartridge loaded\n";
  }
  if (out.empty()) out = "no breakpoints or watchpoints\n";
  return out;
}

// ---- The commands ----

// One command line as a handler sees it: the line, its words, the answers and errors, and
// the reason a parse left.
struct DebugConsole::Invocation {
  // The whole line as typed, kept beside the words for handlers whose argument may contain blanks
  // (a condition, a file name, a quoted text, an expression). Both are views into the text given
  // to Execute and last for one command.
  std::string_view line;
  std::vector<std::string_view> words;
  // References to the caller's strings; handlers append and do not clear them.
  std::string& out;
  std::string& err;
  // Parsers and checks write their reason here, and the handler passes it to Fail.
  std::string why;
  // Needs at least one word, which Execute makes sure of before it calls a handler. It is the name
  // as typed, so a handler with several names can tell them apart.
  std::string_view command() const { return words[0]; }
};

// Execute and the help both read this table, so a new command needs only a row here and its
// handler. A row has the names, the forms with their explanations for the help, and the handler.
// Names should be unique, since the first match wins, and the rows' order is the help's order. The
// table is built at the first call and kept.
const std::vector<DebugConsole::Command>& DebugConsole::Commands() {
  static const std::vector<Command> commands = {
      {{"b", "break"},
       {{"b ADDR [if COND] [hits N]", "breakpoint (COND: A==3, [0x1204]!=0; N: stop from the Nth hit)"},
        {"b", "list breakpoints and watchpoints"}},
       &DebugConsole::Break},
      {{"w", "wr", "ww"}, {{"w|wr|ww ADDR[-END]", "watchpoint on reads and writes, reads, or writes"}}, &DebugConsole::Watch},
      {{"d", "delete"}, {{"d N", "delete breakpoint or watchpoint N"}}, &DebugConsole::DeletePoint},
      {{"c", "continue"}, {{"c", "continue"}}, &DebugConsole::ContinueRun},
      {{"s", "step"}, {{"s [N]", "step N instructions (1)"}}, &DebugConsole::StepRun},
      {{"n", "next"}, {{"n", "step over a call"}}, &DebugConsole::StepOverRun},
      {{"finish"}, {{"finish", "run until the current routine returns"}}, &DebugConsole::StepOutRun},
      {{"until"}, {{"until ADDR", "run until PC reaches ADDR"}}, &DebugConsole::UntilRun},
      {{"frame"}, {{"frame [N]", "run N frames (1)"}}, &DebugConsole::FramesRun},
      {{"r", "regs"}, {{"r", "registers and flags"}}, &DebugConsole::ShowRegisters},
      {{"set"},
       {{"set REG VALUE", "set a register or flag (A B L H BA HL IX IY SP PC BR SC EP XP YP Z C V N)"},
        {"set [ADDR] VALUE", "store a byte in RAM or an I/O register, as the CPU would"}},
       &DebugConsole::Set},
      {{"x"}, {{"x ADDR [LEN]", "the bytes from ADDR (64)"}}, &DebugConsole::ExamineMemory},
      {{"dis"}, {{"dis [ADDR] [N]", "N instructions from ADDR (PC, 10)"}}, &DebugConsole::Disassemble},
      {{"bt"}, {{"bt", "return addresses on the stack"}}, &DebugConsole::ShowBacktrace},
      {{"trace"}, {{"trace on|off", "keep a trace of the instructions run; trace alone shows its end"}}, &DebugConsole::Trace},
      {{"lcd"}, {{"lcd FILE", "write the LCD as a PNG"}}, &DebugConsole::WriteLcd},
      {{"line", "sl"}, {{"line", "step to the next source line (with the listing beside the cartridge)"}},
       &DebugConsole::StepLineRun},
      {{"reload"}, {{"reload", "load the cartridge's file again (breakpoints by label follow their labels)"}},
       &DebugConsole::Reload},
      {{"find"},
       {{"find byte|word [VALUE] [in RANGE]", "search RAM (or RANGE) for a value, or take every place"},
        {"find text TEXT [in RANGE]", "search for a text"},
        {"find changed|unchanged|increased|decreased", "keep the results that moved so since the last look"},
        {"find equal VALUE", "keep the results that now hold VALUE"},
        {"find", "the results (the first 20); find all lists them all"},
        {"find watch N", "result N becomes a watch"}},
       &DebugConsole::Find},
      {{"watch"},
       {{"watch EXPR", "add to the watch list ([CONTRAST], HL+2, word [$1F10])"},
        {"watch", "the watch list and its values"},
        {"watch del N", "remove watch N"},
        {"watch set N VALUE", "store VALUE where watch N names memory"}},
       &DebugConsole::WatchList},
      {{"io"},
       {{"io", "the I/O registers by name, with their values and meanings"},
        {"io NAME VALUE", "write an I/O register, as the CPU would"}},
       &DebugConsole::ShowIo},
      {{"profile"}, {{"profile N", "run N frames and show where the instructions ran"}}, &DebugConsole::ProfileRun},
      {{"help", "h"}, {{"help", "this list"}}, &DebugConsole::Help},
      {{"q", "quit"}, {{"q", "quit"}}, &DebugConsole::QuitCommand},
  };
  return commands;
}

// Built once from the command table; later calls return the same string.
const std::string& DebugConsoleHelp() {
  static const std::string help = [] {
    std::string text;
    for (const DebugConsole::Command& c : DebugConsole::Commands()) {
      for (const auto& [usage, what] : c.forms) {
        std::string row = usage;
        // The explanations start at column 28 where the usage leaves room. A longer one keeps its
        // full text and one blank: "find byte|word [VALUE] [in RANGE]" has 33 characters, so its
        // row grows to 34.
        row.resize(std::max<std::size_t>(row.size() + 1, 28), ' ');
        text += row + what + "\n";
      }
    }
    return text + "Addresses are hex with 0x or $, or a label; numbers are decimal, or hex with 0x or $.\n";
  }();
  return help;
}

// Runs one line. Blank lines and lines whose first word starts with '#' do nothing, so a script
// may hold comments. The answers and errors are added to out and err, and the return value tells
// the caller whether to run the machine, quit or just go on.
ConsoleAction DebugConsole::Execute(std::string_view line, std::string& out, std::string& err) {
  Invocation in{line, Words(line), out, err, {}};
  if (in.words.empty() || in.words[0][0] == '#') return ConsoleAction::None;
  for (const Command& c : Commands()) {
    for (std::string_view name : c.names) {
      // The whole word must match, in the same case: "br" is not short for "break".
      if (name == in.command()) return (this->*c.run)(in);
    }
  }
  return Fail(err, in.command(), "unknown command (help lists them)");
}

// On failure the reason is in in.why, ready for Fail.
std::optional<uint32_t> DebugConsole::AddressArgument(Invocation& in, std::string_view text) const {
  return AddressInSpace(text, d_.symbolsOrNull(), in.why);
}

// A text in ended_ means the run is over and says why. The handlers that start the machine ask
// this after checking their arguments and before calling the debugger, so a refused command starts
// nothing. Commands that only look at the state do not ask and keep working.
bool DebugConsole::MayRun(Invocation& in) const {
  if (ended_.empty()) return true;
  in.why = ended_;
  return false;
}

ConsoleAction DebugConsole::QuitCommand(Invocation&) { return ConsoleAction::Quit; }

ConsoleAction DebugConsole::Help(Invocation& in) {
  in.out += DebugConsoleHelp();
  return ConsoleAction::None;
}

ConsoleAction DebugConsole::Break(Invocation& in) {
  if (in.words.size() == 1) {
    in.out += ListPoints();
    return ConsoleAction::None;
  }
  BreakpointSpec spec;
  // Parses the raw rest of the line rather than single words, since a condition may span several.
  if (!ParseBreakpointSpec(RestAfterWords(in.line, 1), d_.symbolsOrNull(), spec, in.why))
    return Fail(in.err, in.command(), in.why);
  int id = d_.AddBreakpoint(spec.address, spec.condition, spec.stopAtHit, spec.label);
  in.out += "breakpoint " + std::to_string(id) + " at " + AddressName(spec.address) + "\n";
  return ConsoleAction::None;
}

// Serves w, wr and ww. The range has to be one word, so "$1200 - $120F" with blanks is refused by
// the word count.
ConsoleAction DebugConsole::Watch(Invocation& in) {
  const std::string_view cmd = in.command();
  if (in.words.size() != 2) return Fail(in.err, cmd, "expected ADDR or ADDR-END");
  uint32_t first = 0, last = 0;
  std::string firstLabel, lastLabel;
  if (!ParseWatchRange(in.words[1], d_.symbolsOrNull(), first, last, in.why, &firstLabel, &lastLabel))
    return Fail(in.err, cmd, in.why);
  // A plain w is neither of the two names tested and falls to Both.
  const WatchKind kind = cmd == "wr" ? WatchKind::Read : cmd == "ww" ? WatchKind::Write : WatchKind::Both;
  // The labels go along with the addresses; an end given as a number has an empty one.
  int id = d_.AddWatchpoint(first, last, kind, firstLabel, lastLabel);
  in.out += "watchpoint " + std::to_string(id) + ": " + WatchKindName(kind) + " " + DataAddressName(first);
  if (last != first) in.out += "-" + DataAddressName(last);
  in.out += "\n";
  return ConsoleAction::None;
}

ConsoleAction DebugConsole::DeletePoint(Invocation& in) {
  if (in.words.size() != 2) return Fail(in.err, in.command(), "expected the number of a breakpoint or watchpoint");
  std::optional<uint32_t> id = ParseNumber(in.words[1]);
  // The tests run from left to right: the bound has to come before the cast, since a number above
  // 0x7FFFFFFF does not fit an int, and Delete is called only for a number that passed both. Its
  // false answer means there is no such point.
  if (!id || *id > 0x7FFFFFFF || !d_.Delete(static_cast<int>(*id)))
    return Fail(in.err, in.command(), "no breakpoint or watchpoint " + std::string(in.words[1]));
  in.out += "deleted " + std::string(in.words[1]) + "\n";
  return ConsoleAction::None;
}

// Shared by the commands without arguments; run is the Debugger method that sets up the run. Run
// as the answer tells the caller to let the machine go.
ConsoleAction DebugConsole::PlainRun(Invocation& in, void (Debugger::*run)()) {
  if (in.words.size() != 1) return Fail(in.err, in.command(), "takes nothing");
  if (!MayRun(in)) return Fail(in.err, in.command(), in.why);
  (d_.*run)();
  return ConsoleAction::Run;
}

// Like PlainRun, for commands with an optional count. Without one it is 1; a count of 0 is
// refused, as is anything ParseNumber does not take. The number is read as 32 bits and then
// widened for the debugger.
ConsoleAction DebugConsole::CountedRun(Invocation& in, void (Debugger::*run)(uint64_t)) {
  uint64_t n = 1;
  if (in.words.size() > 2) return Fail(in.err, in.command(), "takes at most a count");
  if (in.words.size() == 2) {
    std::optional<uint32_t> v = ParseNumber(in.words[1]);
    if (!v || *v == 0) return Fail(in.err, in.command(), "bad count '" + std::string(in.words[1]) + "'");
    n = *v;
  }
  if (!MayRun(in)) return Fail(in.err, in.command(), in.why);
  (d_.*run)(n);
  return ConsoleAction::Run;
}

ConsoleAction DebugConsole::ContinueRun(Invocation& in) { return PlainRun(in, &Debugger::Continue); }
ConsoleAction DebugConsole::StepOverRun(Invocation& in) { return PlainRun(in, &Debugger::StepOver); }
ConsoleAction DebugConsole::StepOutRun(Invocation& in) { return PlainRun(in, &Debugger::StepOut); }
ConsoleAction DebugConsole::StepRun(Invocation& in) { return CountedRun(in, &Debugger::Step); }
ConsoleAction DebugConsole::FramesRun(Invocation& in) { return CountedRun(in, &Debugger::RunFrames); }

ConsoleAction DebugConsole::UntilRun(Invocation& in) {
  if (in.words.size() != 2) return Fail(in.err, in.command(), "expected an address");
  // Parsed before the question whether the machine may run, so a bad address is reported as such
  // even after the run has ended.
  std::optional<uint32_t> at = AddressArgument(in, in.words[1]);
  if (!at) return Fail(in.err, in.command(), in.why);
  if (!MayRun(in)) return Fail(in.err, in.command(), in.why);
  d_.RunTo(*at);
  return ConsoleAction::Run;
}

ConsoleAction DebugConsole::ShowRegisters(Invocation& in) {
  in.out += RegisterLine(d_.machine().Cpu) + "\n" + InstructionLine(d_.machine().Cpu.PC) + "\n";
  return ConsoleAction::None;
}

// Two forms share the handler: a second word that starts with '[' names memory, any other a
// register or flag. The value is parsed before that choice, so a bad number gives the same error
// in both.
ConsoleAction DebugConsole::Set(Invocation& in) {
  const std::string_view cmd = in.command();
  const std::vector<std::string_view>& w = in.words;
  if (w.size() != 3) return Fail(in.err, cmd, "expected REG VALUE or [ADDR] VALUE");
  std::optional<uint32_t> value = ParseNumber(w[2]);
  if (!value) return Fail(in.err, cmd, "bad number '" + std::string(w[2]) + "'");
  Machine& m = d_.machine();
  if (w[1].front() == '[') {
    // Three characters are the least that can hold an address between brackets, as in "[5]"; "[]"
    // stops here.
    if (w[1].size() < 3 || w[1].back() != ']') return Fail(in.err, cmd, "expected [ADDR]");
    std::optional<uint32_t> at = AddressArgument(in, w[1].substr(1, w[1].size() - 2));
    if (!at) return Fail(in.err, cmd, in.why);
    // The range runs from RamStart up to, but not including, CartridgeStart. Addresses below and
    // above it are refused before anything is written.
    if (*at < RamStart || *at >= CartridgeStart) return Fail(in.err, cmd, "only RAM and the I/O registers can be changed");
    if (*value > 0xFF) return Fail(in.err, cmd, "value out of range for a byte: " + std::string(w[2]));
    WriteMemory(m, *at, static_cast<uint8_t>(*value));
    char buf[32];
    // Reads the place again instead of repeating the value given, because an I/O register need not
    // hold what was written to it.
    std::snprintf(buf, sizeof buf, "[$%05X]=$%02X\n", *at, ReadMemory(m, *at));
    in.out += buf;
    return ConsoleAction::None;
  }
  std::optional<CpuRegister> reg = FindRegister(w[1]);
  if (!reg) return Fail(in.err, cmd, "no register '" + std::string(w[1]) + "'");
  // A value too large is refused rather than cut, so 0x100 for an 8-bit register is an error and
  // not 0.
  if (*value > RegisterMax(*reg))
    return Fail(in.err, cmd, "value out of range for " + std::string(RegisterName(*reg)) + ": " + std::string(w[2]));
  WriteRegister(m.Cpu, *reg, *value);
  in.out += RegisterLine(m.Cpu) + "\n";
  return ConsoleAction::None;
}

// Prints rows of 16 bytes: address, hex, characters, and the names of data that starts in the row.
// The rows count from the address given and are not aligned, so "x 0x1204" starts its second row
// at 01214.
ConsoleAction DebugConsole::ExamineMemory(Invocation& in) {
  const std::vector<std::string_view>& w = in.words;
  if (w.size() < 2 || w.size() > 3) return Fail(in.err, in.command(), "expected ADDR [LEN]");
  std::optional<uint32_t> at = AddressArgument(in, w[1]);
  if (!at) return Fail(in.err, in.command(), in.why);
  uint32_t length = 64;
  if (w.size() == 3) {
    std::optional<uint32_t> v = ParseNumber(w[2]);
    if (!v || *v == 0 || *v > 0x10000)
      return Fail(in.err, in.command(), "bad length '" + std::string(w[2]) + "' (1 to 65536)");
    length = *v;
  }
  // Shortens the length at the end of the address space. AddressArgument has already held the
  // address to AddressMask, so at least one byte remains: at AddressMask itself the length becomes
  // 1.
  length = std::min<uint32_t>(length, AddressMask + 1 - *at);
  const SymbolTable* symbols = d_.symbolsOrNull();
  for (uint32_t row = 0; row < length; row += 16) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05X ", *at + row);
    std::string hex = buf, text, names;
    // The last row stops at length and may be short; asking for 20 bytes gives a row of 16 and one
    // of 4.
    for (uint32_t i = row; i < std::min(length, row + 16); ++i) {
      const uint8_t b = ReadMemory(d_.machine(), *at + i);
      std::snprintf(buf, sizeof buf, " %02X", b);
      hex += buf;
      // Only printable ASCII is shown as itself; control characters, 0x7F and bytes above it
      // become a dot, so they cannot disturb the terminal's columns.
      text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
      // The data symbols that start here, by their column in the row.
      const Symbol* data = symbols ? symbols->DataAtOrBelow(*at + i, 0) : nullptr;
      // Reach 0 above means only a symbol exactly at this byte. Its column is one hex digit, 0 to
      // F: score at $01213 in the row from $01210 is shown as "3:score".
      if (data) {
        std::snprintf(buf, sizeof buf, "%X:", i - row);
        names += std::string(names.empty() ? "" : " ") + buf + data->name;
      }
    }
    // Six characters for the address and its blank, three for each of 16 bytes. A short last row
    // is padded to the same width so its characters stand under those above.
    hex.resize(6 + 16 * 3, ' ');
    // Padded only when names follow, so other rows do not end in blanks.
    if (!names.empty()) text.resize(16, ' ');
    in.out += hex + "  " + text + (names.empty() ? "" : "  " + names) + "\n";
  }
  return ConsoleAction::None;
}

// Decoding starts exactly at the address given; one in the middle of an instruction is decoded
// from there. Without arguments it shows 10 instructions from PC.
ConsoleAction DebugConsole::Disassemble(Invocation& in) {
  const std::vector<std::string_view>& w = in.words;
  if (w.size() > 3) return Fail(in.err, in.command(), "expected [ADDR] [N]");
  uint32_t at = d_.machine().Cpu.PC;
  uint32_t count = 10;
  if (w.size() >= 2) {
    std::optional<uint32_t> a = AddressArgument(in, w[1]);
    if (!a) return Fail(in.err, in.command(), in.why);
    at = *a;
  }
  if (w.size() == 3) {
    std::optional<uint32_t> n = ParseNumber(w[2]);
    if (!n || *n == 0 || *n > 10000) return Fail(in.err, in.command(), "bad count '" + std::string(w[2]) + "' (1 to 10000)");
    count = *n;
  }
  const SymbolTable* symbols = d_.symbolsOrNull();
  // Ends at the count or at the end of the address space, whichever comes first.
  for (uint32_t i = 0; i < count && at <= AddressMask; ++i) {
    if (symbols) {
      // Each label at the address gets its own line above the instruction. A label that falls
      // inside a longer instruction is not shown, since only the addresses where a row starts are
      // looked up.
      for (const Symbol& s : symbols->At(at)) in.out += "         " + s.name + ":\n";
    }
    uint32_t length = 1;
    std::string text = InstructionLine(at, &length);
    // PC wins over a breakpoint when both are at the same address. The three marks have the same
    // width, which keeps the columns in line.
    const char* mark = at == d_.machine().Cpu.PC ? "=> " : d_.BreakpointAt(at) ? " * " : "   ";
    // With the listing, the instruction's source line beside it.
    if (const SourceLine* source = d_.sourceLines().At(at)) {
      // The source text starts at one column where the instruction leaves room; a longer row is
      // not cut.
      text.resize(std::max<std::size_t>(text.size(), 44), ' ');
      text += " | " + source->text;
    }
    in.out += mark + text + "\n";
    // InstructionLine gives at least 1, so the loop always moves on.
    at += length;
  }
  return ConsoleAction::None;
}

// Row #0 is where the CPU is now; the returns found by the debugger follow from #1 in the order it
// gives them.
ConsoleAction DebugConsole::ShowBacktrace(Invocation& in) {
  in.out += "#0  " + AddressName(d_.machine().Cpu.PC) + "\n";
  int n = 1;
  for (const StackReturn& r : d_.Backtrace()) {
    in.out += "#" + std::to_string(n++) + "  " + AddressName(r.returnAddress) + "  from the call at " +
              Hex5(r.callAddress) + ", on the stack at " + Hex5(r.stackAddress) + "\n";
  }
  return ConsoleAction::None;
}

ConsoleAction DebugConsole::Trace(Invocation& in) {
  const std::vector<std::string_view>& w = in.words;
  if (w.size() == 1) {
    const TraceRing& ring = d_.trace();
    // The last 20 entries at most. With 100 in the ring the loop below runs from 80 to 99; with 5
    // it starts at 0, as shown is then 5 and the subtraction cannot go below zero.
    const std::size_t shown = std::min<std::size_t>(ring.size(), 20);
    for (std::size_t i = ring.size() - shown; i < ring.size(); ++i)
      in.out += FormatTraceLine(ring[i], d_.symbolsOrNull()) + "\n";
    // Says whether tracing is on, since an empty trace can also mean that nothing has run since it
    // was turned on.
    if (ring.size() == 0) in.out += std::string("the trace is empty (") + (d_.tracing() ? "on" : "off") + ")\n";
    return ConsoleAction::None;
  }
  if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Fail(in.err, in.command(), "expected on or off");
  d_.SetTracing(w[1] == "on");
  // The answer reports the debugger's state after the call, not the word typed.
  in.out += std::string("trace ") + (d_.tracing() ? "on" : "off") + "\n";
  return ConsoleAction::None;
}

ConsoleAction DebugConsole::WriteLcd(Invocation& in) {
  // The rest of the line is the name, so a file name may have blanks inside it; those at either
  // end are trimmed.
  std::string_view path = RestAfterWords(in.line, 1);
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.front()))) path.remove_prefix(1);
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.remove_suffix(1);
  if (path.empty()) return Fail(in.err, in.command(), "expected a file name");
  // The front end supplies this function and may leave it unset, so it is tested before the call.
  // The file name is checked first.
  if (!writeLcd) return Fail(in.err, in.command(), "no LCD picture here");
  if (!writeLcd(std::string(path), in.why)) return Fail(in.err, in.command(), in.why);
  in.out += "wrote " + std::string(path) + "\n";
  return ConsoleAction::None;
}

// ---- Source lines, reload, search, watches, I/O, profile ----

ConsoleAction DebugConsole::StepLineRun(Invocation& in) {
  // Not a PlainRun because StepLine can refuse: it answers false when there are no source lines,
  // and then the machine must not be started.
  if (in.words.size() != 1) return Fail(in.err, in.command(), "takes nothing");
  if (!MayRun(in)) return Fail(in.err, in.command(), in.why);
  if (!d_.StepLine()) return Fail(in.err, in.command(), "no source lines (the listing, .lst, beside the cartridge)");
  return ConsoleAction::Run;
}

ConsoleAction DebugConsole::Reload(Invocation& in) {
  if (in.words.size() != 1) return Fail(in.err, in.command(), "takes nothing");
  // The front end's function, which may be unset. It writes its own answer to in.out, so nothing
  // is added here on success.
  if (!reloadCartridge) return Fail(in.err, in.command(), "no cartridge file here");
  if (!reloadCartridge(in.out, in.why)) return Fail(in.err, in.command(), in.why);
  return ConsoleAction::None;
}

namespace {

// "in START-END" at the end of the words: the range; RAM without it.
bool SearchRange(std::vector<std::string_view>& words, const SymbolTable* symbols, uint32_t& first, uint32_t& last,
                 std::string& why) {
  // Without a range the search covers RAM alone, up to the byte before IoStart, and leaves the I/O
  // registers out.
  first = RamStart;
  last = IoStart - 1;
  if (words.size() >= 2 && words[words.size() - 2] == "in") {
    if (!ParseWatchRange(words.back(), symbols, first, last, why)) return false;
    // The two words are removed, so what remains is the rest of the command for the caller to
    // check. "byte 5 in $1000-$10FF" leaves "byte 5".
    words.resize(words.size() - 2);
  }
  return true;
}

}  // namespace

// Shows at most shown results with the values memory holds now. Reading them does not narrow the
// search, so looking at the list changes no result.
std::string DebugConsole::SearchResults(std::size_t shown) const {
  const MemorySearch& search = d_.search();
  const Machine& m = d_.machine();
  const std::vector<SearchResult> results = search.ResultsNow([&m](uint32_t a) { return ReadMemory(m, a); }, shown);
  const std::size_t count = search.results().size();
  std::string out = std::to_string(count) + (count == 1 ? " result" : " results");
  // The count before the last step, when it differs: "12 results (of 340)".
  if (search.countBefore() != count) out += " (of " + std::to_string(search.countBefore()) + ")";
  out += "\n";
  // The width for the %0*X formats below: 5 is $05 as a byte and $0005 as a word.
  const int digits = search.kind() == SearchKind::Word ? 4 : 2;
  for (std::size_t i = 0; i < results.size() && i < shown; ++i) {
    const SearchResult& r = results[i];
    char buf[64];
    // A text has no number to show, so the address is all there is.
    if (search.kind() == SearchKind::Text) {
      out += std::to_string(i + 1) + "  " + DataAddressName(r.address) + "\n";
      continue;
    }
    // The value now, and the one at the step before when the last step saw it move.
    if (r.value != r.previous)
      std::snprintf(buf, sizeof buf, "  $%0*X (%u), was $%0*X", digits, r.now, r.now, digits, r.previous);
    else
      std::snprintf(buf, sizeof buf, "  $%0*X (%u)", digits, r.now, r.now);
    out += std::to_string(i + 1) + "  " + DataAddressName(r.address) + buf + "\n";
  }
  // Compared with the full count, not with the rows printed, so the hint appears just when some
  // were left out.
  if (count > shown) out += "... (find all lists them all)\n";
  return out;
}

// Tries the forms in turn: the list, a watch from a result, a new search, and last the words that
// narrow the one there is. The first three reply or fail on their own, so only an unrecognised
// word reaches FindNarrowing.
ConsoleAction DebugConsole::Find(Invocation& in) {
  std::vector<std::string_view> w(in.words.begin() + 1, in.words.end());
  MemorySearch& search = d_.search();
  const Machine& m = d_.machine();
  const ByteReader read = [&m](uint32_t a) { return ReadMemory(m, a); };
  if (w.empty() || (w.size() == 1 && w[0] == "all")) {
    if (!search.active()) return Fail(in.err, in.command(), "no search yet (find byte, find word or find text)");
    // find all passes the full count as the limit, so nothing is left out.
    in.out += SearchResults(w.empty() ? 20 : search.results().size());
    return ConsoleAction::None;
  }
  const std::string_view what = w[0];
  if (what == "watch") {
    // Results are numbered from 1 as the list prints them, hence the n - 1 below. Before any
    // search the list is empty and every number is refused.
    std::optional<uint32_t> n = w.size() == 2 ? ParseNumber(w[1]) : std::nullopt;
    if (!n || *n == 0 || *n > search.results().size())
      return Fail(in.err, in.command(), "expected the number of a result (1 to " + std::to_string(search.results().size()) + ")");
    // The data symbol's name when one is at the result's address.
    const SearchResult& result = search.results()[*n - 1];
    // The search's own text is the fallback. A data symbol exactly at the address replaces it, so
    // a word result at score becomes "word [score]".
    std::string text = search.WatchText(result);
    const SymbolTable* symbols = d_.symbolsOrNull();
    if (const Symbol* data = symbols ? symbols->DataAtOrBelow(result.address, 0) : nullptr)
      text = std::string(search.kind() == SearchKind::Word ? "word [" : "[") + data->name + "]";
    const int id = d_.watches().Add(text, d_.symbolsOrNull(), in.why);
    // Add answers 0 on failure, with the reason in why.
    if (!id) return Fail(in.err, in.command(), in.why);
    // Refreshed before it is printed, so the new watch shows a value at once. The new entry is the
    // last one, which back() relies on.
    d_.watches().Refresh(m, false);
    in.out += "watch " + std::to_string(id) + ": " + FormatWatch(d_.watches().entries().back()) + "\n";
    return ConsoleAction::None;
  }
  if (what == "byte" || what == "word" || what == "text") {
    uint32_t first = 0, last = 0;
    bool ok;
    if (what == "text") {
      // A "quoted text" (with blanks) or one word, then "in RANGE" or nothing.
      std::string_view rest = RestAfterWords(in.line, 2);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
      std::string_view text;
      if (!rest.empty() && rest.front() == '"') {
        // The search starts behind the opening quote. The next quote ends the text, so a text
        // cannot contain one; blanks inside are kept as typed.
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return Fail(in.err, in.command(), "missing '\"' after the text");
        text = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
      } else {
        std::size_t end = 0;
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
        text = rest.substr(0, end);
        rest = rest.substr(end);
      }
      std::vector<std::string_view> range = Words(rest);
      // Nothing or exactly two words may follow the text. SearchRange takes both away if they are
      // "in" and a range; two other words are left over and refused after it. For "HI" in quotes
      // and then "in $1000-$10FF", range ends up empty.
      if (!range.empty() && range.size() != 2) return Fail(in.err, in.command(), "expected text TEXT [in RANGE]");
      if (!SearchRange(range, d_.symbolsOrNull(), first, last, in.why)) return Fail(in.err, in.command(), in.why);
      if (!range.empty()) return Fail(in.err, in.command(), "expected text TEXT [in RANGE]");
      ok = search.StartText(std::string(text), first, last, read, in.why);
    } else {
      // The range comes off first, so that at most the kind and a value remain. Otherwise "find
      // byte in $1000-$10FF" would have too many words.
      if (!SearchRange(w, d_.symbolsOrNull(), first, last, in.why)) return Fail(in.err, in.command(), in.why);
      if (w.size() > 2) return Fail(in.err, in.command(), "expected byte|word [VALUE] [in RANGE]");
      // Stays empty when no value is given, and the search then takes every place in the range, to
      // be narrowed later.
      std::optional<uint32_t> value;
      if (w.size() == 2) {
        value = ParseNumber(w[1]);
        if (!value) return Fail(in.err, in.command(), "bad number '" + std::string(w[1]) + "'");
      }
      ok = search.Start(what == "word" ? SearchKind::Word : SearchKind::Byte, value, first, last, read, in.why);
    }
    if (!ok) return Fail(in.err, in.command(), in.why);
    in.out += SearchResults(20);
    return ConsoleAction::None;
  }
  std::optional<SearchNarrowing> how = FindNarrowing(what);
  if (!how) return Fail(in.err, in.command(), "expected byte, word, text, changed, unchanged, increased, decreased, equal or watch");
  uint32_t value = 0;
  // Only equal takes a value and it must have one; the other words have to stand alone.
  if (*how == SearchNarrowing::Equal) {
    std::optional<uint32_t> v = w.size() == 2 ? ParseNumber(w[1]) : std::nullopt;
    if (!v) return Fail(in.err, in.command(), "equal needs a value");
    value = *v;
  } else if (w.size() != 1) {
    return Fail(in.err, in.command(), std::string(what) + " takes nothing");
  }
  if (!search.Narrow(*how, value, read, in.why)) return Fail(in.err, in.command(), in.why);
  in.out += SearchResults(20);
  return ConsoleAction::None;
}

// Inside the class the name WatchList means this method, so the type needs the leading ::. The
// words del and set directly after the command select those forms, and anything else is an
// expression to add.
ConsoleAction DebugConsole::WatchList(Invocation& in) {
  ::WatchList& watches = d_.watches();
  Machine& m = d_.machine();
  if (in.words.size() == 1) {
    // Brings the values up to date before printing, since memory may have changed through set or
    // io while the machine stood still.
    watches.Refresh(m, false);
    for (const WatchEntry& e : watches.entries()) in.out += std::to_string(e.id) + "  " + FormatWatch(e) + "\n";
    if (watches.empty()) in.out += "no watches\n";
    return ConsoleAction::None;
  }
  if (in.words[1] == "del" || in.words[1] == "set") {
    const bool set = in.words[1] == "set";
    if (in.words.size() != (set ? 4u : 3u)) return Fail(in.err, in.command(), set ? "expected set N VALUE" : "expected del N");
    std::optional<uint32_t> id = ParseNumber(in.words[2]);
    // Checked before the casts to int below, which a larger number would not survive.
    if (!id || *id > 0x7FFFFFFF) return Fail(in.err, in.command(), "no watch " + std::string(in.words[2]));
    if (!set) {
      if (!watches.Remove(static_cast<int>(*id))) return Fail(in.err, in.command(), "no watch " + std::string(in.words[2]));
      in.out += "deleted watch " + std::string(in.words[2]) + "\n";
      return ConsoleAction::None;
    }
    std::optional<uint32_t> value = ParseNumber(in.words[3]);
    if (!value) return Fail(in.err, in.command(), "bad number '" + std::string(in.words[3]) + "'");
    // Store finds the watch by its number, writes to memory and fails with a reason. On success
    // the entry is looked up again to print it.
    if (!watches.Store(static_cast<int>(*id), *value, m, in.why)) return Fail(in.err, in.command(), in.why);
    for (const WatchEntry& e : watches.entries()) {
      if (e.id == static_cast<int>(*id)) in.out += std::to_string(e.id) + "  " + FormatWatch(e) + "\n";
    }
    return ConsoleAction::None;
  }
  // The expression is taken from the raw line, so it may contain blanks, as in "word [$1F10]".
  std::string_view text = RestAfterWords(in.line, 1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  const int id = watches.Add(text, d_.symbolsOrNull(), in.why);
  if (!id) return Fail(in.err, in.command(), in.why);
  // A new entry is given its value before it is printed, and it is the last in the list.
  watches.Refresh(m, false);
  in.out += "watch " + std::to_string(id) + ": " + FormatWatch(watches.entries().back()) + "\n";
  return ConsoleAction::None;
}

// Alone it lists all the registers; with a name and a value it writes one. A name without a value
// is an error.
ConsoleAction DebugConsole::ShowIo(Invocation& in) {
  Machine& m = d_.machine();
  if (in.words.size() == 1) {
    in.out += FormatIoRegisters(ReadIoRegisters(m));
    return ConsoleAction::None;
  }
  if (in.words.size() != 3) return Fail(in.err, in.command(), "expected io, or io NAME VALUE");
  const IoRegister* reg = FindIoRegister(in.words[1]);
  if (!reg) return Fail(in.err, in.command(), "no I/O register '" + std::string(in.words[1]) + "'");
  // Asked before the value is parsed, so a register that takes no write is reported as such
  // whatever value was typed.
  if (!reg->writable) return Fail(in.err, in.command(), std::string(reg->name) + " takes no write");
  std::optional<uint32_t> value = ParseNumber(in.words[2]);
  if (!value || *value > 0xFF) return Fail(in.err, in.command(), "bad byte '" + std::string(in.words[2]) + "'");
  WriteMemory(m, reg->address, static_cast<uint8_t>(*value));
  // Reads the registers again after the write and prints the row at that address, so the answer
  // shows what the register holds now, which may not be the byte written.
  for (const IoRegisterRow& row : ReadIoRegisters(m)) {
    if (row.reg.address == reg->address) in.out += FormatIoRegisters({row});
  }
  return ConsoleAction::None;
}

// The frame count is needed and lies between 1 and 3600. This only starts the run; the profile
// itself is printed by ReportStop when the machine stops.
ConsoleAction DebugConsole::ProfileRun(Invocation& in) {
  std::optional<uint32_t> n = in.words.size() == 2 ? ParseNumber(in.words[1]) : std::nullopt;
  if (!n || *n == 0 || *n > 3600) return Fail(in.err, in.command(), "expected a count of frames (1 to 3600)");
  if (!MayRun(in)) return Fail(in.err, in.command(), in.why);
  // The profiler gets its frame count before the run is set up. The flag is set last, past every
  // check that can fail, so a refused command leaves no profile to be printed at a later stop.
  d_.profiler().SetFrames(*n);
  d_.RunFrames(*n);
  profileAsked_ = true;
  return ConsoleAction::Run;
}
