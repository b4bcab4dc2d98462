// SPDX-License-Identifier: MIT
// zantivar-headless's debugged runs: --symbols, --break, --trace and the --debug prompt,
// over the debugging core.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debug/debugger.h"

// The lines a trace keeps when --trace-limit does not say: about 120 MB on disk, some four
// seconds of the machine (the trace streams to its file: memory does not grow with it).
constexpr uint64_t TraceDefaultLimit = 1'000'000;

struct DebugOptions {
  std::string symbolsFile;          // empty: the .sym beside the image, if there is one
  std::vector<std::string> breaks;  // --break, as given
  std::string traceFile;
  uint64_t traceFirst = 0, traceLast = UINT64_MAX;
  uint64_t traceLimit = 0;  // 0: no limit
  bool debug = false;

  bool Active() const { return debug || !breaks.empty() || !traceFile.empty() || !symbolsFile.empty(); }
};

// What the front end does around the debugged frames.
struct DebugRunHooks {
  std::function<void(uint64_t frame)> beforeFrame;                      // the held keys
  std::function<bool(const std::string& path, std::string& why)> writeLcd;  // "lcd FILE"
};

struct DebugRunResult {
  int status = 0;          // 0, 1 (a file could not be read or written), 2 (a bad --break), 3 (stopped at a breakpoint)
  bool ran = false;        // false when the labels, a --break or the trace file stopped it before it began
  bool stopped = false;    // the run ended at a stop rather than after its last frame
  StopEvent event;
  DebugPosition position;
  uint64_t instructions = 0;
};

// Runs `frames` frames of the session's loaded cartridge under the debugger: to the first
// stop (--break), or as the prompt on standard input directs (--debug). Answers go to out,
// messages to err.
DebugRunResult RunDebugSession(PlaySession& session, const std::string& rom, const DebugOptions& options,
                               uint64_t frames, const DebugRunHooks& hooks, FILE* out, FILE* err);

// The "stopped" member of the state dump for a run that ended at a stop, else "".
std::string StopJson(const DebugRunResult& result);
