// SPDX-License-Identifier: MIT
// The debugging core for a machine that runs on a thread of its own (the session's
// emulation thread) and is looked at from another (the looking thread). The emulation
// thread runs RunFrame() in place of the frame driver's own frame;
// at a stop it releases SliceLock and waits there, carrying out the commands posted to it,
// and hands out snapshots of what it holds. Nothing here is touched by the looking thread
// but the command mailbox and the snapshot slot (each under its own lock) and the pause flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/io_registers.h"

// What the looking thread gets: a copy of everything it shows, made on the emulation thread.
struct DebugSnapshot {
  uint64_t serial = 0;
  uint64_t stops = 0;  // stops so far: snapshots of one stop (after edits, say) share it
  bool stopped = false;
  StopEvent event;
  std::string stopText;      // why it stopped ("breakpoint 1 at $000C9 (main), hit 1"), or ""
  CpuState cpu;
  DebugPosition position;
  uint64_t instructions = 0;
  std::vector<uint8_t> memory;  // the address space as the CPU reads it
  std::vector<Breakpoint> breakpoints;
  std::vector<Watchpoint> watchpoints;
  std::vector<StackReturn> stack;
  bool tracing = false;
  std::vector<TraceRecord> trace;  // the ring's last records, oldest first

  // The registers the last run changed, against the state it started from (bits of
  // CpuRegister: RegisterChanged(changedRegisters, CpuRegister::A)).
  uint32_t changedRegisters = 0;
  // The watch list, with its values now and at the stop before (WatchEntry::changed).
  std::vector<WatchEntry> watches;
  // The memory search: whether one is going, what it looks for, and its results with
  // their values now (at most SnapshotSearchResults of them; searchCount is all).
  bool searching = false;
  SearchKind searchKind = SearchKind::Byte;
  std::vector<SearchResult> searchResults;
  std::size_t searchCount = 0;
  // The profile over the profiler's frames, when it is on.
  bool profiling = false;
  ProfileReport profile;
  // The I/O registers by name, with their values and meanings.
  std::vector<IoRegisterRow> io;
  // Breakpoints and watchpoints the last load dropped, for a line each in the list.
  std::vector<DroppedPoint> droppedPoints;
  // The source lines of the cartridge (none without its listing): shared, not copied.
  std::shared_ptr<const SourceLines> sourceLines;
  // The last line carried out by DebugHost::Execute (counted from 1; 0: none yet), with
  // its answer and its errors as the command line writes them.
  uint64_t commandSerial = 0;
  std::string commandLine, commandAnswer, commandError;
};

class DebugHost {
 public:
  // The records of the trace ring a snapshot carries.
  static constexpr std::size_t SnapshotTraceRecords = 256;
  // While running, a snapshot every this many frames.
  static constexpr uint64_t FramesPerRunningSnapshot = 15;
  // The search results a snapshot carries at most.
  static constexpr std::size_t SnapshotSearchResults = 1024;

  explicit DebugHost(PlaySession& session, std::shared_ptr<const SymbolTable> symbols = nullptr);

  // Called on the emulation thread when a new snapshot waits in the host and the looking
  // thread has not been woken since it last took one; later snapshots before that take
  // only replace the one waiting. It must not block: it wakes the looking thread (with a
  // call that carries nothing), which then calls TakeSnapshot(). Set before the host runs.
  std::function<void()> onSnapshotReady;

  // ---- From the looking thread ----
  // Runs command on the emulation thread with the Debugger, under SliceLock: at once if it
  // is stopped (a snapshot follows), else before the next frame.
  void Post(std::function<void(Debugger&)> command);
  void Pause() { debugger_.RequestPause(); }
  // The run commands, each a Post.
  void Continue();
  void Step();
  void StepOver();
  void StepOut();
  void RunTo(uint32_t address);
  void RunFrame1();
  void ToggleBreakpoint(uint32_t address);
  void StepLine();
  // Carries out a line of the command line (DebugConsole: "find byte 31", "watch [HL]",
  // "io CONTRAST 20") with the Debugger, for the views that share its commands; its answer
  // and errors come with the next snapshot. One that aims the machine runs it.
  void Execute(std::string line);
  // After the front end loaded a cartridge (the same file again, or another) into the
  // session: its labels and source lines for the Debugger (Debugger::CartridgeLoaded:
  // breakpoints by label follow their labels), and for the snapshots.
  void CartridgeLoaded(std::shared_ptr<const SymbolTable> symbols, std::shared_ptr<const SourceLines> lines,
                       CartridgeLoad load);
  // Asks for a snapshot now (the host is stopped) or at the end of the frame.
  void RequestSnapshot();
  // Re-arms the wake-up, so that any snapshot made from then on wakes the looking thread
  // again; then takes the newest snapshot made since the last take (null if none came).
  std::shared_ptr<const DebugSnapshot> TakeSnapshot();
  // Leaves the machine running on its own: the host ends its frame as a plain run would,
  // with no breakpoints, and Detached() turns true at that frame's end.
  void Detach();
  bool Detached() const;

  const std::shared_ptr<const SymbolTable>& symbols() const { return symbols_; }
  // Whether the host holds the machine stopped now (at a breakpoint, a step's end, a
  // pause), waiting for a command: for a title that says so in place of a speed.
  bool HoldsStopped() const { return holdsStopped_.load(std::memory_order_relaxed); }

  // ---- On the emulation thread ----
  // One frame, or its rest after a stop, in the frame driver's place. Returns at the
  // frame's end (true), or, leaving the frame midway (false), at once when the program
  // quits or Running is cleared while it stands still. A detach runs what is left of the
  // frame first.
  bool RunFrame();

  // Puts this host in the frame driver's place at its next frame boundary, and RunFrame
  // back once it has detached.
  static void Attach(std::shared_ptr<DebugHost> host);

 private:
  // Posts a command that aims the debugger, after which the machine runs again.
  void PostRun(std::function<void(Debugger&)> aim);
  // Takes the commands waiting; true if any came.
  bool TakeCommands(std::deque<std::function<void(Debugger&)>>& into);
  void Publish();

  PlaySession& session_;
  Debugger debugger_;
  std::shared_ptr<const SymbolTable> symbols_;
  std::shared_ptr<const SourceLines> lines_;  // emulation thread (set by a posted command)

  mutable std::mutex mailboxLock_;
  std::condition_variable mailboxSignal_;
  std::deque<std::function<void(Debugger&)>> mailbox_;
  bool snapshotWanted_ = false;  // under mailboxLock_
  bool detach_ = false;          // under mailboxLock_
  bool detached_ = false;        // under mailboxLock_

  // The newest snapshot not yet taken, put by the emulation thread, taken by the looking one.
  std::mutex snapshotLock_;
  std::shared_ptr<const DebugSnapshot> latest_;  // under snapshotLock_
  // Set by the snapshot that wakes the looking thread, cleared as it takes: in between,
  // new snapshots wake no one. Sequentially consistent with the slot's lock, so that a
  // snapshot that finds it set is seen by the take that cleared it.
  std::atomic<bool> woken_{false};
  // Set by the emulation thread while it stands still at a stop, read by any.
  std::atomic<bool> holdsStopped_{false};

  // Emulation thread only.
  bool stopped_ = false;
  bool resume_ = false;       // a command aimed the debugger: run again
  bool abandoned_ = false;    // left mid-frame when Running was cleared
  std::optional<uint32_t> silencedTone_;  // the tone preset put to rest at the stop
  StopEvent lastEvent_;
  std::string stopText_;
  uint64_t serial_ = 0;
  uint64_t stops_ = 0;
  uint64_t framesSinceSnapshot_ = 0;
  uint64_t commandSerial_ = 0;
  std::string commandLine_, commandAnswer_, commandError_;
};
