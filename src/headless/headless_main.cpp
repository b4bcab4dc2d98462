// zantivar-headless: runs a cartridge frame after frame with no window, no audio and no
// pacing, then writes what scripts and tests look at (a state dump, screenshots, speed).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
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
#include "machine/frame_driver.h"
#include "bus/keys.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/state.h"
#include "machine/state_dump.h"
#include "machine/version.h"

namespace {

// Frame numbers and counts stay at or below this, so that LAST + 1 and the loop never
// overflow.
constexpr uint64_t MaxFrames = 1'000'000'000;
// A paced run keeps every frame's start: an hour of frames at most.
constexpr uint64_t MaxPaceFrames = 60 * 60 * 60;
constexpr uint64_t MaxTraceLines = 1'000'000'000'000;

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
  bool speed = false;
  uint64_t paceFrames = 0;  // --pace-report: 0 for an unpaced run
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
  if (!haveRom) return "no ROM named";
  const DebugOptions& d = options.debugging;
  if (d.traceFile.empty() && (d.traceLimit != 0 || d.traceFirst != 0 || d.traceLast != UINT64_MAX))
    return "--trace-frames and --trace-limit go with --trace FILE";
  // No output may write over a file the run reads, or over another output.
  const std::vector<NamedFile> inputs = {{"the ROM", options.rom},
                                         {"--symbols", d.symbolsFile},
                                         {"the symbols beside the ROM", SymbolFileBeside(options.rom)},
                                         {"--load-state", options.loadStateFile}};
  const std::vector<NamedFile> outputs = {{"--state", options.stateFile},
                                          {"--screenshot", options.screenshotFile},
                                          {"--lcd", options.lcdFile},
                                          {"--save-state", options.saveStateFile},
                                          {"--trace", d.traceFile}};
  if (std::optional<PathClash> clash = FindPathClash(inputs, outputs)) return PathClashText(*clash);
  return "";
}

// The headless runner's messages are the text alone, one line on stderr.
void MessageText(const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Instructions run so far: the budget each slice spent, at 4 an instruction.
uint64_t InstructionCount = 0;

void RunCountedSlice() {
  bool enabled = Cpu.CpuEnabled != 0;
  RunCpu(Cpu);
  // RunCpu adds the reload back to what the slice left over.
  int64_t spent = 2 * static_cast<int64_t>(SliceBudget) - Cpu.BudgetCounter;
  if (enabled && spent > 0) InstructionCount += static_cast<uint64_t>(spent + 3) / 4;
}

// Before frame f: each button is held while any of its holds covers f, so that holds of
// one button that overlap, nest or follow each other add up.
void ApplyHolds(const std::vector<Hold>& holds, uint64_t frame) {
  bool held[KeyCount] = {};
  bool named[KeyCount] = {};
  for (const Hold& h : holds) {
    named[h.key] = true;
    if (frame >= h.first && frame <= h.last) held[h.key] = true;
  }
  for (int k = 0; k < KeyCount; ++k) {
    if (named[k]) KeyState[k].store(held[k] ? 1 : 0, std::memory_order_relaxed);
  }
}

// Puts the state saved in path into the machine and shows its picture; false, with the
// reason, when it is refused.
bool LoadStateFile(const std::string& path) {
  auto state = std::make_unique<DecodedState>();
  if (StateError error = ReadState(path, CartridgeCrc, *state); error != StateError::None) {
    ShowMessage(path + ": " + StateErrorText(error), "Error");
    return false;
  }
  ApplyMachineState(state->Machine);
  ShowStatePicture(*state);
  return true;
}

bool SaveStateFile(const std::string& path) {
  StateError error = WriteStateFile(path, EncodeLiveState(CartridgeCrc));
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
void PaceReport(uint64_t frames) {
  ActiveFrameClock = SteadyFrameClock();
  InitFrameDriver();
  const int64_t ticksPerSecond = ActiveFrameClock.TicksPerSecond();
  std::vector<int64_t> starts;
  starts.reserve(frames);
  BeginEmulation();
  int64_t seen = LastFrameTime;
  while (starts.size() < frames && FrameDriverStep()) {
    if (LastFrameTime != seen) {
      seen = LastFrameTime;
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
  std::printf("frames: %zu\n", starts.size());
  std::printf("median deviation: %.4f ms\n", Quantile(deviations, 0.5));
  std::printf("99th percentile deviation: %.4f ms\n", Quantile(deviations, 0.99));
  std::printf("worst deviation: %.4f ms\n", deviations.back());
  std::printf("speed: %u%%\n", speed);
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
  if (!CreateFrameBuffer(FrameWidth, FrameHeight)) {
    ShowMessage("Unable to create the frame buffer", "Error");
    return 1;
  }
  ZoomDivisor.store(options.zoom, std::memory_order_relaxed);
  GreyEmulation.store(options.grey ? 1 : 0, std::memory_order_relaxed);
  if (!LoadCartridge(options.rom)) return 1;
  ComposeSkin(options.zoom);

  // The frame driver's own frame; nothing to present to and no window to shake.
  ActiveFrameSteps = DefaultFrameSteps();
  ActiveFrameSteps.RunSlice = RunCountedSlice;
  ActiveFrameSteps.EndOfFrame = [] {};
  ActiveFrameSteps.Present = [] {};

  if (!options.loadStateFile.empty() && !LoadStateFile(options.loadStateFile)) {
    FreeFrameBuffer();
    return 1;
  }

  if (options.paceFrames > 0) {
    PaceReport(options.paceFrames);
    FreeFrameBuffer();
    return 0;
  }

  auto start = std::chrono::steady_clock::now();
  uint64_t framesRun = options.frames;
  std::string stopJson;
  int status = 0;
  if (options.debugging.Active()) {
    DebugRunHooks hooks;
    hooks.beforeFrame = [&](uint64_t frame) { ApplyHolds(options.holds, frame); };
    hooks.writeLcd = [&](const std::string& path, std::string& why) {
      if (WritePng(path, LcdWidth, LcdHeight, LcdColours(options.zoom))) return true;
      why = "Unable to write to " + path;
      return false;
    };
    DebugRunResult run = RunDebugSession(options.rom, options.debugging, options.frames, hooks);
    if (!run.ran) {  // a label file, a --break or the trace file that could not be used
      if (run.status == 2) std::fputs(UsageText().c_str(), stderr);
      FreeFrameBuffer();
      return run.status;
    }
    status = run.status;
    framesRun = run.position.frame;
    InstructionCount = run.instructions;
    stopJson = StopJson(run);
  } else {
    for (uint64_t frame = 0; frame < options.frames; ++frame) {
      ApplyHolds(options.holds, frame);
      RunFrame();
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  auto fail = [&status](const std::string& path) {
    ShowMessage("Unable to write to " + path, "Error");
    status = 1;
  };
  if (!options.stateFile.empty()) {
    std::string json = MachineStateJson(framesRun, options.zoom);
    json.insert(json.size() - 2, stopJson);  // inside the object's closing brace
    if (!WriteFileAtomically(options.stateFile, json)) fail(options.stateFile);
  }
  if (!options.saveStateFile.empty() && !SaveStateFile(options.saveStateFile)) status = 1;
  if (!options.lcdFile.empty()) {
    if (!WritePng(options.lcdFile, LcdWidth, LcdHeight, LcdColours(options.zoom))) fail(options.lcdFile);
  }
  if (!options.screenshotFile.empty()) {
    int width = 0, height = 0;
    std::vector<uint8_t> picture = PresentedPicture(options.zoom, width, height);
    if (!WritePng(options.screenshotFile, width, height, picture)) fail(options.screenshotFile);
  }
  if (options.speed) {
    double fps = seconds > 0 ? static_cast<double>(framesRun) / seconds : 0;
    double ips = seconds > 0 ? static_cast<double>(InstructionCount) / seconds : 0;
    std::printf("frames per second: %.1f\n", fps);
    std::printf("instructions per second: %.0f\n", ips);
  }
  FreeFrameBuffer();
  return status;
}
