// SPDX-License-Identifier: MIT
// The debugging core: runs the machine instruction by instruction inside the frame's own
// structure (the slices' BeginSlice and EndSlice, their lines and timers, the end-of-frame
// step and the presentation, exactly where RunFrame has them), stops at breakpoints,
// watchpoints and the ends of steps, and resumes from any stop exactly. A run that stops
// and resumes ends in the state a plain run reaches.
//
// One Debugger drives one session's machine (its Cpu and EmuMemory) from one thread, the
// one that runs the session's frames. Slices with nothing to watch for run through RunCpu
// at full speed; the choice is made once per slice.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "session/play_session.h"
#include "debug/memory_search.h"
#include "debug/profile.h"
#include "debug/registers.h"
#include "debug/source_lines.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "debug/watch_list.h"

enum class WatchKind : uint8_t { Read = 1, Write = 2, Both = 3 };

struct Breakpoint {
  int id = 0;
  uint32_t address = 0;
  std::optional<Condition> condition;
  uint32_t stopAtHit = 1;  // stops from this hit on (a hit: PC reached with the condition true)
  uint32_t hits = 0;
  bool enabled = true;
  // Given by label (else ""): a load looks it up again in the new labels.
  std::string label;
  // Given by address and kept from the cartridge loaded before this one.
  bool fromEarlierCartridge = false;
};

struct Watchpoint {
  int id = 0;
  uint32_t first = 0, last = 0;  // an inclusive range of the address space
  WatchKind kind = WatchKind::Write;
  uint32_t hits = 0;
  // The ends given by label (else ""), looked up again on a load.
  std::string firstLabel, lastLabel;
  bool fromEarlierCartridge = false;
};

// A breakpoint or watchpoint that a load took away: a label it was given by is not among
// the new cartridge's.
struct DroppedPoint {
  int id = 0;
  bool breakpoint = true;
  std::string label;
};

// What a load of a cartridge was: the same file again (after a rebuild, say) or another.
enum class CartridgeLoad : uint8_t { Reload, Other };

enum class StopReason : uint8_t {
  None,        // the frame ended and nothing asked for a stop
  Breakpoint,  // before the instruction at a breakpoint
  Watchpoint,  // after an instruction that touched a watched address
  Step,        // after the last instruction of a step (s N, n over a plain instruction)
  StepOver,    // back at the instruction after a call
  StepOut,     // after the return from the routine
  StepLine,    // before the first instruction of the next source line
  RunTo,       // before the instruction at the address asked for
  Frames,      // at the end of the last frame asked for
  Pause,       // asked for from outside (RequestPause)
  CpuStopped,  // a step was asked for while the CPU runs nothing
};

struct StopEvent {
  StopReason reason = StopReason::None;
  int id = 0;                  // the breakpoint's or watchpoint's
  bool write = false;          // watchpoint: a write (else a read)
  uint32_t address = 0;        // watchpoint: the address as the instruction formed it
  uint8_t value = 0;           // watchpoint: the byte read or written
  uint32_t instructionPC = 0;  // watchpoint: the instruction that touched it
};

// Where the machine is within its frames.
struct DebugPosition {
  uint64_t frame = 0;   // frames completed so far
  int slice = 0;        // the slice being run, 0..127
  bool inSlice = false; // BeginSlice done for `slice`, its EndSlice not yet
};

// A routine's return address found on the stack, and where it lies.
struct StackReturn {
  uint32_t stackAddress = 0;  // of its low byte
  uint32_t returnAddress = 0;
  uint32_t callAddress = 0;   // of the call instruction just before it
};

class Debugger {
 public:
  explicit Debugger(PlaySession& session, std::size_t traceCapacity = 65536);

  PlaySession& session() const { return session_; }
  Machine& machine() const { return m_; }

  // ---- Labels and source lines (optional) ----
  void SetSymbols(SymbolTable symbols) { symbols_ = std::move(symbols); }
  const SymbolTable& symbols() const { return symbols_; }
  const SymbolTable* symbolsOrNull() const { return symbols_.empty() ? nullptr : &symbols_; }
  void SetSourceLines(SourceLines lines) { lines_ = std::move(lines); }
  const SourceLines& sourceLines() const { return lines_; }

  // After a cartridge was loaded into the machine (the same file again, or another): its
  // labels and source lines take the place of the old. Breakpoints and watchpoints given
  // by label move to the label's new address, or are dropped (listed in droppedPoints)
  // when it is gone; those given by address stay, marked fromEarlierCartridge when the
  // cartridge is another. Hit counts start again; the watch list is parsed again; the
  // search and the profile are emptied. The position in the frames is the caller's.
  void CartridgeLoaded(SymbolTable symbols, SourceLines lines, CartridgeLoad load);
  const std::vector<DroppedPoint>& droppedPoints() const { return dropped_; }

  // ---- Breakpoints and watchpoints; ids count from 1 and are not reused ----
  // label: the name the address was given by, if it was (see CartridgeLoaded).
  int AddBreakpoint(uint32_t address, std::optional<Condition> condition = std::nullopt, uint32_t stopAtHit = 1,
                    std::string label = {});
  int AddWatchpoint(uint32_t first, uint32_t last, WatchKind kind, std::string firstLabel = {}, std::string lastLabel = {});
  // Removes a breakpoint or watchpoint by id; false if there is none.
  bool Delete(int id);
  // Enables or disables a breakpoint; false if there is none.
  bool EnableBreakpoint(int id, bool enabled);
  // The first breakpoint at address, if any (for a gutter that toggles them).
  const Breakpoint* BreakpointAt(uint32_t address) const;
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
  const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }

  // ---- What the next runs aim for; each replaces the one before ----
  void Continue();                 // until a breakpoint, a watchpoint or a pause
  void Step(uint64_t count = 1);   // count instructions
  void StepOver();                 // a call and all it calls as one step; else one instruction
  void StepOut();                  // until the current routine returns
  void RunTo(uint32_t address);    // until PC reaches address (after at least one instruction)
  void RunFrames(uint64_t count);  // to the end of the count-th frame from here
  // Until PC reaches the first instruction of a source line other than the one it is on
  // (calls are stepped into); false, with nothing aimed, without source lines.
  bool StepLine();

  // Asks the run to stop before its next instruction; safe from any thread. A pause asked
  // for while the machine stands still is forgotten by the next aim.
  void RequestPause() { pause_.store(true, std::memory_order_relaxed); }
  void ClearPause() { pause_.store(false, std::memory_order_relaxed); }

  // Runs from where the machine is until a stop or the end of the current frame (its
  // end-of-frame step and presentation done). SliceLock is held over each slice's part run
  // here and released at a stop. Returns the reason (None for a frame end without a stop).
  StopReason Advance(StopEvent& event);
  // Whether the last Advance ended a frame (with or without a stop).
  bool frameEnded() const { return frameEnded_; }

  const DebugPosition& position() const { return position_; }
  // Starts the frame count again (after a load or a reset of the machine elsewhere), at
  // a frame boundary.
  void ResetPosition(uint64_t frame = 0);
  uint64_t instructions() const { return instructions_; }

  // ---- Trace ----
  void SetTracing(bool on) { tracing_ = on; }
  bool tracing() const { return tracing_; }
  const TraceRing& trace() const { return ring_; }
  // Also hands each traced record to text (null to stop); the caller keeps it alive.
  void SetTraceText(TraceText* text) { traceText_ = text; }

  // ---- Watches, the memory search, the profile ----
  // The watch list's values are looked at after each stop.
  WatchList& watches() { return watches_; }
  const WatchList& watches() const { return watches_; }
  MemorySearch& search() { return search_; }
  const MemorySearch& search() const { return search_; }
  // Counts while on (which runs every slice instruction by instruction).
  Profiler& profiler() { return profiler_; }
  const Profiler& profiler() const { return profiler_; }
  ProfileReport Profile() const {
    return BuildProfile(profiler_.Counts(), profiler_.framesHeld(), symbolsOrNull(), profiler_.partFrame());
  }

  // The registers the last run changed (one bit per CpuRegister, see ChangedRegisters):
  // the state at its stop against the one it started from.
  uint32_t changedRegisters() const { return changedRegisters_; }

  // ---- Looking at the machine ----
  // The return addresses on the stack from SP up, as far as they can be told: a 24-bit
  // value counts when a call instruction ends right before the address it holds.
  std::vector<StackReturn> Backtrace(uint32_t maxDepth = 32) const;

 private:
  PlaySession& session_;
  Machine& m_;
  enum class Goal : uint8_t { Continue, Step, StepOver, StepOut, RunTo, Frames, StepLine };

  bool NeedsInstructions() const;
  // Runs the begun slice's instructions until its budget is spent (false) or a stop (true).
  bool RunInstructions(StopEvent& event);
  bool BreakBefore(uint32_t pc, StopEvent& event);
  bool WatchAfter(const struct BusRecord& record, uint32_t pc, StopEvent& event);
  void Aim(Goal goal);
  // Sets or clears the map's bit for address as its enabled breakpoints say.
  void RefreshBreakBit(uint32_t address);
  // What happens at every stop: the changed registers and the watch list.
  void AtStop();

  SymbolTable symbols_;
  SourceLines lines_;
  std::vector<DroppedPoint> dropped_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  std::vector<uint64_t> breakMap_;  // one bit per address with an enabled breakpoint
  int nextId_ = 1;

  Goal goal_ = Goal::Continue;
  uint64_t stepsLeft_ = 0;
  uint64_t framesLeft_ = 0;
  uint32_t target_ = 0;  // RunTo's address; StepOver's return point
  uint32_t stackMark_ = 0;  // StepOver: SP before the call; StepOut: SP when asked
  // The instruction the last stop was before, and the one a run resumes at: breakpoints
  // there do not stop it again.
  std::optional<uint32_t> stoppedAt_;
  std::optional<uint32_t> resumeAt_;
  // StepLine: the line it started on (its listing line, 0 for none), and whether an
  // instruction has run since.
  int startLine_ = 0;
  bool lineStepRan_ = false;
  CpuState runStart_{};
  uint32_t changedRegisters_ = 0;

  WatchList watches_;
  MemorySearch search_;
  Profiler profiler_;

  std::atomic<bool> pause_{false};
  DebugPosition position_;
  bool frameEnded_ = false;
  uint64_t instructions_ = 0;

  bool tracing_ = false;
  TraceRing ring_;
  TraceText* traceText_ = nullptr;
};

// How an instruction moves the flow, from the instruction table: for stepping over and out.
enum class FlowKind : uint8_t { Other, Call, Return };
FlowKind FlowAt(const Machine& m, uint32_t address, uint32_t* length = nullptr);
