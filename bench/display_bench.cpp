// The display's cost per frame: rendering and storing all 64 LCD lines in tile mode, at
// both zooms, with grey emulation on.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "bus/memory.h"

namespace {

// A busy tile screen: a scrolled 24-cell map of varied tiles over varied graphics.
void SetUpTileScreen() {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (uint32_t a = 0x1000; a < 0x2000; ++a) EmuMemory[a] = next();
  for (uint32_t a = 0x4000; a < 0x4800; ++a) EmuMemory[a] = next();
  EmuMemory[RegDisplayMode] = 0x2A;
  EmuMemory[RegDisplayEnable] = 0x01;
  EmuMemory[RegTileBaseLow] = 0x00;
  EmuMemory[RegTileBaseHigh] = 0x40;
  EmuMemory[RegScrollX] = 3;
  EmuMemory[RegScrollY] = 5;
  LcdContrast = 31;
  GreyEmulation = 1;
}

void BM_RenderAndStoreFrame(benchmark::State& state) {
  SetUpTileScreen();
  if (!CreateFrameBuffer(FrameWidth, FrameHeight)) {
    state.SkipWithError("no frame buffer");
    return;
  }
  ZoomDivisor = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int line = 0; line < LcdHeight; ++line) {
      RenderLcdLine(LcdPixels, line);
      StoreLcdLine(line);
    }
    benchmark::DoNotOptimize(FrameBuffer[BigLcdTop * FrameStride + BigLcdLeft]);
    // Flip the scroll so that every frame renders other dots and grey stays at work.
    EmuMemory[RegScrollX] ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * LcdWidth * LcdHeight);
  FreeFrameBuffer();
  ZoomDivisor = 2;
}
BENCHMARK(BM_RenderAndStoreFrame)->ArgName("zoom")->Arg(1)->Arg(2);

}  // namespace
