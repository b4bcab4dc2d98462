// zantivar-headless: runs a cartridge frame after frame with no window, no audio and no
// pacing, then writes what scripts and tests look at (a state dump, screenshots, speed).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "files/png_writer.h"
#include "machine/cartridge.h"
#include "machine/frame_driver.h"
#include "bus/keys.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/state_dump.h"

namespace {

const char Usage[] =
    "usage: zantivar-headless ROM [--frames N] [--grey on|off] [--zoom 1|2]\n"
    "                         [--hold NAME:FIRST-LAST]... [--state FILE]\n"
    "                         [--screenshot FILE] [--lcd FILE] [--speed]\n"
    "                         [--pace-report N]\n"
    "  NAME is one of Left Right Up Down A B C Power Shake; frames count from 0.\n"
    "  --pace-report N runs N frames paced as the emulation thread paces them instead.\n";

// Frame numbers and counts stay below this, so that LAST + 1 and the loop never overflow.
constexpr uint64_t MaxFrames = 1'000'000'000;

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
  bool speed = false;
  uint64_t paceFrames = 0;  // --pace-report: 0 for an unpaced run
};

// A decimal number of at most 10 digits, up to MaxFrames.
bool ParseCount(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= MaxFrames;
}

// NAME:FIRST-LAST with FIRST <= LAST.
bool ParseHold(const std::string& text, Hold& hold) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::size_t dash = text.find('-', colon);
  if (dash == std::string::npos) return false;
  std::string name = text.substr(0, colon);
  hold.key = -1;
  for (int k = 0; k < KeyCount; ++k) {
    if (name == KeyNames[k]) hold.key = k;
  }
  return hold.key >= 0 && ParseCount(text.substr(colon + 1, dash - colon - 1), hold.first) &&
         ParseCount(text.substr(dash + 1), hold.last) && hold.first <= hold.last;
}

bool ParseArguments(int argc, char** argv, Options& options) {
  bool haveRom = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--speed") {
      options.speed = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      if (haveRom) return false;
      options.rom = arg;
      haveRom = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (arg == "--frames") {
      if (!ParseCount(value, options.frames)) return false;
    } else if (arg == "--pace-report") {
      if (!ParseCount(value, options.paceFrames) || options.paceFrames < 2) return false;
    } else if (arg == "--grey") {
      if (value != "on" && value != "off") return false;
      options.grey = value == "on";
    } else if (arg == "--zoom") {
      if (value != "1" && value != "2") return false;
      options.zoom = value == "1" ? 1 : 2;
    } else if (arg == "--hold") {
      Hold hold{};
      if (!ParseHold(value, hold)) return false;
      options.holds.push_back(hold);
    } else if (arg == "--state" && !value.empty()) {
      options.stateFile = value;
    } else if (arg == "--screenshot" && !value.empty()) {
      options.screenshotFile = value;
    } else if (arg == "--lcd" && !value.empty()) {
      options.lcdFile = value;
    } else {
      return false;
    }
  }
  return haveRom;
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

// Before frame f: holds that ended with frame f - 1 are let go, then holds that start
// with frame f are pressed, so back-to-back holds of one button stay held.
void ApplyHolds(const std::vector<Hold>& holds, uint64_t frame) {
  for (const Hold& h : holds) {
    if (frame == h.last + 1) KeyState[h.key].store(0, std::memory_order_relaxed);
  }
  for (const Hold& h : holds) {
    if (frame == h.first) KeyState[h.key].store(1, std::memory_order_relaxed);
  }
}

// The presented part of the frame buffer, RR GG BB each.
std::vector<uint8_t> PresentedPicture(int zoom, int& width, int& height) {
  width = FrameWidth / zoom;
  height = FrameHeight / zoom;
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = FrameBuffer[y * FrameStride + x];
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  }
  return rgb;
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

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stderr);
    return 2;
  }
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

  if (options.paceFrames > 0) {
    PaceReport(options.paceFrames);
    FreeFrameBuffer();
    return 0;
  }

  auto start = std::chrono::steady_clock::now();
  for (uint64_t frame = 0; frame < options.frames; ++frame) {
    ApplyHolds(options.holds, frame);
    RunFrame();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int status = 0;
  auto fail = [&status](const std::string& path) {
    ShowMessage("Unable to write to " + path, "Error");
    status = 1;
  };
  if (!options.stateFile.empty()) {
    if (!WriteText(options.stateFile, MachineStateJson(options.frames, options.zoom))) fail(options.stateFile);
  }
  if (!options.lcdFile.empty()) {
    if (!WritePng(options.lcdFile, LcdWidth, LcdHeight, LcdColours(options.zoom))) fail(options.lcdFile);
  }
  if (!options.screenshotFile.empty()) {
    int width = 0, height = 0;
    std::vector<uint8_t> picture = PresentedPicture(options.zoom, width, height);
    if (!WritePng(options.screenshotFile, width, height, picture)) fail(options.screenshotFile);
  }
  if (options.speed) {
    double fps = seconds > 0 ? static_cast<double>(options.frames) / seconds : 0;
    double ips = seconds > 0 ? static_cast<double>(InstructionCount) / seconds : 0;
    std::printf("frames per second: %.1f\n", fps);
    std::printf("instructions per second: %.0f\n", ips);
  }
  FreeFrameBuffer();
  return status;
}
