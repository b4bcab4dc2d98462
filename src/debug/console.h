// SPDX-License-Identifier: MIT
// The debugger's command line, in the short style of the well-known command-line
// debuggers: one command a line, answers as text, errors as "error: CMD: why". The commands
// that run the machine only aim the Debugger; whoever runs its frames hands the stop back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debug/debugger.h"

enum class ConsoleAction : uint8_t {
  None,  // answered; read the next command
  Run,   // the Debugger is aimed: run it until it stops, then call ReportStop
  Quit,
};

class DebugConsole {
 public:
  explicit DebugConsole(Debugger& debugger) : d_(debugger) {}

  // Writes the LCD picture for "lcd FILE"; false with a reason when it cannot.
  std::function<bool(const std::string& path, std::string& why)> writeLcd;
  // Loads the cartridge's file again for "reload" (and its labels and listing), telling
  // the Debugger (CartridgeLoaded) and putting the machine before its first instruction;
  // false with a reason when it cannot. The answer's lines go to out.
  std::function<bool(std::string& out, std::string& why)> reloadCartridge;
  // Set by the front end once the run has reached its last frame: running commands are
  // then refused. The text says how it ended; "" lets them run again (after a reload).
  void SetRunEnded(std::string how) { ended_ = std::move(how); }

  // Carries out one line. Answers go to out, errors to err (each line ends with '\n').
  ConsoleAction Execute(std::string_view line, std::string& out, std::string& err);

  // The answer to a run command: "PC=..." with the registers, the instruction there, and
  // why it stopped (ended: the run reached its end instead); then the watch list, and
  // the profile after "profile N".
  void ReportStop(const StopEvent& event, bool ended, std::string& out) const;

  // The pieces of the answers, each on its own.
  static std::string RegisterLine(const CpuState& s);
  std::string InstructionLine(uint32_t address, uint32_t* length = nullptr) const;
  std::string DescribeStop(const StopEvent& event) const;
  std::string AddressName(uint32_t address) const;  // "$000C9 (main)" or "$000C9"
  // "$01F03 (CONTRAST)", "$01F04 (CONTRAST+$1)" (a data symbol at most 255 below), or "$01F03".
  std::string DataAddressName(uint32_t address) const;

  struct Invocation;
  // The command line's commands: their names, the forms the help shows (what to type,
  // what it does) and their handler. Execute dispatches from this table and the help is
  // made from it.
  struct Command {
    std::vector<std::string_view> names;
    std::vector<std::pair<const char*, const char*>> forms;
    ConsoleAction (DebugConsole::*run)(Invocation& in);
  };
  static const std::vector<Command>& Commands();

 private:
  ConsoleAction Fail(std::string& err, std::string_view command, const std::string& why) const;
  std::string ListPoints() const;
  std::optional<uint32_t> AddressArgument(Invocation& in, std::string_view text) const;
  // False, with why, once the run has ended.
  bool MayRun(Invocation& in) const;
  ConsoleAction PlainRun(Invocation& in, void (Debugger::*run)());
  ConsoleAction CountedRun(Invocation& in, void (Debugger::*run)(uint64_t));

  // The commands' handlers.
  ConsoleAction Break(Invocation& in);
  ConsoleAction Watch(Invocation& in);
  ConsoleAction DeletePoint(Invocation& in);
  ConsoleAction ContinueRun(Invocation& in);
  ConsoleAction StepRun(Invocation& in);
  ConsoleAction StepOverRun(Invocation& in);
  ConsoleAction StepOutRun(Invocation& in);
  ConsoleAction UntilRun(Invocation& in);
  ConsoleAction FramesRun(Invocation& in);
  ConsoleAction ShowRegisters(Invocation& in);
  ConsoleAction Set(Invocation& in);
  ConsoleAction ExamineMemory(Invocation& in);
  ConsoleAction Disassemble(Invocation& in);
  ConsoleAction ShowBacktrace(Invocation& in);
  ConsoleAction Trace(Invocation& in);
  ConsoleAction WriteLcd(Invocation& in);
  ConsoleAction Reload(Invocation& in);
  ConsoleAction Find(Invocation& in);
  ConsoleAction WatchList(Invocation& in);
  ConsoleAction ShowIo(Invocation& in);
  ConsoleAction ProfileRun(Invocation& in);
  ConsoleAction StepLineRun(Invocation& in);
  std::string SearchResults(std::size_t shown) const;
  ConsoleAction Help(Invocation& in);
  ConsoleAction QuitCommand(Invocation& in);

  Debugger& d_;
  std::string ended_;
  // "profile N" ran: the next report shows the profile and turns the profiler off.
  mutable bool profileAsked_ = false;
};

// "$000C9 (main)", "$000CB (main+$2)" (a label at most 255 below), or "$000C9".
std::string AddressWithLabel(uint32_t address, const SymbolTable* symbols);
// "$01F03 (CONTRAST)", "$01F04 (CONTRAST+$1)" (a data symbol at most 255 below), or "$01F03".
std::string DataAddressWithLabel(uint32_t address, const SymbolTable* symbols);

// The help text of the command line, made from the command table.
const std::string& DebugConsoleHelp();

// What follows "b": ADDR [if COND] [hits N]. False with why when it does not parse.
struct BreakpointSpec {
  uint32_t address = 0;
  std::optional<Condition> condition;
  uint32_t stopAtHit = 1;
  std::string label;  // the address given by label, or ""
};
bool ParseBreakpointSpec(std::string_view text, const SymbolTable* symbols, BreakpointSpec& spec, std::string& why);

// What follows "w", "wr" or "ww": ADDR or ADDR-END; the labels the ends were given by go
// to firstLabel and lastLabel (when given), "" for an end given as a number.
bool ParseWatchRange(std::string_view text, const SymbolTable* symbols, uint32_t& first, uint32_t& last, std::string& why,
                     std::string* firstLabel = nullptr, std::string* lastLabel = nullptr);

// Whether an address argument was a label rather than a number.
bool GivenByLabel(std::string_view text);
