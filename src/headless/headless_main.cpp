// SPDX-License-Identifier: MIT
// zantivar-headless: runs a cartridge frame after frame with no window, no audio and no
// pacing, then writes what scripts and tests look at (a state dump, screenshots, speed).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "files/files.h"
#include "files/path_clash.h"
#include "files/png_writer.h"
#include "debug/symbols.h"
#include "headless/debug_session.h"
#include "machine/cartridge.h"
#include "headless/batch.h"
#include "headless/golden.h"
#include "machine/frame.h"
#include "session/play_session.h"
#include "bus/keys.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/state.h"
#include "machine/movie.h"
#include "machine/state_dump.h"
#include "machine/version.h"
#include "session/movie_session.h"

namespace {

// Frame numbers and counts stay at or below this, so that LAST + 1 and the loop never
// overflow.
constexpr uint64_t MaxFrames = 1'000'000'000;
// A paced run keeps every frame's start: an hour of frames at most.
constexpr uint64_t MaxPaceFrames = 60 * 60 * 60;
constexpr uint64_t MaxTraceLines = 1'000'000'000'000;
constexpr uint64_t MaxBatchThreads = 256;
// The most of a batch file that is read: far more lines than anyone runs.
constexpr std::size_t BatchFileLimit = 16u << 20;

struct Hold {
  int key;
  uint64_t first;
  uint64_t last;
};

struct Options {
  std::string rom;
  uint64_t frames = 60;
  bool grey = true;
  int zoom = 2;
  std::vector<Hold> holds;
  std::string stateFile;
  std::string screenshotFile;
  std::string lcdFile;
  std::string loadStateFile;
  std::string saveStateFile;
  bool framesGiven = false;     // --frames was named (a movie's length otherwise)
  std::string recordMovieFile;  // --record-movie
  std::string movieFile;        // --movie
  std::string goldenDir;        // --golden: the suite to run
  bool rebaseline = false;      // --rebaseline
  std::string cartridgesDir;    // --cartridges: where the suite's cartridges are
  bool speed = false;
  uint64_t paceFrames = 0;  // --pace-report: 0 for an unpaced run
  std::string batchFile;    // --batch: each line of it one run
  unsigned threads = 0;     // --threads: 0 for one a core
  enum class Answer { None, Help, Version } answer = Answer::None;  // --help, --version
  DebugOptions debugging;
};

// A decimal number of digits alone (no sign, no blank), from low to high.
bool ParseCount(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value >= low && value <= high;
}

// Why a count is refused: "'x' is not a number from 0 to 1000000000".
std::string CountError(const std::string& text, uint64_t low, uint64_t high) {
  return "'" + text + "' is not a number from " + std::to_string(low) + " to " + std::to_string(high);
}

// NAME:FIRST-LAST with FIRST <= LAST; an empty string, or why not.
std::string ParseHold(const std::string& text, Hold& hold) {
  const std::size_t colon = text.find(':');
  const std::size_t dash = colon == std::string::npos ? std::string::npos : text.find('-', colon);
  if (dash == std::string::npos) return "'" + text + "' is not NAME:FIRST-LAST";
  const std::string name = text.substr(0, colon);
  hold.key = -1;
  for (int k = 0; k < KeyCount; ++k) {
    if (name == KeyNames[k]) hold.key = k;
  }
  if (hold.key < 0) return "'" + name + "' is not a button (Left Right Up Down A B C Power Shake)";
  const std::string first = text.substr(colon + 1, dash - colon - 1), last = text.substr(dash + 1);
  if (!ParseCount(first, 0, MaxFrames, hold.first)) return CountError(first, 0, MaxFrames);
  if (!ParseCount(last, 0, MaxFrames, hold.last)) return CountError(last, 0, MaxFrames);
  if (hold.first > hold.last) return "the first frame " + first + " comes after the last " + last;
  return "";
}

// An output file's name: anything but empty.
std::string ParseFile(const std::string& text, std::string& file) {
  if (text.empty()) return "needs a file name";
  file = text;
  return "";
}

// One option: its name, its value in the usage (nullptr for a flag), what it does, and
// what it makes of its value: an empty string, or why the value is refused.
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
  std::string (*apply)(Options& options, const std::string& value);
};

const OptionRow OptionRows[] = {
    {"--frames", "N", "runs N frames, 0 to 1000000000 (default 60)",
     [](Options& o, const std::string& v) {
       o.framesGiven = true;
       return ParseCount(v, 0, MaxFrames, o.frames) ? std::string() : CountError(v, 0, MaxFrames);
     }},
    {"--grey", "on|off", "grey emulation (default on)",
     [](Options& o, const std::string& v) {
       o.grey = v == "on";
       return v == "on" || v == "off" ? std::string() : "'" + v + "' is neither on nor off";
     }},
    {"--zoom", "1|2", "the zoom divisor: 1 big, 2 normal (default 2)",
     [](Options& o, const std::string& v) {
       o.zoom = v == "1" ? 1 : 2;
       return v == "1" || v == "2" ? std::string() : "'" + v + "' is neither 1 nor 2";
     }},
    {"--hold", "NAME:FIRST-LAST",
     "holds a button through frames FIRST to LAST, counted from 0;\n"
     "NAME is one of Left Right Up Down A B C Power Shake;\n"
     "holds of one button add up: it is held while any of them is",
     [](Options& o, const std::string& v) {
       Hold hold{};
       std::string why = ParseHold(v, hold);
       if (why.empty()) o.holds.push_back(hold);
       return why;
     }},
    {"--state", "FILE", "writes the state dump (JSON) after the run",
     [](Options& o, const std::string& v) { return ParseFile(v, o.stateFile); }},
    {"--screenshot", "FILE", "writes the presented frame (PNG) after the run",
     [](Options& o, const std::string& v) { return ParseFile(v, o.screenshotFile); }},
    {"--lcd", "FILE", "writes the LCD's 96 x 64 dots as shaded (PNG) after the run",
     [](Options& o, const std::string& v) { return ParseFile(v, o.lcdFile); }},
    {"--load-state", "FILE", "puts the saved machine state in FILE into the machine\nbefore the first frame",
     [](Options& o, const std::string& v) { return ParseFile(v, o.loadStateFile); }},
    {"--save-state", "FILE", "saves the machine's state (to load again) after the run",
     [](Options& o, const std::string& v) { return ParseFile(v, o.saveStateFile); }},
    {"--record-movie", "FILE",
     "records the run into the movie FILE after it: its start (power-on,\n"
     "or the --load-state) and the keys held in each frame",
     [](Options& o, const std::string& v) { return ParseFile(v, o.recordMovieFile); }},
    {"--movie", "FILE",
     "plays the movie in FILE: from its start, its keys frame by frame;\n"
     "--frames defaults to its length and may stop earlier",
     [](Options& o, const std::string& v) { return ParseFile(v, o.movieFile); }},
    {"--speed", nullptr, "prints frames and emulated instructions per second",
     [](Options& o, const std::string&) {
       o.speed = true;
       return std::string();
     }},
    {"--pace-report", "N",
     "runs N frames (2 to 216000) paced as the emulation thread\n"
     "paces them instead, and prints how far their starts strayed",
     [](Options& o, const std::string& v) {
       return ParseCount(v, 2, MaxPaceFrames, o.paceFrames) ? std::string() : CountError(v, 2, MaxPaceFrames);
     }},
    {"--symbols", "FILE", "the labels (zantivar-asm --symbols); default: the .sym beside ROM",
     [](Options& o, const std::string& v) { return ParseFile(v, o.debugging.symbolsFile); }},
    {"--break", "ADDR|LABEL",
     "stops the run before the instruction at ADDR (hex: 0x9A or $9A)\n"
     "or LABEL, writes the outputs and exits with 3; repeatable",
     [](Options& o, const std::string& v) {
       if (v.empty()) return std::string("needs an address or a label");
       o.debugging.breaks.push_back(v);
       return std::string();
     }},
    {"--debug", nullptr, "reads debugger commands from standard input ('help' lists them)",
     [](Options& o, const std::string&) {
       o.debugging.debug = true;
       return std::string();
     }},
    {"--trace", "FILE", "writes one line per instruction run",
     [](Options& o, const std::string& v) { return ParseFile(v, o.debugging.traceFile); }},
    {"--trace-frames", "FIRST-LAST", "traces frames FIRST to LAST only, counted from 0",
     [](Options& o, const std::string& v) {
       const std::size_t dash = v.find('-');
       if (dash == std::string::npos) return "'" + v + "' is not FIRST-LAST";
       const std::string first = v.substr(0, dash), last = v.substr(dash + 1);
       if (!ParseCount(first, 0, MaxFrames, o.debugging.traceFirst)) return CountError(first, 0, MaxFrames);
       if (!ParseCount(last, 0, MaxFrames, o.debugging.traceLast)) return CountError(last, 0, MaxFrames);
       if (o.debugging.traceFirst > o.debugging.traceLast)
         return "the first frame " + first + " comes after the last " + last;
       return std::string();
     }},
    {"--trace-limit", "N", "keeps the first N lines of the trace",
     [](Options& o, const std::string& v) {
       return ParseCount(v, 1, MaxTraceLines, o.debugging.traceLimit) ? std::string() : CountError(v, 1, MaxTraceLines);
     }},
    {"--batch", "FILE",
     "runs each line of FILE (- for standard input) as the arguments of\n"
     "one run (a ROM and its options), on a pool of threads in one\n"
     "process; prints a summary line per line, in line order, and exits\n"
     "with the worst line's status",
     [](Options& o, const std::string& v) { return ParseFile(v, o.batchFile); }},
    {"--threads", "N", "the threads of --batch or --golden, 1 to 256 (default: one a core)",
     [](Options& o, const std::string& v) {
       uint64_t n = 0;
       if (!ParseCount(v, 1, MaxBatchThreads, n)) return CountError(v, 1, MaxBatchThreads);
       o.threads = static_cast<unsigned>(n);
       return std::string();
     }},
    {"--golden", "DIR",
     "runs every case of the golden suite in DIR on a pool of threads,\n"
     "one line a case, checks its LCD pictures and state dumps against\n"
     "the expected files, keeps the differences in a folder it names,\n"
     "and exits with 1 if any case failed",
     [](Options& o, const std::string& v) { return ParseFile(v, o.goldenDir); }},
    {"--rebaseline", nullptr, "with --golden: writes each case's expected files anew",
     [](Options& o, const std::string&) {
       o.rebaseline = true;
       return std::string();
     }},
    {"--cartridges", "DIR", "with --golden: where the cases' cartridges are (default: DIR)",
     [](Options& o, const std::string& v) { return ParseFile(v, o.cartridgesDir); }},
    {"--help", nullptr, "prints this help and exits (also -h)",
     [](Options& o, const std::string&) {
       o.answer = Options::Answer::Help;
       return std::string();
     }},
    {"--version", nullptr, "prints the version and exits",
     [](Options& o, const std::string&) {
       o.answer = Options::Answer::Version;
       return std::string();
     }},
};

std::string UsageText() {
  std::string text = "usage: zantivar-headless ROM [OPTION]...\n";
  for (const OptionRow& row : OptionRows) {
    std::string head = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
    head.resize(std::max<std::size_t>(head.size() + 2, 26), ' ');
    std::string help = row.help;
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, std::string(26, ' '));
    text += head + help + "\n";
  }
  text += "  --                      ends the options: the next argument is the ROM\n";
  return text;
}

// Fills options from the command line; an empty string, or what was wrong with it. The
// command line is read no further than --help or --version.
// The files a run reads and writes, each named by what names it (after prefix: a batch
// line's "line 3: "), added to inputs and outputs.
void AddRunFiles(const Options& options, const std::string& prefix, std::vector<NamedFile>& inputs,
                 std::vector<NamedFile>& outputs) {
  const DebugOptions& d = options.debugging;
  for (NamedFile f : std::vector<NamedFile>{{"the ROM", options.rom},
                                            {"--symbols", d.symbolsFile},
                                            {"the symbols beside the ROM", SymbolFileBeside(options.rom)},
                                            {"--load-state", options.loadStateFile},
                                            {"--movie", options.movieFile}}) {
    f.what = prefix + f.what;
    inputs.push_back(std::move(f));
  }
  for (NamedFile f : std::vector<NamedFile>{{"--state", options.stateFile},
                                            {"--screenshot", options.screenshotFile},
                                            {"--lcd", options.lcdFile},
                                            {"--save-state", options.saveStateFile},
                                            {"--trace", d.traceFile},
                                            {"--record-movie", options.recordMovieFile}}) {
    f.what = prefix + f.what;
    outputs.push_back(std::move(f));
  }
}

std::string ParseArguments(int argc, char** argv, Options& options) {
  bool haveRom = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = !optionsEnded && std::strcmp(argv[i], "-h") == 0 ? "--help" : argv[i];
    if (optionsEnded || arg.rfind("-", 0) != 0 || arg == "-") {
      if (haveRom) return "more than one ROM: '" + options.rom + "' and '" + arg + "'";
      options.rom = arg;
      haveRom = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : OptionRows) {
      if (arg == r.name) row = &r;
    }
    if (row == nullptr) return "unknown option '" + arg + "'";
    std::string value;
    if (row->value != nullptr) {
      if (i + 1 >= argc) return std::string(row->name) + " needs a value (" + row->value + ")";
      value = argv[++i];
    }
    if (std::string why = row->apply(options, value); !why.empty()) return std::string(row->name) + ": " + why;
    if (options.answer != Options::Answer::None) return "";
  }
  if (!options.goldenDir.empty()) {
    if (!options.batchFile.empty()) return "--golden and --batch do not go together";
    if (haveRom) return "--golden takes its ROMs from its cases, not '" + options.rom + "'";
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.rfind("--", 0) == 0 && arg != "--golden" && arg != "--threads" && arg != "--rebaseline" &&
          arg != "--cartridges")
        return "with --golden the options go in its cases, not " + arg;
    }
    return "";
  }
  if (options.rebaseline) return "--rebaseline goes with --golden";
  if (!options.cartridgesDir.empty()) return "--cartridges goes with --golden";
  if (!options.batchFile.empty()) {
    if (haveRom) return "--batch takes its ROMs from its lines, not '" + options.rom + "'";
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.rfind("--", 0) == 0 && arg != "--batch" && arg != "--threads")
        return "with --batch the options go on its lines, not " + arg;
    }
    return "";
  }
  if (options.threads != 0) return "--threads goes with --batch or --golden";
  if (!haveRom) return "no ROM named";
  const DebugOptions& d = options.debugging;
  if (d.traceFile.empty() && (d.traceLimit != 0 || d.traceFirst != 0 || d.traceLast != UINT64_MAX))
    return "--trace-frames and --trace-limit go with --trace FILE";
  if (!options.movieFile.empty()) {
    if (!options.holds.empty()) return "--hold and --movie do not go together: the movie holds the keys";
    if (!options.loadStateFile.empty())
      return "--load-state and --movie do not go together: the movie starts where it was recorded";
    if (!options.recordMovieFile.empty()) return "--record-movie and --movie do not go together";
  }
  if (options.paceFrames > 0 && (!options.movieFile.empty() || !options.recordMovieFile.empty()))
    return "--pace-report does not play or record a movie";
  if (!options.recordMovieFile.empty() && d.Active())
    return "--record-movie records plain runs, not with --break, --trace or --debug";
  // No output may write over a file the run reads, or over another output.
  std::vector<NamedFile> inputs, outputs;
  AddRunFiles(options, "", inputs, outputs);
  if (std::optional<PathClash> clash = FindPathClash(inputs, outputs)) return PathClashText(*clash);
  return "";
}

// Where one run's answers and messages go: the process's own streams for a lone run, a
// buffer of its own for each line of a batch. The message operation writes to the run of
// its thread.
struct RunStreams {
  FILE* out = stdout;
  FILE* err = stderr;
};
thread_local RunStreams* CurrentRun = nullptr;

// The headless runner's messages are the text alone, one line on stderr.
void MessageText(const std::string& text, const std::string&) {
  if (CurrentRun == nullptr) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  std::fprintf(CurrentRun->err, "%s\n", text.c_str());
}

// Instructions run so far by this thread's run: the budget each slice spent, at 4 an
// instruction.
thread_local uint64_t InstructionCount = 0;

void RunCountedSlice(Machine& m) {
  const bool enabled = m.Cpu.CpuEnabled != 0;
  RunCpu(m);
  // RunCpu adds the reload back to what the slice left over.
  const int64_t spent = 2 * static_cast<int64_t>(SliceBudget) - m.Cpu.BudgetCounter;
  if (enabled && spent > 0) InstructionCount += static_cast<uint64_t>(spent + 3) / 4;
}

// Before frame f: each button is held while any of its holds covers f, so that holds of
// one button that overlap, nest or follow each other add up.
void ApplyHolds(Machine& m, const std::vector<Hold>& holds, uint64_t frame) {
  bool held[KeyCount] = {};
  bool named[KeyCount] = {};
  for (const Hold& h : holds) {
    named[h.key] = true;
    if (frame >= h.first && frame <= h.last) held[h.key] = true;
  }
  for (int k = 0; k < KeyCount; ++k) {
    if (named[k]) m.KeyState[k].store(held[k] ? 1 : 0, std::memory_order_relaxed);
  }
}

// Puts the state saved in path into the machine and shows its picture; false, with the
// reason, when it is refused.
bool LoadStateFile(PlaySession& session, const std::string& path) {
  auto state = std::make_unique<DecodedState>();
  if (StateError error = ReadState(path, session.machine().CartridgeCrc, *state); error != StateError::None) {
    ShowMessage(path + ": " + StateErrorText(error), "Error");
    return false;
  }
  ApplyMachineState(*state->Machine, session.machine());
  ShowStatePicture(session.screen(), *state);
  return true;
}

bool SaveStateFile(PlaySession& session, const std::string& path) {
  StateError error = WriteStateFile(path, EncodeLiveState(session.machine(), session.screen()));
  if (error != StateError::None) {
    ShowMessage(path + ": " + StateErrorText(error), "Error");
    return false;
  }
  return true;
}

// The p-th quantile (0..1) of sorted values, the nearest rank.
double Quantile(const std::vector<double>& sorted, double p) {
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(sorted.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

// Runs frames through the emulation thread's own step, on the steady clock, until
// frames have started, and prints how far the intervals between frame starts strayed
// from a sixtieth of a second, and the speed the title would show: slices counted over
// each whole second from the first start (the median of those seconds), or, for a run
// shorter than a second, the rate over the run rounded to a whole slice.
void PaceReport(PlaySession& session, uint64_t frames, FILE* out) {
  session.Clock = SteadyFrameClock();
  session.InitFrameDriver();
  const int64_t ticksPerSecond = session.Clock.TicksPerSecond();
  std::vector<int64_t> starts;
  starts.reserve(frames);
  session.BeginEmulation();
  int64_t seen = session.LastFrameTime;
  while (starts.size() < frames && session.FrameDriverStep()) {
    if (session.LastFrameTime != seen) {
      seen = session.LastFrameTime;
      starts.push_back(seen);
    }
  }
  if (starts.size() < 2) return;

  const double secondsPerTick = 1.0 / static_cast<double>(ticksPerSecond);
  std::vector<double> deviations;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const double interval = static_cast<double>(starts[i] - starts[i - 1]) * secondsPerTick;
    deviations.push_back(std::abs(interval - 1.0 / 60) * 1000);
  }
  std::sort(deviations.begin(), deviations.end());

  std::vector<uint32_t> percents;
  for (int64_t from = starts.front(); from + ticksPerSecond <= starts.back(); from += ticksPerSecond) {
    const auto count = std::count_if(starts.begin(), starts.end(),
                                     [&](int64_t t) { return t >= from && t < from + ticksPerSecond; });
    percents.push_back(SpeedPercent(static_cast<uint32_t>(count) * SlicesPerFrame));
  }
  uint32_t speed;
  if (!percents.empty()) {
    std::sort(percents.begin(), percents.end());
    speed = percents[(percents.size() - 1) / 2];
  } else {
    const double seconds = static_cast<double>(starts.back() - starts.front()) * secondsPerTick;
    const double slicesPerSecond = static_cast<double>((starts.size() - 1) * SlicesPerFrame) / seconds;
    speed = SpeedPercent(static_cast<uint32_t>(std::lround(slicesPerSecond)));
  }
  std::fprintf(out, "frames: %zu\n", starts.size());
  std::fprintf(out, "median deviation: %.4f ms\n", Quantile(deviations, 0.5));
  std::fprintf(out, "99th percentile deviation: %.4f ms\n", Quantile(deviations, 0.99));
  std::fprintf(out, "worst deviation: %.4f ms\n", deviations.back());
  std::fprintf(out, "speed: %u%%\n", speed);
}

// Frames at which a golden case looks at the machine (ascending; 0 is before the first
// frame), and what it does there.
struct Checkpoints {
  std::vector<uint64_t> frames;
  std::function<void(uint64_t frame, Machine& machine, Screen& screen)> take;
};

// One run of the options on a machine of its own: the cartridge, the movie's start, the
// frames (plain, debugged or paced), then the outputs. Returns the exit status; answers
// go to streams.out, messages to streams.err.
int RunOne(const Options& options, RunStreams& streams, uint64_t* framesDone = nullptr,
           const Checkpoints* checkpoints = nullptr) {
  CurrentRun = &streams;
  InstructionCount = 0;
  auto session = std::make_unique<PlaySession>();
  Machine& machine = session->machine();
  Screen& screen = session->screen();
  if (!CreateFrameBuffer(screen, FrameWidth, FrameHeight)) {
    ShowMessage("Unable to create the frame buffer", "Error");
    return 1;
  }
  screen.ZoomDivisor.store(options.zoom, std::memory_order_relaxed);
  screen.GreyEmulation.store(options.grey ? 1 : 0, std::memory_order_relaxed);
  if (!session->LoadCartridge(options.rom)) return 1;
  ComposeSkin(screen, options.zoom);

  // The emulation thread's own frame; nothing to present to and no window to shake.
  session->Steps = DefaultFrameSteps();
  session->Steps.RunSlice = RunCountedSlice;
  session->Steps.EndOfFrame = [](Machine&) {};
  session->Steps.Present = [](Screen&) {};

  if (!options.loadStateFile.empty() && !LoadStateFile(*session, options.loadStateFile)) return 1;

  // A movie plays from its own start, for its length unless --frames stops it earlier;
  // a recording starts where the run does.
  uint64_t frames = options.frames;
  MovieSession movie(*session);
  if (!options.movieFile.empty()) {
    Movie played;
    if (MovieError error = ReadMovie(options.movieFile, machine.CartridgeCrc, played); error != MovieError::None) {
      ShowMessage(options.movieFile + ": " + MovieErrorText(error), "Error");
      return 1;
    }
    const uint64_t length = played.Keys.FrameCount();
    if (options.framesGiven && options.frames > length) {
      ShowMessage(options.movieFile + ": the movie has " + std::to_string(length) + " frames, fewer than --frames " +
                      std::to_string(options.frames),
                  "Error");
      return 1;
    }
    if (!options.framesGiven) frames = length;
    movie.StartPlaying(std::move(played));
  } else if (!options.recordMovieFile.empty()) {
    movie.StartRecording(options.loadStateFile.empty() ? MovieStart::PowerOn : MovieStart::Here);
  }

  if (options.paceFrames > 0) {
    PaceReport(*session, options.paceFrames, streams.out);
    return 0;
  }

  auto start = std::chrono::steady_clock::now();
  uint64_t framesRun = frames;
  std::string stopJson;
  int status = 0;
  if (options.debugging.Active()) {
    DebugRunHooks hooks;
    hooks.beforeFrame = [&](uint64_t frame) {
      ApplyHolds(machine, options.holds, frame);
      movie.BeforeFrame();
    };
    hooks.writeLcd = [&](const std::string& path, std::string& why) {
      if (WritePng(path, LcdWidth, LcdHeight, LcdColours(screen, options.zoom))) return true;
      why = "Unable to write to " + path;
      return false;
    };
    DebugRunResult run =
        RunDebugSession(*session, options.rom, options.debugging, frames, hooks, streams.out, streams.err);
    if (!run.ran) {  // a label file, a --break or the trace file that could not be used
      if (run.status == 2) std::fputs(UsageText().c_str(), streams.err);
      return run.status;
    }
    status = run.status;
    framesRun = run.position.frame;
    InstructionCount = run.instructions;
    stopJson = StopJson(run);
  } else {
    const FrameContext frame = session->Frame();
    std::size_t check = 0;
    auto takeCheckpoints = [&](uint64_t framesDone) {
      for (; checkpoints != nullptr && check < checkpoints->frames.size() && checkpoints->frames[check] == framesDone;
           ++check)
        checkpoints->take(framesDone, machine, screen);
    };
    takeCheckpoints(0);
    for (uint64_t f = 0; f < frames; ++f) {
      ApplyHolds(machine, options.holds, f);
      movie.BeforeFrame();
      RunFrame(frame);
      takeCheckpoints(f + 1);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (framesDone != nullptr) *framesDone = framesRun;

  auto fail = [&status](const std::string& path) {
    ShowMessage("Unable to write to " + path, "Error");
    status = 1;
  };
  if (!options.stateFile.empty()) {
    std::string json = MachineStateJson(machine, screen, framesRun, options.zoom);
    json.insert(json.size() - 2, stopJson);  // inside the object's closing brace
    if (!WriteFileAtomically(options.stateFile, json)) fail(options.stateFile);
  }
  if (!options.saveStateFile.empty() && !SaveStateFile(*session, options.saveStateFile)) status = 1;
  if (!options.recordMovieFile.empty()) {
    if (MovieError error = movie.SaveRecording(options.recordMovieFile); error != MovieError::None) {
      ShowMessage(options.recordMovieFile + ": " + MovieErrorText(error), "Error");
      status = 1;
    }
  }
  if (!options.lcdFile.empty()) {
    if (!WritePng(options.lcdFile, LcdWidth, LcdHeight, LcdColours(screen, options.zoom))) fail(options.lcdFile);
  }
  if (!options.screenshotFile.empty()) {
    int width = 0, height = 0;
    std::vector<uint8_t> picture = PresentedPicture(screen, options.zoom, width, height);
    if (!WritePng(options.screenshotFile, width, height, picture)) fail(options.screenshotFile);
  }
  if (options.speed) {
    const double fps = seconds > 0 ? static_cast<double>(framesRun) / seconds : 0;
    const double ips = seconds > 0 ? static_cast<double>(InstructionCount) / seconds : 0;
    std::fprintf(streams.out, "frames per second: %.1f\n", fps);
    std::fprintf(streams.out, "instructions per second: %.0f\n", ips);
  }
  return status;
}

// ---- --batch ----

// One line of a batch: its number in the file, its options (or why they are refused), and
// what its run wrote.
struct BatchLine {
  std::size_t number = 0;
  Options options;
  std::string refusal;
  int status = 0;
  uint64_t frames = 0;
  std::string out, err;
};

// Reads the batch file (standard input for "-"): each line that is not blank is the
// argument list of one run. False, with the reason, when the file cannot be read.
bool ReadBatchLines(const std::string& path, std::vector<BatchLine>& lines, std::string& why) {
  std::string text;
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadWholeFile(path, BatchFileLimit, text)) {
    why = "cannot read the batch file '" + path + "'";
    return false;
  }
  std::size_t number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    ++number;
    at = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    BatchLine batch;
    batch.number = number;
    std::vector<std::string> words;
    if (!SplitArguments(line, words, batch.refusal)) {
      lines.push_back(std::move(batch));
      continue;
    }
    // The line's words as a command line after the program's name.
    std::vector<char*> argv;
    std::string program = "zantivar-headless";
    argv.push_back(program.data());
    for (std::string& w : words) argv.push_back(w.data());
    batch.refusal = ParseArguments(static_cast<int>(argv.size()), argv.data(), batch.options);
    const Options& o = batch.options;
    if (batch.refusal.empty()) {
      if (o.answer != Options::Answer::None) batch.refusal = "--help and --version are not run in a batch";
      else if (!o.batchFile.empty()) batch.refusal = "--batch cannot be given in a batch";
      else if (!o.goldenDir.empty()) batch.refusal = "--golden cannot be given in a batch";
      else if (o.threads != 0) batch.refusal = "--threads goes with --batch on the command line";
      else if (o.debugging.debug) batch.refusal = "--debug reads standard input and is not run in a batch";
      else if (o.paceFrames > 0) batch.refusal = "--pace-report measures the wall clock and is not run in a batch";
    }
    lines.push_back(std::move(batch));
  }
  return true;
}

// A stream into a string of its own, for one line's answers or messages.
class BufferStream {
 public:
  BufferStream() : file_(open_memstream(&data_, &size_)) {}
  ~BufferStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  BufferStream(const BufferStream&) = delete;
  BufferStream& operator=(const BufferStream&) = delete;
  FILE* file() const { return file_ != nullptr ? file_ : stderr; }
  std::string Take() {
    if (file_ == nullptr) return {};
    std::fclose(file_);
    file_ = nullptr;
    return std::string(data_ != nullptr ? data_ : "", size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  FILE* file_;
};

// Runs every line of the batch on a pool of threads, each on a machine of its own, then
// writes each line's messages (each after "line N: ") and answers in line order, with a
// summary line each on standard output. Returns the worst line's status.
int RunBatch(const Options& options) {
  std::vector<BatchLine> lines;
  std::string why;
  if (!ReadBatchLines(options.batchFile, lines, why)) {
    std::fprintf(stderr, "zantivar-headless: %s\n", why.c_str());
    return 1;
  }
  // No line may write over a file that it or another line reads, or that another line
  // writes, nor over the batch file: refused before anything runs.
  std::vector<NamedFile> inputs = {{"--batch", options.batchFile == "-" ? "" : options.batchFile}};
  std::vector<NamedFile> outputs;
  for (const BatchLine& line : lines) {
    if (line.refusal.empty()) AddRunFiles(line.options, "line " + std::to_string(line.number) + ": ", inputs, outputs);
  }
  if (std::optional<PathClash> clash = FindPathClash(inputs, outputs)) {
    std::fprintf(stderr, "zantivar-headless: %s\n", PathClashText(*clash).c_str());
    return 2;
  }
  const unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  RunOnPool(lines.size(), threads, [&lines](std::size_t i) {
    BatchLine& line = lines[i];
    if (!line.refusal.empty()) {
      line.status = 2;
      line.err = "zantivar-headless: " + line.refusal + "\n";
      return;
    }
    BufferStream out, err;
    RunStreams streams{out.file(), err.file()};
    line.status = RunOne(line.options, streams, &line.frames);
    CurrentRun = nullptr;
    line.out = out.Take();
    line.err = err.Take();
  });
  int status = 0;
  for (const BatchLine& line : lines) {
    // Each line of a run's messages after the number of its batch line.
    const std::string prefix = "line " + std::to_string(line.number) + ": ";
    for (std::size_t at = 0; at < line.err.size();) {
      std::size_t end = line.err.find('\n', at);
      end = end == std::string::npos ? line.err.size() : end + 1;
      std::fputs((prefix + line.err.substr(at, end - at)).c_str(), stderr);
      at = end;
    }
    std::fputs(line.out.c_str(), stdout);
    std::printf("line %zu: status %d, %llu frames\n", line.number, line.status,
                static_cast<unsigned long long>(line.frames));
    status = WorseStatus(status, line.status);
  }
  std::fflush(stdout);
  return status;
}

// ---- --golden ----

// The options of a case's run line, its paths resolved: the cartridge in the suite's
// cartridge directory, the movie and the state in the case's own. An empty string, or
// why the line cannot be run.
std::string GoldenCaseOptions(const GoldenCase& c, const std::filesystem::path& cartridges, Options& options) {
  std::vector<std::string> words = c.run;
  std::vector<char*> argv;
  std::string program = "zantivar-headless";
  argv.push_back(program.data());
  for (std::string& w : words) argv.push_back(w.data());
  if (std::string why = ParseArguments(static_cast<int>(argv.size()), argv.data(), options); !why.empty()) return why;
  const Options plain;
  const bool onlyRunOptions =
      options.answer == Options::Answer::None && !options.framesGiven && options.stateFile.empty() &&
      options.screenshotFile.empty() && options.lcdFile.empty() && options.saveStateFile.empty() &&
      options.recordMovieFile.empty() && !options.speed && options.paceFrames == 0 && options.batchFile.empty() &&
      options.threads == 0 && options.goldenDir.empty() && !options.rebaseline && options.cartridgesDir.empty() &&
      !options.debugging.Active() && options.debugging.traceLimit == plain.debugging.traceLimit &&
      options.debugging.traceFirst == plain.debugging.traceFirst &&
      options.debugging.traceLast == plain.debugging.traceLast;
  if (!onlyRunOptions) return "a case's run takes only --movie, --hold, --load-state, --grey and --zoom";
  auto inside = [](const std::filesystem::path& dir, std::string& path) {
    if (!path.empty() && std::filesystem::path(path).is_relative()) path = (dir / path).string();
  };
  inside(cartridges, options.rom);
  inside(c.dir, options.movieFile);
  inside(c.dir, options.loadStateFile);
  options.frames = c.checks.back();
  options.framesGiven = true;
  return "";
}

// Runs every case of the suite on the pool, each on a session of its own, and compares
// (or, with --rebaseline, writes) its expected files; one line a case in the suite's
// order, then "N passed, N failed". Failures keep their pictures in a folder of their own,
// named on the last line. Returns 0 when every case passed, 1 otherwise, 2 for a suite
// that cannot be read.
int RunGolden(const Options& options) {
  const std::filesystem::path suite = options.goldenDir;
  const std::filesystem::path cartridges = options.cartridgesDir.empty() ? suite : std::filesystem::path(options.cartridgesDir);
  std::vector<GoldenCase> cases;
  std::string why;
  if (!ReadGoldenSuite(suite, cases, why)) {
    std::fprintf(stderr, "zantivar-headless: %s\n", why.c_str());
    return 2;
  }
  // The folder for the failures' pictures, made when the first failure needs it.
  std::filesystem::path failures;
  std::mutex failuresLock;
  auto failuresFolder = [&]() -> std::filesystem::path {
    std::lock_guard<std::mutex> lock(failuresLock);
    if (failures.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "zantivar-golden-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) failures = pattern;
    }
    return failures;
  };
  struct Outcome {
    bool passed = false;
    std::string text;
  };
  std::vector<Outcome> outcomes(cases.size());
  const unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  RunOnPool(cases.size(), threads, [&](std::size_t i) {
    const GoldenCase& c = cases[i];
    Outcome& outcome = outcomes[i];
    if (!c.refusal.empty()) {
      outcome.text = c.refusal;
      return;
    }
    Options run;
    if (std::string refused = GoldenCaseOptions(c, cartridges, run); !refused.empty()) {
      outcome.text = "run: " + refused;
      return;
    }
    std::vector<GoldenShot> shots;
    Checkpoints checkpoints;
    checkpoints.frames = c.checks;
    checkpoints.take = [&shots, &run](uint64_t frame, Machine& machine, Screen& screen) {
      shots.push_back({frame, LcdColours(screen, run.zoom), MachineStateJson(machine, screen, frame, run.zoom)});
    };
    BufferStream out, err;
    RunStreams streams{out.file(), err.file()};
    const int status = RunOne(run, streams, nullptr, &checkpoints);
    CurrentRun = nullptr;
    out.Take();
    std::string messages = err.Take();
    while (!messages.empty() && messages.back() == '\n') messages.pop_back();
    if (status != 0 || shots.size() != c.checks.size()) {
      outcome.text = messages.empty() ? "the run failed with status " + std::to_string(status) : messages;
      return;
    }
    if (options.rebaseline) {
      outcome.text = RebaselineGoldenCase(c, shots);
      outcome.passed = outcome.text.empty();
      return;
    }
    const std::string differences = CompareGoldenCase(c, shots, failuresFolder);
    outcome.text = differences;
    outcome.passed = differences.empty();
  });
  std::size_t passed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const GoldenCase& c = cases[i];
    const Outcome& o = outcomes[i];
    passed += o.passed;
    const std::string checks = std::to_string(c.checks.size()) + (c.checks.size() == 1 ? " frame" : " frames");
    if (o.passed)
      std::printf("%s %s (%s)\n", options.rebaseline ? "rebaselined" : "passed", c.name.c_str(), checks.c_str());
    else
      std::printf("FAILED %s: %s\n", c.name.c_str(), o.text.c_str());
  }
  std::printf("%zu passed, %zu failed\n", passed, cases.size() - passed);
  if (!failures.empty()) std::printf("the failures' expected, actual and difference pictures are in %s\n", failures.c_str());
  std::fflush(stdout);
  return passed == cases.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string why = ParseArguments(argc, argv, options); !why.empty()) {
    std::fprintf(stderr, "zantivar-headless: %s\n%s", why.c_str(), UsageText().c_str());
    return 2;
  }
  if (options.answer == Options::Answer::Help)
    return AnswerOnStandardOutput("zantivar-headless", UsageText());
  if (options.answer == Options::Answer::Version)
    return AnswerOnStandardOutput("zantivar-headless", VersionLine("zantivar-headless"));
  SetMessageOperation(MessageText);
  if (!options.batchFile.empty()) return RunBatch(options);
  if (!options.goldenDir.empty()) return RunGolden(options);
  RunStreams streams;
  return RunOne(options, streams);
}
