// SPDX-License-Identifier: MIT
// The debugging core's run loop, breakpoints, watchpoints, steps and stack.
#include "debug/debugger.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "bus/memory.h"
#include "cpu/instruction_table.h"
#include "cpu/debug_step.h"
#include "machine/frame.h"
#include "session/play_session.h"

namespace {

// Runs the emulated machine one frame at a time and stops it between instructions when a
// breakpoint, watchpoint, step or pause asks for it. A run command sets a goal through Aim, then
// Advance works through the frame's slices, choosing for each between the plain CPU and the
// instruction loop, which tests BreakBefore ahead of an instruction and WatchAfter behind it.
// position_ remembers the slice a stop interrupted, so the next Advance finishes it rather than
// beginning it again. Aim must come before the Advance that resumes a stop, since it lets the
// instruction stopped at pass once.
constexpr uint32_t AddressCount = AddressMask + 1;

// FlowKind and length of every entry of the three pages, worked out once from the table.
struct FlowEntry {
  FlowKind kind = FlowKind::Other;
  uint8_t length = 1;
};

const std::array<FlowEntry, 3 * InstructionPageSize>& FlowTable() {
  static const std::array<FlowEntry, 3 * InstructionPageSize> table = [] {
    std::array<FlowEntry, 3 * InstructionPageSize> t{};
    for (int i = 0; i < 3 * InstructionPageSize; ++i) {
      const InstructionInfo& info = InstructionTable[i];
      FlowEntry& e = t[i];
      // Entries without a length still get 1, or 2 behind a prefix byte, so a caller that adds the
      // length to an address always moves on.
      e.length = info.length ? info.length : (info.prefix ? 2 : 1);
      if (!info.syntax) continue;
      std::string_view syntax = info.syntax;
      std::string_view mnemonic = syntax.substr(0, syntax.find(' '));
      if (mnemonic == "CARS" || mnemonic == "CARL" || mnemonic == "CALL" || mnemonic == "INT") e.kind = FlowKind::Call;
      else if (mnemonic == "RET" || mnemonic == "RETE" || mnemonic == "RETS") e.kind = FlowKind::Return;
    }
    return t;
  }();
  return table;
}

// The first byte picks the page: CE and CF select the second and third, indexed by the byte that
// follows. CE 10 reads entry InstructionPageSize + 0x10, while a first byte of 10 reads entry
// 0x10.
const FlowEntry& FlowEntryAt(const Machine& m, uint32_t address) {
  const uint8_t first = ReadMemory(m, address);
  int index = first;
  if (first == 0xCE) index = InstructionPageSize + ReadMemory(m, address + 1);
  else if (first == 0xCF) index = 2 * InstructionPageSize + ReadMemory(m, address + 1);
  return FlowTable()[static_cast<std::size_t>(index)];
}

}  // namespace

FlowKind FlowAt(const Machine& m, uint32_t address, uint32_t* length) {
  const FlowEntry& e = FlowEntryAt(m, address);
  if (length) *length = e.length;
  return e.kind;
}

Debugger::Debugger(PlaySession& session, std::size_t traceCapacity)
    : session_(session), m_(session.machine()), breakMap_(AddressCount / 64, 0), ring_(traceCapacity) {}

// ---- Breakpoints and watchpoints ----

int Debugger::AddBreakpoint(uint32_t address, std::optional<Condition> condition, uint32_t stopAtHit, std::string label) {
  Breakpoint b;
  // Breakpoints and watchpoints draw from one counter, so an id names a single point and Delete
  // needs no kind.
  b.id = nextId_++;
  b.address = address & AddressMask;
  b.condition = condition;
  b.stopAtHit = stopAtHit ? stopAtHit : 1;
  b.label = std::move(label);
  breakpoints_.push_back(b);
  // One more bit: an add costs its own size, not the map's or the list's.
  breakMap_[b.address >> 6] |= uint64_t{1} << (b.address & 63);
  return b.id;
}

int Debugger::AddWatchpoint(uint32_t first, uint32_t last, WatchKind kind, std::string firstLabel, std::string lastLabel) {
  Watchpoint w;
  w.firstLabel = std::move(firstLabel);
  w.lastLabel = std::move(lastLabel);
  w.id = nextId_++;
  // The ends may come in either order: $1F10 and $1F00 give the range $1F00 to $1F10, both
  // included.
  w.first = std::min(first, last) & AddressMask;
  w.last = std::max(first, last) & AddressMask;
  w.kind = kind;
  watchpoints_.push_back(w);
  return w.id;
}

bool Debugger::Delete(int id) {
  auto b = std::find_if(breakpoints_.begin(), breakpoints_.end(), [id](const Breakpoint& x) { return x.id == id; });
  if (b != breakpoints_.end()) {
    // Copied before the erase, which invalidates b; the bit can only be worked out again once the
    // breakpoint has left the list.
    const uint32_t address = b->address;
    breakpoints_.erase(b);
    RefreshBreakBit(address);
    return true;
  }
  auto w = std::find_if(watchpoints_.begin(), watchpoints_.end(), [id](const Watchpoint& x) { return x.id == id; });
  if (w != watchpoints_.end()) {
    watchpoints_.erase(w);
    return true;
  }
  return false;
}

bool Debugger::EnableBreakpoint(int id, bool enabled) {
  for (Breakpoint& b : breakpoints_) {
    if (b.id == id) {
      b.enabled = enabled;
      RefreshBreakBit(b.address);
      return true;
    }
  }
  return false;
}

// Finds the first breakpoint at the address, enabled or not. The pointer goes into the list
// itself, so adding or deleting a breakpoint can leave it dangling.
const Breakpoint* Debugger::BreakpointAt(uint32_t address) const {
  for (const Breakpoint& b : breakpoints_) {
    if (b.address == address) return &b;
  }
  return nullptr;
}

// Works the bit out from the whole list, because several breakpoints may share an address and one
// still enabled must keep it set. Address $C9 (201) is bit 9 of word 3.
void Debugger::RefreshBreakBit(uint32_t address) {
  const bool any = std::any_of(breakpoints_.begin(), breakpoints_.end(),
                               [address](const Breakpoint& b) { return b.enabled && b.address == address; });
  const uint64_t bit = uint64_t{1} << (address & 63);
  if (any) breakMap_[address >> 6] |= bit;
  else breakMap_[address >> 6] &= ~bit;
}

void Debugger::CartridgeLoaded(SymbolTable symbols, SourceLines lines, CartridgeLoad load) {
  symbols_ = std::move(symbols);
  lines_ = std::move(lines);
  dropped_.clear();
  const SymbolTable* table = symbolsOrNull();
  // An empty label succeeds and leaves the address alone, which keeps points given by number where
  // they are. A label that is gone, or lies above the address space, fails without changing the
  // address.
  auto lookUp = [table](const std::string& label, uint32_t& address) {
    if (label.empty()) return true;
    std::optional<uint32_t> at = table ? table->Find(label) : std::nullopt;
    if (!at || *at > AddressMask) return false;
    address = *at;
    return true;
  };
  // The old points' bits go and the kept points' bits come back: a load costs the points'
  // number, not the map's size.
  for (const Breakpoint& b : breakpoints_) breakMap_[b.address >> 6] &= ~(uint64_t{1} << (b.address & 63));
  std::vector<Breakpoint> breakpoints;
  for (Breakpoint b : breakpoints_) {
    b.hits = 0;
    bool kept = lookUp(b.label, b.address);
    if (kept && b.condition && b.condition->onByte) kept = lookUp(b.condition->addressLabel, b.condition->address);
    if (!kept) {
      // With no label of its own, a breakpoint can only have failed on its condition's label, so
      // the condition is there to be read.
      dropped_.push_back({b.id, true, b.label.empty() ? b.condition->addressLabel : b.label});
      continue;
    }
    const bool byAddress = b.label.empty() && (!b.condition || !b.condition->onByte || b.condition->addressLabel.empty());
    if (byAddress && load == CartridgeLoad::Other) b.fromEarlierCartridge = true;
    breakpoints.push_back(std::move(b));
  }
  breakpoints_ = std::move(breakpoints);
  for (const Breakpoint& b : breakpoints_) {
    if (b.enabled) breakMap_[b.address >> 6] |= uint64_t{1} << (b.address & 63);
  }
  std::vector<Watchpoint> watchpoints;
  for (Watchpoint w : watchpoints_) {
    w.hits = 0;
    // Taken before the lookups overwrite the ends. A range $1F00-$1F0F has span 15; if its first
    // label moves to $2000 and the last end was a number, it becomes $2000-$200F.
    const uint32_t span = w.last - w.first;
    const bool hadLast = !w.lastLabel.empty();
    if (!lookUp(w.firstLabel, w.first) || !lookUp(w.lastLabel, w.last)) {
      dropped_.push_back({w.id, false, lookUp(w.firstLabel, w.first) ? w.lastLabel : w.firstLabel});
      continue;
    }
    // A range given as LABEL-ADDRESS keeps its length; a range whose ends swapped is dropped.
    if (!w.firstLabel.empty() && !hadLast) w.last = std::min<uint32_t>(w.first + span, AddressMask);
    if (w.last < w.first) {
      dropped_.push_back({w.id, false, w.firstLabel});
      continue;
    }
    if (w.firstLabel.empty() && w.lastLabel.empty() && load == CartridgeLoad::Other) w.fromEarlierCartridge = true;
    watchpoints.push_back(std::move(w));
  }
  watchpoints_ = std::move(watchpoints);
  watches_.Reparse(table);
  search_.Clear();
  profiler_.Clear();
  // The marks compare registers of a run in the earlier program, so they go with it.
  changedRegisters_ = 0;
}

// ---- Goals ----

void Debugger::Aim(Goal goal) {
  goal_ = goal;
  // A pause asked for while the machine stood still has nothing left to stop.
  pause_.store(false, std::memory_order_relaxed);
  runStart_ = m_.Cpu;
  // Watches added since the stop take their values now as that stop's.
  watches_.Refresh(m_, false);
  // A run that resumes from a stop does not stop again before the same instruction.
  if (stoppedAt_ && *stoppedAt_ == m_.Cpu.PC) resumeAt_ = m_.Cpu.PC;
  else resumeAt_.reset();
  stoppedAt_.reset();
}

void Debugger::Continue() { Aim(Goal::Continue); }

void Debugger::Step(uint64_t count) {
  Aim(Goal::Step);
  // A count of 0 means one step: the loop decrements before it compares with zero, so a zero start
  // would miss the end.
  stepsLeft_ = count ? count : 1;
}

// Only a call needs a goal of its own; anything else is a single step. A 3-byte call at $1000 sets
// the target to $1003, and the stack mark keeps a deeper pass through $1003, as in recursion, from
// ending the step.
void Debugger::StepOver() {
  uint32_t length = 1;
  if (FlowAt(m_, m_.Cpu.PC, &length) != FlowKind::Call) {
    Step(1);
    return;
  }
  Aim(Goal::StepOver);
  target_ = (m_.Cpu.PC + length) & AddressMask;
  stackMark_ = m_.Cpu.SP;
}

void Debugger::StepOut() {
  Aim(Goal::StepOut);
  // The stack grows down, so returns of routines called from here execute with SP below this mark
  // and do not end the run.
  stackMark_ = m_.Cpu.SP;
}

void Debugger::RunTo(uint32_t address) {
  Aim(Goal::RunTo);
  target_ = address & AddressMask;
}

void Debugger::RunFrames(uint64_t count) {
  Aim(Goal::Frames);
  framesLeft_ = count ? count : 1;
}

bool Debugger::StepLine() {
  // Without source lines nothing is aimed and the goal stays as it was; DebugHost::StepLine takes
  // the result as whether to run.
  if (lines_.empty()) return false;
  Aim(Goal::StepLine);
  const SourceLine* line = lines_.At(m_.Cpu.PC);
  // 0 stands for a start outside the listing, so the first instruction found on a line with
  // another number ends the step.
  startLine_ = line ? line->listingLine : 0;
  lineStepRan_ = false;
  return true;
}

void Debugger::AtStop() {
  changedRegisters_ = ChangedRegisters(runStart_, m_.Cpu);
  watches_.Refresh(m_, true);
}

// Forgets any half-done slice, so the next Advance begins slice 0. The goal is left alone;
// DebugHost::RunFrame aims again right after.
void Debugger::ResetPosition(uint64_t frame) {
  position_ = DebugPosition{frame, 0, false};
  stoppedAt_.reset();
  resumeAt_.reset();
}

// ---- The run ----

bool Debugger::NeedsInstructions() const {
  // Asked once a slice: a pause that arrives while the plain CPU runs takes effect from the next
  // slice, where its flag selects the instruction loop.
  if (goal_ != Goal::Continue && goal_ != Goal::Frames) return true;
  if (pause_.load(std::memory_order_relaxed) || tracing_ || !watchpoints_.empty() || profiler_.on()) return true;
  if (traceText_ && traceText_->Wants(position_.frame)) return true;
  return std::any_of(breakpoints_.begin(), breakpoints_.end(), [](const Breakpoint& b) { return b.enabled; });
}

bool Debugger::BreakBefore(uint32_t pc, StopEvent& event) {
  // The bit spares the list walk at addresses without an enabled breakpoint; the list then decides
  // on condition and hits.
  if (breakMap_[pc >> 6] & (uint64_t{1} << (pc & 63))) {
    for (Breakpoint& b : breakpoints_) {
      if (!b.enabled || b.address != pc) continue;
      if (b.condition && !b.condition->Holds(m_)) continue;
      ++b.hits;
      // A hit counts only when the condition holds. With stopAtHit 3, hits 1 and 2 pass, and the
      // third and every later one stop.
      if (b.hits >= b.stopAtHit) {
        event.reason = StopReason::Breakpoint;
        event.id = b.id;
        return true;
      }
    }
  }
  if (goal_ == Goal::RunTo && pc == target_) {
    event.reason = StopReason::RunTo;
    return true;
  }
  // Reaching the target with SP below the mark means an inner call is still open, so the run goes
  // on.
  if (goal_ == Goal::StepOver && pc == target_ && m_.Cpu.SP >= stackMark_) {
    event.reason = StopReason::StepOver;
    return true;
  }
  if (goal_ == Goal::StepLine && lineStepRan_) {
    const SourceLine* line = lines_.At(pc);
    if (line && line->listingLine != startLine_) {
      event.reason = StopReason::StepLine;
      return true;
    }
  }
  // Tested last and cleared as it is taken, so one request makes one stop. If another reason stops
  // first, the flag stays set until the next Aim drops it.
  if (pause_.exchange(false, std::memory_order_relaxed)) {
    event.reason = StopReason::Pause;
    return true;
  }
  return false;
}

bool Debugger::WatchAfter(const BusRecord& record, uint32_t pc, StopEvent& event) {
  for (const BusAccess& a : record) {
    if (a.kind == BusAccessKind::CodeFetch) continue;
    const bool write = a.kind == BusAccessKind::DataWrite;
    // A read of an address above the space reads it folded; a write there is dropped.
    const uint32_t address = write ? a.address : a.address & AddressMask;
    for (Watchpoint& w : watchpoints_) {
      // Bit 1 of the kind asks for writes and bit 0 for reads. The first match ends the search, so
      // one instruction reports one access and adds one hit.
      if (!(static_cast<uint8_t>(w.kind) & (write ? 2 : 1))) continue;
      if (address < w.first || address > w.last) continue;
      ++w.hits;
      event.reason = StopReason::Watchpoint;
      event.id = w.id;
      event.write = write;
      event.address = a.address;
      event.value = a.value;
      event.instructionPC = pc;
      return true;
    }
  }
  return false;
}

bool Debugger::RunInstructions(StopEvent& event) {
  BusRecord record;
  const bool recordTrace = tracing_ || (traceText_ && traceText_->Wants(position_.frame));
  const bool profiling = profiler_.on();
  const uint64_t tracedBefore = ring_.total();
  bool stopped = false;
  while (m_.Cpu.BudgetCounter > 0) {
    const uint32_t pc = m_.Cpu.PC;
    // Holds for the first instruction only: a loop that comes back to the same address stops there
    // again.
    const bool resuming = resumeAt_ && *resumeAt_ == pc;
    resumeAt_.reset();
    if (!resuming && BreakBefore(pc, event)) {
      stopped = true;
      break;
    }
    uint32_t length = 1;
    const FlowKind flow = FlowAt(m_, pc, &length);
    // Kept from before the step, since a return raises SP as it executes and StepOut compares the
    // level it returned from.
    const uint32_t spBefore = m_.Cpu.SP;
    // Recorded before the instruction executes, so the registers are those it started with and the
    // bytes are read before it could overwrite them.
    if (recordTrace) {
      TraceRecord r;
      r.frame = position_.frame;
      r.slice = static_cast<uint8_t>(position_.slice);
      r.PC = pc;
      r.BA = m_.Cpu.BA, r.HL = m_.Cpu.HL, r.IX = m_.Cpu.IX, r.IY = m_.Cpu.IY, r.SP = m_.Cpu.SP, r.BR = m_.Cpu.BR, r.SC = m_.Cpu.SC;
      r.length = static_cast<uint8_t>(std::min<uint32_t>(length, 4));
      for (uint32_t i = 0; i < r.length; ++i) r.bytes[i] = ReadMemory(m_, pc + i);
      ring_.Add(r);
    }
    if (profiling) profiler_.Count(pc);
    StepInstruction(m_, record);
    ++instructions_;
    lineStepRan_ = true;
    // Tested ahead of the step goals, so a watched access made by the last step is reported as the
    // watchpoint.
    if (WatchAfter(record, pc, event)) {
      stopped = true;
      break;
    }
    if (goal_ == Goal::Step && --stepsLeft_ == 0) {
      event.reason = StopReason::Step;
      stopped = true;
      break;
    }
    if (goal_ == Goal::StepOut && flow == FlowKind::Return && spBefore >= stackMark_) {
      event.reason = StopReason::StepOut;
      stopped = true;
      break;
    }
  }
  // The file's lines for what this part of the slice traced, formatted here in one go.
  if (traceText_ && recordTrace) {
    const uint64_t added = ring_.total() - tracedBefore;
    const std::size_t held = ring_.size();
    // Skips records the ring has already overwritten. With 10 added and 4 held, i starts at 6 and
    // the first index is 4 - (10 - 6) = 0, the oldest one held.
    for (uint64_t i = added > held ? added - held : 0; i < added; ++i) {
      const TraceRecord& r = ring_[held - static_cast<std::size_t>(added - i)];
      if (!traceText_->Wants(r.frame) || !traceText_->Add(r, symbolsOrNull())) break;
    }
  }
  return stopped;
}

StopReason Debugger::Advance(StopEvent& event) {
  event = StopEvent{};
  frameEnded_ = false;
  // A goal that waits for an instruction is answered at once while the CPU is off, without moving
  // the position; Continue and Frames still run.
  if (goal_ != Goal::Continue && goal_ != Goal::Frames && !m_.Cpu.CpuEnabled) {
    event.reason = StopReason::CpuStopped;
    goal_ = Goal::Continue;
    AtStop();
    return event.reason;
  }
  const FrameContext frame = session_.Frame();
  const FrameSteps& steps = frame.steps;
  while (true) {
    {
      // Held for one slice at a time and released on a stop, so a load or reset can come in
      // between slices.
      std::lock_guard<std::mutex> lock(session_.SliceLock);
      bool fresh = false;
      // After a stop inside a slice this is skipped, as beginning the slice again would repeat its
      // start.
      if (!position_.inSlice) {
        m_.SliceIndex = position_.slice;
        BeginSlice(m_, position_.slice);
        position_.inSlice = true;
        fresh = true;
      }
      if (m_.Cpu.CpuEnabled) {
        if (NeedsInstructions()) {
          if (RunInstructions(event)) {
            // Lets the next Aim recognise a resume from this very instruction and pass its
            // breakpoint once.
            stoppedAt_ = m_.Cpu.PC;
            goal_ = Goal::Continue;
            AtStop();
            return event.reason;
          }
          // The loop leaves the counter at zero or below; adding the reload carries the overshoot
          // over, so -2 with a reload of 100 gives 98.
          m_.Cpu.BudgetCounter += m_.Cpu.BudgetReload;
        } else {
          // Nothing to look for in this slice: the plain CPU, as RunFrame runs it.
          resumeAt_.reset();
          const int32_t before = m_.Cpu.BudgetCounter;
          if (fresh) steps.RunSlice(m_);
          else RunCpu(m_);
          // Nothing counts instructions on this path, so the total grows by the budget over 4,
          // rounded up: a budget of 10 adds 3.
          if (before > 0) instructions_ += static_cast<uint64_t>(before + 3) / 4;
        }
      }
      EndSlice(frame, position_.slice);
      position_.inSlice = false;
      ++position_.slice;
    }
    if (position_.slice == SlicesPerFrame) {
      steps.EndOfFrame(m_);
      steps.Present(*frame.screen);
      position_.slice = 0;
      ++position_.frame;
      frameEnded_ = true;
      profiler_.EndFrame();
      // stoppedAt_ stays unset here, so a breakpoint on the next frame's first instruction still
      // stops the run that follows.
      if (goal_ == Goal::Frames && --framesLeft_ == 0) {
        goal_ = Goal::Continue;
        event.reason = StopReason::Frames;
        AtStop();
        return event.reason;
      }
      return StopReason::None;
    }
  }
}

// ---- The stack ----

std::vector<StackReturn> Debugger::Backtrace(uint32_t maxDepth) const {
  std::vector<StackReturn> out;
  // Page 0 from SP up to the top of RAM, where the stack starts, and at most 1 KiB of it.
  const uint32_t sp = m_.Cpu.SP;
  const uint32_t end = std::min<uint32_t>(sp <= IoStart ? IoStart : 0x10000, sp + 0x400);
  for (uint32_t a = sp; a + 3 <= end && out.size() < maxDepth;) {
    const uint32_t v = ReadMemory(m_, a) | (static_cast<uint32_t>(ReadMemory(m_, a + 1)) << 8) |
                       (static_cast<uint32_t>(ReadMemory(m_, a + 2)) << 16);
    bool found = false;
    if (v <= AddressMask) {
      for (uint32_t length = 2; length <= 4 && !found; ++length) {
        // Stops the subtraction below from wrapping around for values near zero.
        if (v < length) break;
        uint32_t actual = 0;
        // The decoded length must match the distance tried: for $CC, a call at $C9 counts only if
        // it is 3 bytes long.
        if (FlowAt(m_, v - length, &actual) == FlowKind::Call && actual == length) {
          out.push_back({a, v, v - length});
          found = true;
        }
      }
    }
    // A match skips its three bytes; otherwise the search moves one byte, since pushed data can
    // leave return addresses at any alignment.
    a += found ? 3 : 1;
  }
  return out;
}
