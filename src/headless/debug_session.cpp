// SPDX-License-Identifier: MIT
// The headless runner's debugged runs.
#include "headless/debug_session.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "debug/cartridge_files.h"
#include "debug/console.h"
#include "debug/symbols.h"
#include "files/files.h"
#include "machine/cartridge.h"

namespace {

// Ctrl+C at the prompt's terminal pauses the run it interrupts.
Debugger* InterruptedDebugger = nullptr;
// Runs as a signal handler, possibly in the middle of a frame, so it only leaves a request that
// the debugger acts on later.
void OnInterrupt(int) {
  if (InterruptedDebugger) InterruptedDebugger->RequestPause();
}

// These words end up as the "reason" in the state dump. A reason without a case, such as
// StopReason::None, gives "none".
const char* ReasonName(StopReason r) {
  switch (r) {
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Watchpoint: return "watchpoint";
    case StopReason::Step: return "step";
    case StopReason::StepOver: return "next";
    case StopReason::StepOut: return "finish";
    case StopReason::StepLine: return "line";
    case StopReason::RunTo: return "until";
    case StopReason::Frames: return "frame";
    case StopReason::Pause: return "pause";
    case StopReason::CpuStopped: return "cpu";
    default: return "none";
  }
}

}  // namespace

// The text opens with a comma because it is appended after earlier members of an object, as in
// ,"stopped":{"frame":12,"slice":0,"reason":"breakpoint","id":1}. The slice reads 0 when the stop
// is not inside one, and an id of 0 is left out.
std::string StopJson(const DebugRunResult& r) {
  if (!r.stopped) return "";
  std::string json = ",\"stopped\":{\"frame\":" + std::to_string(r.position.frame) +
                     ",\"slice\":" + std::to_string(r.position.inSlice ? r.position.slice : 0) + ",\"reason\":\"" +
                     ReasonName(r.event.reason) + "\"";
  if (r.event.id) json += ",\"id\":" + std::to_string(r.event.id);
  return json + "}";
}

// Setup comes first: labels, breakpoints, then the trace. A failure in the first two returns with
// ran still false. After that either one run goes to its first stop, or the prompt loop starts a
// run for each command that asks for one; both go through drive. The trace is committed and the
// final position copied once that is over.
DebugRunResult RunDebugSession(PlaySession& session, const std::string& rom, const DebugOptions& options,
                               uint64_t frames, const DebugRunHooks& hooks, FILE* out, FILE* err) {
  DebugRunResult result;
  // Second names for the streams, because strings called out and err hide the parameters in the
  // blocks below.
  FILE* const outStream = out;
  FILE* const errStream = err;
  Debugger d(session);

  // Labels: the file named, or the one beside the image when there is one; the listing
  // beside it, when there is one.
  std::string why;
  CartridgeDebugFiles files;
  if (!ReadCartridgeDebugFiles(rom, options.symbolsFile, files, why)) {
    std::fprintf(err, "zantivar-headless: %s\n", why.c_str());
    result.status = 1;
    return result;
  }
  // Must come before the --break loop, which resolves labels through d.
  d.SetSymbols(std::move(files.symbols));
  d.SetSourceLines(std::move(files.lines));
  // The prompt says once when a rebuild has written the image or its labels again.
  FileWatcher watcher(WatchedFilesOf(rom, options.symbolsFile));
  bool changeTold = false;

  for (const std::string& b : options.breaks) {
    std::optional<uint32_t> at = ParseAddress(b, d.symbolsOrNull(), why);
    // An address that parses but lies above AddressMask is turned into the same failure as one
    // that does not parse, so both end with status 2.
    if (at && *at > AddressMask) {
      at.reset();
      why = "address out of range";
    }
    if (!at) {
      std::fprintf(err, "zantivar-headless: --break %s: %s\n", b.c_str(), why.c_str());
      result.status = 2;
      return result;
    }
    d.AddBreakpoint(*at, std::nullopt, 1, GivenByLabel(b) ? b : std::string());
  }

  // The trace streams into a temporary file beside its own, renamed over it at the end:
  // at most TraceDefaultLimit lines unless --trace-limit says otherwise. A file that cannot
  // be made is reported at the end, as the other outputs are.
  const uint64_t traceLimit = options.traceLimit ? options.traceLimit : TraceDefaultLimit;
  TraceText trace(options.traceFirst, options.traceLast, traceLimit);
  AtomicFileWriter traceFile;
  if (!options.traceFile.empty() && traceFile.Open(options.traceFile)) {
    trace.StreamTo(&traceFile);
    d.SetTraceText(&trace);
  }

  // Runs frames as the aim says until a stop (true) or the end of the run (false).
  auto drive = [&](StopEvent& event) {
    while (true) {
      const DebugPosition& p = d.position();
      // Frames count from 0, so with frames = 2 the run ends on reaching frame 2. Inside a slice
      // it goes on, so that the run does not end halfway through one.
      if (p.frame >= frames && !p.inSlice) return false;
      // Called at the start of a frame only: a run resumed inside a slice, or at a later slice of
      // the frame, does not call it again.
      if (!p.inSlice && p.slice == 0 && hooks.beforeFrame) hooks.beforeFrame(p.frame);
      if (d.Advance(event) != StopReason::None) return true;
    }
  };
  const std::string ended = "the run ended after " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");

  DebugConsole console(d);
  console.writeLcd = hooks.writeLcd;
  // "reload": the image and its files read again; the machine before its first
  // instruction, at frame 0, with the run's frames ahead of it again.
  console.reloadCartridge = [&](std::string& answer, std::string& reason) {
    std::string image;
    if (!ReadCartridgeImage(rom, image)) {
      reason = "cannot read '" + rom + "'";
      return false;
    }
    // Both reads come before the first change to the machine, so a reload that fails here leaves
    // the session, its labels and its position as they were.
    CartridgeDebugFiles again;
    if (!ReadCartridgeDebugFiles(rom, options.symbolsFile, again, reason)) return false;
    session.LoadImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    d.CartridgeLoaded(std::move(again.symbols), std::move(again.lines), CartridgeLoad::Reload);
    d.ResetPosition(0);
    // Clears the text the prompt loop sets when the frames run out, since they lie ahead again.
    console.SetRunEnded("");
    // Arming the watcher again and clearing changeTold belong together: the files just read become
    // the new reference, and the next rebuild is told once more.
    watcher.Rearm();
    changeTold = false;
    char head[32];
    std::snprintf(head, sizeof head, "%05X", session.machine().Cpu.PC);
    answer += "reloaded " + rom + "; before the first instruction at " + head + "\n";
    // Points set by a label are listed with the address they have now, since a rebuild may have
    // moved the label; those whose label is gone follow as dropped.
    for (const Breakpoint& b : d.breakpoints()) {
      if (!b.label.empty()) answer += "breakpoint " + std::to_string(b.id) + " at " + console.AddressName(b.address) + "\n";
    }
    for (const Watchpoint& w : d.watchpoints()) {
      if (!w.firstLabel.empty() || !w.lastLabel.empty())
        answer += "watchpoint " + std::to_string(w.id) + " at " + console.DataAddressName(w.first) + "\n";
    }
    for (const DroppedPoint& p : d.droppedPoints())
      answer += std::string(p.breakpoint ? "breakpoint " : "watchpoint ") + std::to_string(p.id) + " dropped: no label '" +
                p.label + "' in the cartridge loaded\n";
    return true;
  };
  result.ran = true;
  if (!options.debug) {
    d.Continue();
    StopEvent event;
    result.stopped = drive(event);
    result.event = event;
    if (result.stopped) {
      std::string out;
      console.ReportStop(event, false, out);
      std::fputs(out.c_str(), outStream);
      // Only a breakpoint gives status 3. A stop for another reason, such as the CPU stopping,
      // still sets stopped but leaves the status at 0.
      if (event.reason == StopReason::Breakpoint) result.status = 3;
    }
  } else {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    // SA_RESTART resumes a read that Ctrl+C interrupts; without it getline could fail at the
    // prompt and end the session.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Set before the handler is installed and cleared after the previous one is back, so the
    // handler finds a live d for as long as it is in place.
    InterruptedDebugger = &d;
    ::sigaction(SIGINT, &action, &previous);
    if (terminal) std::fprintf(outStream, "Before the first instruction at %05X; 'help' lists the commands.\n", session.machine().Cpu.PC);
    std::string line;
    bool atStop = false;
    while (true) {
      if (terminal) std::fputs("(zantivar) ", outStream);
      // The prompt has no newline, so it could stay in the buffer while getline waits.
      std::fflush(outStream);
      if (!std::getline(std::cin, line)) break;
      std::string out, err;
      if (!changeTold && watcher.ChangedSinceArmed()) {
        changeTold = true;
        out += "the cartridge or its labels changed on disk ('reload' loads them)\n";
      }
      const ConsoleAction action = console.Execute(line, out, err);
      if (action == ConsoleAction::Run) {
        // Drops a pause asked for while no run was going, such as Ctrl+C at the prompt, which
        // would otherwise stop this run at once.
        d.ClearPause();
        StopEvent event;
        const bool stopped = drive(event);
        if (!stopped) console.SetRunEnded(ended);
        console.ReportStop(event, !stopped, out);
        // Follows the latest run alone: a stop followed by a run to the last frame leaves it
        // false.
        atStop = stopped;
        result.event = event;
      }
      std::fputs(out.c_str(), outStream);
      std::fflush(outStream);
      std::fputs(err.c_str(), errStream);
      std::fflush(errStream);
      if (action == ConsoleAction::Quit) break;
    }
    ::sigaction(SIGINT, &previous, nullptr);
    InterruptedDebugger = nullptr;
    result.stopped = atStop;
  }

  if (!options.traceFile.empty()) {
    if (trace.Full() && options.traceLimit == 0)
      std::fprintf(err, "zantivar-headless: the trace stops after %llu lines (--trace-limit sets another limit)\n",
                   static_cast<unsigned long long>(TraceDefaultLimit));
    // The order matters: the remaining lines are flushed before Commit renames the file, and a
    // failed flush skips the rename. Status 1 replaces a 3 from a breakpoint, the same ranking as
    // WorseStatus.
    if (!traceFile.IsOpen() || !trace.Flush() || !traceFile.Commit()) {
      std::fprintf(err, "Unable to write to %s\n", options.traceFile.c_str());
      result.status = 1;
    }
  }
  result.position = d.position();
  result.instructions = d.instructions();
  return result;
}
