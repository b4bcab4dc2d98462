// SPDX-License-Identifier: MIT
// The frame buffer: the skin composed at the current zoom, the shaded LCD lines and the
// blank LCD area written into its screen, and the presentation of its visible part.
#include "display/frame_buffer.h"

#include <cstring>
#include <new>

#include "display/shading.h"
#include "display/skin.h"

namespace {

// Every divisor other than 1 places the LCD as the Normal size does.
inline int NormalisedZoom(int zoom) { return zoom == 1 ? 1 : 2; }

// One line of colours into the LCD rectangle at zoom (1 or 2); FrameBufferLock held.
void PutLcdLine(uint32_t* FrameBuffer, int zoom, int line, const uint32_t* colours) {
  if (zoom == 1) {
    uint32_t* top = FrameBuffer + (BigLcdTop + 2 * line) * FrameStride + BigLcdLeft;
    uint32_t* bottom = top + FrameStride;
    for (int x = 0; x < LcdWidth; ++x) {
      top[2 * x] = top[2 * x + 1] = colours[x];
      bottom[2 * x] = bottom[2 * x + 1] = colours[x];
    }
  } else {
    uint32_t* target = FrameBuffer + (NormalLcdTop + line) * FrameStride + NormalLcdLeft;
    for (int x = 0; x < LcdWidth; ++x) target[x] = colours[x];
  }
}


// ---- The line writer's table ----
//
// A line is shaded eight dots at a time: each dot's value and its value from the last
// shading become a bit each, and every four dots' eight bits index a table of the four
// dots' colours, each dot as many times over as the zoom makes it wide. The colours are
// ShadePixel's (LevelColour of cur + prev), so the table holds for one contrast and is
// filled again when the line's contrast is another. Without grey emulation the index
// takes the current bits in place of the previous ones, and only the entries with both
// halves equal (levels 0 and 2) are read.

// The bits of eight dots, bit i for dot i (1: any value but 0), and the eight dots as
// bytes of 0 or 1, bytes in dot order from the lowest.
struct EightDots {
  uint32_t bits;
  uint64_t bytes;
};

inline EightDots ReadEightDots(const uint8_t* dots) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= uint64_t{dots[i]} << (8 * i);
  // Each byte's bits folded into its lowest: a shift brings in bits of the byte above
  // only above the bits that the next fold reads.
  word |= word >> 4;
  word |= word >> 2;
  word |= word >> 1;
  word &= 0x0101010101010101u;
  // Byte i's bit lands at bit 56 + i, and no two partial products share a bit.
  return {static_cast<uint32_t>((word * 0x0102040810204080u) >> 56), word};
}

inline void WriteEightDots(uint8_t* dots, uint64_t bytes) {
  for (int i = 0; i < 8; ++i) dots[i] = static_cast<uint8_t>(bytes >> (8 * i));
}

// Entry (prev << 4 | cur) of four dots: dot i's cur in bit i, its prev in bit 4 + i.
template <int Width>
const LineTable<Width>& TableFor(LineTable<Width>& table, int32_t contrast) {
  if (!table.filled || table.contrast != contrast) {
    const uint32_t levels[3] = {LevelColour(contrast, 0), LevelColour(contrast, 1), LevelColour(contrast, 2)};
    for (int index = 0; index < 256; ++index) {
      for (int dot = 0; dot < 4; ++dot) {
        const int level = ((index >> dot) & 1) + ((index >> (4 + dot)) & 1);
        for (int copy = 0; copy < Width; ++copy) table.colours[index][dot * Width + copy] = levels[level];
      }
    }
    table.contrast = contrast;
    table.filled = true;
  }
  return table;
}

// Shades one line of dots against their history into Width * LcdWidth pixels and
// records the dots as the history.
template <int Width>
void ShadeLineThroughTable(LineTable<Width>& tables, const uint8_t* current, uint8_t* previous, bool grey,
                           int32_t contrast, uint32_t* out) {
  static_assert(LcdWidth % 8 == 0);
  const LineTable<Width>& table = TableFor<Width>(tables, contrast);
  for (int x = 0; x < LcdWidth; x += 8) {
    const EightDots now = ReadEightDots(current + x);
    const uint32_t before = grey ? ReadEightDots(previous + x).bits : now.bits;
    WriteEightDots(previous + x, now.bytes);
    const uint32_t low = (now.bits & 0x0F) | (before & 0x0F) << 4;
    const uint32_t high = now.bits >> 4 | (before & 0xF0);
    std::memcpy(out + x * Width, table.colours[low], sizeof table.colours[low]);
    std::memcpy(out + (x + 4) * Width, table.colours[high], sizeof table.colours[high]);
  }
}

}  // namespace

PresentOperation SetPresentOperation(Screen& screen, PresentOperation operation) {
  return screen.Presentation.exchange(operation);
}

bool CreateFrameBuffer(Screen& screen, int width, int height) {
  // The placement of the LCD and the presentation rely on this one layout.
  if (width != FrameWidth || height != FrameHeight) return false;
  uint32_t* pixels = new (std::nothrow) uint32_t[FrameWidth * FrameHeight]();
  if (pixels == nullptr) return false;
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  delete[] screen.FrameBuffer;
  screen.FrameBuffer = pixels;
  return true;
}

void FreeFrameBuffer(Screen& screen) {
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  delete[] screen.FrameBuffer;
  screen.FrameBuffer = nullptr;
}

void ComposeSkin(Screen& screen, int zoom) {
  const int z = NormalisedZoom(zoom);
  const uint32_t* skin = SkinPicture();
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  uint32_t* const FrameBuffer = screen.FrameBuffer;
  if (FrameBuffer == nullptr) return;
  const int rows = FrameHeight / z;
  const int columns = FrameWidth / z;
  for (int r = 0; r < rows; ++r) {
    const uint32_t* source = skin + r * z * SkinWidth;
    uint32_t* target = FrameBuffer + r * FrameStride;
    for (int c = 0; c < columns; ++c) target[c] = source[c * z];
  }
}

void StoreLcdLine(Machine& m, Screen& screen, int line) {
  if (line < 0 || line >= LcdHeight) return;
  const bool grey = screen.GreyEmulation.load(std::memory_order_relaxed) != 0;
  const int zoom = NormalisedZoom(screen.ZoomDivisor.load(std::memory_order_relaxed));
  const uint8_t* current = m.LcdPixels + line * LcdWidth;
  uint8_t* previous = m.PreviousLcdPixels + line * LcdWidth;
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  uint32_t* const FrameBuffer = screen.FrameBuffer;
  // Without a buffer the line is shaded all the same, into a scratch row: the shading
  // keeps its own history whether or not there is a buffer to draw into.
  uint32_t scratch[2 * LcdWidth];
  if (zoom == 1) {
    uint32_t* top = FrameBuffer != nullptr ? FrameBuffer + (BigLcdTop + 2 * line) * FrameStride + BigLcdLeft : scratch;
    ShadeLineThroughTable<2>(screen.BigLineTable, current, previous, grey, m.LcdContrast, top);
    if (FrameBuffer != nullptr) std::memcpy(top + FrameStride, top, 2 * LcdWidth * sizeof *top);
  } else {
    uint32_t* row = FrameBuffer != nullptr ? FrameBuffer + (NormalLcdTop + line) * FrameStride + NormalLcdLeft : scratch;
    ShadeLineThroughTable<1>(screen.NormalLineTable, current, previous, grey, m.LcdContrast, row);
  }
}

bool ReadLcdPicture(Screen& screen, uint32_t* colours, int zoom) {
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  const uint32_t* const FrameBuffer = screen.FrameBuffer;
  if (FrameBuffer == nullptr) return false;
  for (int y = 0; y < LcdHeight; ++y) {
    for (int x = 0; x < LcdWidth; ++x) {
      colours[y * LcdWidth + x] = NormalisedZoom(zoom) == 1
                                      ? FrameBuffer[(BigLcdTop + 2 * y) * FrameStride + BigLcdLeft + 2 * x]
                                      : FrameBuffer[(NormalLcdTop + y) * FrameStride + NormalLcdLeft + x];
    }
  }
  return true;
}

void DrawLcdPicture(Screen& screen, const uint32_t* colours) {
  const int zoom = NormalisedZoom(screen.ZoomDivisor.load(std::memory_order_relaxed));
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  if (screen.FrameBuffer == nullptr) return;
  for (int y = 0; y < LcdHeight; ++y) PutLcdLine(screen.FrameBuffer, zoom, y, colours + y * LcdWidth);
}

void BlankLcdArea(Screen& screen) {
  const int zoom = NormalisedZoom(screen.ZoomDivisor.load(std::memory_order_relaxed));
  const int left = zoom == 1 ? BigLcdLeft : NormalLcdLeft;
  const int top = zoom == 1 ? BigLcdTop : NormalLcdTop;
  const int width = LcdWidth * 2 / zoom;
  const int height = LcdHeight * 2 / zoom;
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  uint32_t* const FrameBuffer = screen.FrameBuffer;
  if (FrameBuffer == nullptr) return;
  for (int y = top; y < top + height; ++y) {
    uint32_t* row = FrameBuffer + y * FrameStride;
    for (int x = left; x < left + width; ++x) row[x] = LcdLightColour;
  }
}

std::vector<uint8_t> PresentedPicture(Screen& screen, int zoom, int& width, int& height) {
  const int z = NormalisedZoom(zoom);
  width = FrameWidth / z;
  height = FrameHeight / z;
  std::vector<uint8_t> rgb;
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  const uint32_t* const FrameBuffer = screen.FrameBuffer;
  if (FrameBuffer == nullptr) return rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = FrameBuffer[y * FrameStride + x];
      rgb.push_back(static_cast<uint8_t>(c >> 16));
      rgb.push_back(static_cast<uint8_t>(c >> 8));
      rgb.push_back(static_cast<uint8_t>(c));
    }
  }
  return rgb;
}

void PresentFrame(Screen& screen) {
  const int zoom = NormalisedZoom(screen.ZoomDivisor.load(std::memory_order_relaxed));
  // The lock both serialises presentations from the two threads and keeps the writers
  // out while the operation copies.
  std::lock_guard<std::mutex> lock(screen.FrameBufferLock);
  const PresentOperation operation = screen.Presentation.load();
  if (screen.FrameBuffer == nullptr || operation == nullptr) return;
  operation(screen.FrameBuffer, FrameWidth / zoom, FrameHeight / zoom, FrameStride);
}
