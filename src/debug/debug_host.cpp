// SPDX-License-Identifier: MIT
// The debugging core on the emulation thread, stopped and driven from another thread.
#include "debug/debug_host.h"

#include <chrono>
#include <utility>

#include "bus/memory.h"
#include "debug/console.h"
#include "session/play_session.h"

namespace {

// How often a stopped host looks at QuitRequested and Running while it waits.
constexpr std::chrono::milliseconds StoppedPoll{20};

}  // namespace

DebugHost::DebugHost(PlaySession& session, std::shared_ptr<const SymbolTable> symbols)
    : session_(session), debugger_(session), symbols_(std::move(symbols)) {
  if (symbols_) debugger_.SetSymbols(*symbols_);
}

void DebugHost::Attach(std::shared_ptr<DebugHost> host) {
  PlaySession& session = host->session_;
  session.PostAtFrameBoundary([host, &session] {
    session.SetFrameRunner([host, &session] {
      const bool whole = host->RunFrame();
      // Its frame done, RunFrame comes back from the next frame on.
      if (host->Detached()) session.PostAtFrameBoundary([&session] { session.SetFrameRunner(nullptr); });
      return whole;
    });
  });
}

void DebugHost::Post(std::function<void(Debugger&)> command) {
  {
    std::lock_guard<std::mutex> lock(mailboxLock_);
    mailbox_.push_back(std::move(command));
  }
  mailboxSignal_.notify_one();
}

void DebugHost::PostRun(std::function<void(Debugger&)> aim) {
  Post([this, aim = std::move(aim)](Debugger& d) {
    aim(d);
    resume_ = true;
  });
}

void DebugHost::Continue() { PostRun([](Debugger& d) { d.Continue(); }); }
void DebugHost::Step() { PostRun([](Debugger& d) { d.Step(1); }); }
void DebugHost::StepOver() { PostRun([](Debugger& d) { d.StepOver(); }); }
void DebugHost::StepOut() { PostRun([](Debugger& d) { d.StepOut(); }); }
void DebugHost::RunTo(uint32_t address) { PostRun([address](Debugger& d) { d.RunTo(address); }); }
void DebugHost::RunFrame1() { PostRun([](Debugger& d) { d.RunFrames(1); }); }

void DebugHost::StepLine() {
  Post([this](Debugger& d) { resume_ = d.StepLine(); });
}

void DebugHost::Execute(std::string line) {
  Post([this, line = std::move(line)](Debugger& d) {
    DebugConsole console(d);
    std::string answer, error;
    const ConsoleAction action = console.Execute(line, answer, error);
    ++commandSerial_;
    commandLine_ = line;
    commandAnswer_ = std::move(answer);
    commandError_ = std::move(error);
    if (action == ConsoleAction::Run) resume_ = true;
  });
}

void DebugHost::CartridgeLoaded(std::shared_ptr<const SymbolTable> symbols, std::shared_ptr<const SourceLines> lines,
                                CartridgeLoad load) {
  Post([this, symbols = std::move(symbols), lines = std::move(lines), load](Debugger& d) {
    d.CartridgeLoaded(symbols ? *symbols : SymbolTable(), lines ? *lines : SourceLines(), load);
    lines_ = lines;
  });
}

void DebugHost::ToggleBreakpoint(uint32_t address) {
  Post([address](Debugger& d) {
    if (const Breakpoint* b = d.BreakpointAt(address)) d.Delete(b->id);
    else d.AddBreakpoint(address);
  });
}

void DebugHost::RequestSnapshot() {
  {
    std::lock_guard<std::mutex> lock(mailboxLock_);
    snapshotWanted_ = true;
  }
  mailboxSignal_.notify_one();
}

void DebugHost::Detach() {
  {
    std::lock_guard<std::mutex> lock(mailboxLock_);
    detach_ = true;
  }
  mailboxSignal_.notify_one();
}

bool DebugHost::Detached() const {
  std::lock_guard<std::mutex> lock(mailboxLock_);
  return detached_;
}

bool DebugHost::TakeCommands(std::deque<std::function<void(Debugger&)>>& into) {
  std::lock_guard<std::mutex> lock(mailboxLock_);
  into.swap(mailbox_);
  return !into.empty();
}

void DebugHost::Publish() {
  {
    std::lock_guard<std::mutex> lock(mailboxLock_);
    snapshotWanted_ = false;
  }
  framesSinceSnapshot_ = 0;
  if (!onSnapshotReady) return;
  auto s = std::make_shared<DebugSnapshot>();
  s->serial = ++serial_;
  s->stops = stops_;
  s->stopped = stopped_;
  s->event = stopped_ ? lastEvent_ : StopEvent{};
  if (stopped_) s->stopText = stopText_;
  s->position = debugger_.position();
  s->instructions = debugger_.instructions();
  s->breakpoints = debugger_.breakpoints();
  s->watchpoints = debugger_.watchpoints();
  s->tracing = debugger_.tracing();
  const TraceRing& ring = debugger_.trace();
  const std::size_t count = std::min(ring.size(), SnapshotTraceRecords);
  s->trace.reserve(count);
  for (std::size_t i = ring.size() - count; i < ring.size(); ++i) s->trace.push_back(ring[i]);
  {
    // The loader and the Reset command may come in while the machine stands still.
    std::lock_guard<std::mutex> lock(session_.SliceLock);
    const Machine& m = session_.machine();
    s->cpu = m.Cpu;
    s->memory.assign(m.EmuMemory, m.EmuMemory + EmuMemorySize);
    s->memory[RegKeys] = ReadMemory(m, RegKeys);
    s->memory[RegLcdData] = ReadMemory(m, RegLcdData);
    s->stack = debugger_.Backtrace();
    s->io = ReadIoRegisters(m);
    WatchList& watches = debugger_.watches();
    watches.Refresh(m, false);
    s->watches = watches.entries();
    const MemorySearch& search = debugger_.search();
    s->searching = search.active();
    s->searchKind = search.kind();
    s->searchCount = search.results().size();
    s->searchResults = search.ResultsNow([&m](uint32_t a) { return ReadMemory(m, a); }, SnapshotSearchResults);
  }
  s->changedRegisters = debugger_.changedRegisters();
  s->profiling = debugger_.profiler().on();
  if (s->profiling) s->profile = debugger_.Profile();
  s->droppedPoints = debugger_.droppedPoints();
  s->sourceLines = lines_;
  s->commandSerial = commandSerial_;
  s->commandLine = commandLine_;
  s->commandAnswer = commandAnswer_;
  s->commandError = commandError_;
  std::shared_ptr<const DebugSnapshot> untaken;  // freed outside the lock
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    untaken = std::exchange(latest_, std::move(s));
  }
  if (!woken_.exchange(true)) onSnapshotReady();
}

std::shared_ptr<const DebugSnapshot> DebugHost::TakeSnapshot() {
  woken_.store(false);
  std::lock_guard<std::mutex> lock(snapshotLock_);
  return std::exchange(latest_, nullptr);
}

bool DebugHost::RunFrame() {
  if (abandoned_) {
    // Running was cleared while this host stood in the middle of a frame; the machine
    // has been loaded afresh since, and starts at a frame's beginning.
    abandoned_ = false;
    stopped_ = false;
    debugger_.ResetPosition();
    debugger_.Continue();
  }
  std::deque<std::function<void(Debugger&)>> commands;
  bool detaching = false;
  while (true) {
    const bool took = TakeCommands(commands);
    if (took) {
      // An edit or an aim reads and writes the machine: not while a load or reset runs.
      std::lock_guard<std::mutex> lock(session_.SliceLock);
      for (auto& command : commands) command(debugger_);
      commands.clear();
    }
    bool snapshotWanted;
    {
      std::lock_guard<std::mutex> lock(mailboxLock_);
      snapshotWanted = snapshotWanted_;
      if (detach_ && !detaching) {
        // The rest of the frame as a plain run: nothing left to stop it.
        detaching = true;
        while (!debugger_.breakpoints().empty()) debugger_.Delete(debugger_.breakpoints().front().id);
        while (!debugger_.watchpoints().empty()) debugger_.Delete(debugger_.watchpoints().front().id);
        debugger_.SetTracing(false);
        debugger_.ClearPause();
        debugger_.Continue();
        resume_ = true;
      }
    }

    if (stopped_ && !resume_) {
      holdsStopped_.store(true, std::memory_order_relaxed);
      if (took || snapshotWanted) Publish();
      std::unique_lock<std::mutex> lock(mailboxLock_);
      mailboxSignal_.wait_for(lock, StoppedPoll, [this] { return !mailbox_.empty() || detach_ || snapshotWanted_; });
      lock.unlock();
      const bool midway = debugger_.position().inSlice || debugger_.position().slice != 0;
      if (session_.QuitRequested.load(std::memory_order_relaxed)) {
        holdsStopped_.store(false, std::memory_order_relaxed);
        return !midway;
      }
      if (!session_.Running.load(std::memory_order_relaxed)) {
        holdsStopped_.store(false, std::memory_order_relaxed);
        abandoned_ = midway;
        stopped_ = false;
        silencedTone_.reset();  // the idle loop puts the tone to rest
        return !midway;
      }
      continue;
    }

    if (stopped_) {
      stopped_ = false;
      holdsStopped_.store(false, std::memory_order_relaxed);
      if (silencedTone_) session_.machine().TonePreset.store(*silencedTone_, std::memory_order_relaxed);
      silencedTone_.reset();
    }
    resume_ = false;
    StopEvent event;
    if (debugger_.Advance(event) != StopReason::None) {
      stopped_ = true;
      holdsStopped_.store(true, std::memory_order_relaxed);  // before the stop's snapshot
      ++stops_;
      lastEvent_ = event;
      stopText_ = DebugConsole(debugger_).DescribeStop(event);  // as it was at the stop
      // No tone while the machine stands still; the machine's own value comes back with the run.
      silencedTone_ = session_.machine().TonePreset.exchange(TonePresetSilent, std::memory_order_relaxed);
      Publish();
    }
    if (debugger_.frameEnded()) {
      if (detaching && !stopped_) {
        std::lock_guard<std::mutex> lock(mailboxLock_);
        detached_ = true;
        return true;
      }
      // Stopped at the frame's end (a run of frames): the frame driver gets its frame back,
      // and the next call waits.
      if (stopped_) return true;
      if (++framesSinceSnapshot_ >= FramesPerRunningSnapshot || snapshotWanted) Publish();
      return true;
    }
  }
}
