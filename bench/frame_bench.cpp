// SPDX-License-Identifier: MIT
// Whole frames as the frame driver runs them (128 slices, 64 lines rendered, shaded and
// stored, the timers), of a program that keeps copying into the screen's RAM, in tile
// and in bitmap mode, at both zooms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_programs.h"
#include "display/frame_buffer.h"
#include "display/shading.h"
#include "machine/frame.h"
#include "machine/rewind.h"
#include "session/play_session.h"

namespace {

// The display registers set through [BR:ll] with BR on the I/O page, then the copy loop
// into RAM, so that both the tile map and the bitmap change from frame to frame.
bench::Program DisplayProgram(uint8_t mode) {
  return bench::CopyLoop({
      0xB4, 0x20,              // LD BR,#20
      0xDD, 0x80, mode,        // LD [BR:80],#mode
      0xDD, 0x81, 0x01,        // LD [BR:81],#01: display on
      0xDD, 0x82, 0x00,        // LD [BR:82],#00: tiles at 0x8000
      0xDD, 0x83, 0x80,        // LD [BR:83],#80
      0xDD, 0x85, 0x03,        // LD [BR:85],#03: scroll
      0xDD, 0x86, 0x05,        // LD [BR:86],#05
      0xDD, 0x08, 0x03,        // LD [BR:08],#03: both timers on
      0xDD, 0x40, 0x03,        // LD [BR:40],#03
  });
}

void RunFrames(benchmark::State& state, uint8_t mode, bool rewind = false) {
  auto session = std::make_unique<PlaySession>();
  Machine& m = session->machine();
  Screen& screen = session->screen();
  if (!CreateFrameBuffer(screen, FrameWidth, FrameHeight)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  const bench::Program program = DisplayProgram(mode);
  bench::LoadProgram(m, program);
  screen.ZoomDivisor.store(static_cast<int>(state.range(0)));
  screen.GreyEmulation.store(1);
  m.LcdContrast = 31;
  // With rewind on, each frame is recorded into a ten-second ring, as the thread does.
  session->SetRewindSeconds(rewind ? DefaultRewindSeconds : 0);
  for (auto _ : state) {
    session->RunFrame();
    if (rewind) session->RecordRewindFrame();
  }
  benchmark::DoNotOptimize(screen.FrameBuffer[NormalLcdTop * FrameStride + NormalLcdLeft]);
  if (!bench::RanAsWritten(m, program)) state.SkipWithError("the program left its loop");
  const double frames = static_cast<double>(state.iterations());
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["instructions"] = benchmark::Counter(
      frames * SlicesPerFrame * (SliceBudget / 4), benchmark::Counter::kIsRate);
}

void BM_FrameTiles(benchmark::State& state) { RunFrames(state, 0x2A); }   // tiles, 24 cells
void BM_FrameBitmap(benchmark::State& state) { RunFrames(state, 0x08); }  // bitmap
void BM_FrameTilesRewind(benchmark::State& state) { RunFrames(state, 0x2A, true); }

BENCHMARK(BM_FrameTiles)->Name("frame/tiles")->ArgName("zoom")->Arg(1)->Arg(2);
BENCHMARK(BM_FrameBitmap)->Name("frame/bitmap")->ArgName("zoom")->Arg(1)->Arg(2);
BENCHMARK(BM_FrameTilesRewind)->Name("frame/tiles/rewind")->ArgName("zoom")->Arg(2);

// The ring alone: one frame's snapshot into a full ten-second ring, and one step back
// (the snapshot read back, the dots unpacked); the machine is the display program's.
void BM_RewindRecord(benchmark::State& state) {
  const std::unique_ptr<Machine> machine = bench::MachineWith(DisplayProgram(0x2A));
  RewindRing ring(RewindFramesFor(DefaultRewindSeconds));
  for (int i = 0; i < ring.Capacity(); ++i) ring.Record(*machine);
  for (auto _ : state) ring.Record(*machine);
  benchmark::DoNotOptimize(ring.Count());
  state.counters["ring_MiB"] = static_cast<double>(ring.Bytes()) / (1 << 20);
}

void BM_RewindStep(benchmark::State& state) {
  const std::unique_ptr<Machine> machine = bench::MachineWith(DisplayProgram(0x2A));
  RewindRing ring(RewindFramesFor(DefaultRewindSeconds));
  static uint8_t dots[LcdWidth * LcdHeight], previous[LcdWidth * LcdHeight];
  for (auto _ : state) {
    state.PauseTiming();
    if (ring.Count() < 2)
      while (ring.Count() < ring.Capacity()) ring.Record(*machine);
    state.ResumeTiming();
    ring.StepBack(*machine, dots, previous);
  }
  benchmark::DoNotOptimize(dots[0]);
}

BENCHMARK(BM_RewindRecord)->Name("rewind/record");
BENCHMARK(BM_RewindStep)->Name("rewind/step");

}  // namespace
