// SPDX-License-Identifier: MIT
// The display's cost per frame: rendering and storing all 64 LCD lines in tile mode, at
// both zooms, with grey emulation on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "bus/memory.h"

namespace {

// A busy tile screen: a scrolled 24-cell map of varied tiles over varied graphics.
void SetUpTileScreen(Machine& m, Screen& screen) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (uint32_t a = 0x1000; a < 0x2000; ++a) m.EmuMemory[a] = next();
  for (uint32_t a = 0x4000; a < 0x4800; ++a) m.EmuMemory[a] = next();
  m.EmuMemory[RegDisplayMode] = 0x2A;
  m.EmuMemory[RegDisplayEnable] = 0x01;
  m.EmuMemory[RegTileBaseLow] = 0x00;
  m.EmuMemory[RegTileBaseHigh] = 0x40;
  m.EmuMemory[RegScrollX] = 3;
  m.EmuMemory[RegScrollY] = 5;
  m.LcdContrast = 31;
  screen.GreyEmulation = 1;
}

void BM_RenderAndStoreFrame(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  auto screen = std::make_unique<Screen>();
  SetUpTileScreen(m, *screen);
  if (!CreateFrameBuffer(*screen, FrameWidth, FrameHeight)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  screen->ZoomDivisor = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int line = 0; line < LcdHeight; ++line) {
      RenderLcdLine(m, m.LcdPixels, line);
      StoreLcdLine(m, *screen, line);
    }
    benchmark::DoNotOptimize(screen->FrameBuffer[BigLcdTop * FrameStride + BigLcdLeft]);
    // Flip the scroll so that every frame renders other dots and grey stays at work.
    m.EmuMemory[RegScrollX] ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * LcdWidth * LcdHeight);
}
BENCHMARK(BM_RenderAndStoreFrame)->ArgName("zoom")->Arg(1)->Arg(2);

}  // namespace
