// The frame buffer: the skin composed at the current zoom, the shaded LCD lines and the
// blank LCD area written into its screen, and the presentation of its visible part.
#include "display/frame_buffer.h"

#include <new>

#include "display/shading.h"
#include "display/skin.h"

uint32_t* FrameBuffer = nullptr;
std::mutex FrameBufferLock;
std::atomic<int> ZoomDivisor{2};

namespace {

// The presentation installed by the desktop program or a test. Written by
// SetPresentOperation (start-up, tests); read by PresentFrame on either thread.
std::atomic<PresentOperation> Presentation{nullptr};

// Every divisor other than 1 places the LCD as the Normal size does.
inline int NormalisedZoom(int zoom) { return zoom == 1 ? 1 : 2; }

// One line of colours into the LCD rectangle at zoom (1 or 2); FrameBufferLock held.
void PutLcdLine(int zoom, int line, const uint32_t* colours) {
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

}  // namespace

PresentOperation SetPresentOperation(PresentOperation operation) {
  return Presentation.exchange(operation);
}

bool CreateFrameBuffer(int width, int height) {
  // The placement of the LCD and the presentation rely on this one layout.
  if (width != FrameWidth || height != FrameHeight) return false;
  uint32_t* pixels = new (std::nothrow) uint32_t[FrameWidth * FrameHeight]();
  if (pixels == nullptr) return false;
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  delete[] FrameBuffer;
  FrameBuffer = pixels;
  return true;
}

void FreeFrameBuffer() {
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  delete[] FrameBuffer;
  FrameBuffer = nullptr;
}

void ComposeSkin(int zoom) {
  const int z = NormalisedZoom(zoom);
  const uint32_t* skin = SkinPicture();
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  if (FrameBuffer == nullptr) return;
  const int rows = FrameHeight / z;
  const int columns = FrameWidth / z;
  for (int r = 0; r < rows; ++r) {
    const uint32_t* source = skin + r * z * SkinWidth;
    uint32_t* target = FrameBuffer + r * FrameStride;
    for (int c = 0; c < columns; ++c) target[c] = source[c * z];
  }
}

void StoreLcdLine(int line) {
  if (line < 0 || line >= LcdHeight) return;
  // Shaded outside the lock: the shading keeps its own history whether or not there is
  // a buffer to draw into.
  // ShadePixel for each dot, its level's colour taken from the line's three: the contrast
  // does not change within a line.
  const int contrast = LcdContrast;
  const uint32_t levels[3] = {LevelColour(contrast, 0), LevelColour(contrast, 1), LevelColour(contrast, 2)};
  uint32_t colours[LcdWidth];
  for (int x = 0; x < LcdWidth; ++x)
    colours[x] = levels[ShadeLevel(LcdPixels, x, line, GreyEmulation.load(std::memory_order_relaxed) != 0)];
  const int zoom = ZoomDivisor.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  if (FrameBuffer == nullptr) return;
  PutLcdLine(NormalisedZoom(zoom), line, colours);
}

bool ReadLcdPicture(uint32_t* colours, int zoom) {
  std::lock_guard<std::mutex> lock(FrameBufferLock);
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

void DrawLcdPicture(const uint32_t* colours) {
  const int zoom = NormalisedZoom(ZoomDivisor.load(std::memory_order_relaxed));
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  if (FrameBuffer == nullptr) return;
  for (int y = 0; y < LcdHeight; ++y) PutLcdLine(zoom, y, colours + y * LcdWidth);
}

void BlankLcdArea() {
  const int zoom = NormalisedZoom(ZoomDivisor.load(std::memory_order_relaxed));
  const int left = zoom == 1 ? BigLcdLeft : NormalLcdLeft;
  const int top = zoom == 1 ? BigLcdTop : NormalLcdTop;
  const int width = LcdWidth * 2 / zoom;
  const int height = LcdHeight * 2 / zoom;
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  if (FrameBuffer == nullptr) return;
  for (int y = top; y < top + height; ++y) {
    uint32_t* row = FrameBuffer + y * FrameStride;
    for (int x = left; x < left + width; ++x) row[x] = LcdLightColour;
  }
}

std::vector<uint8_t> PresentedPicture(int zoom, int& width, int& height) {
  const int z = NormalisedZoom(zoom);
  width = FrameWidth / z;
  height = FrameHeight / z;
  std::vector<uint8_t> rgb;
  std::lock_guard<std::mutex> lock(FrameBufferLock);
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

void PresentFrame() {
  const int zoom = NormalisedZoom(ZoomDivisor.load(std::memory_order_relaxed));
  // The lock both serialises presentations from the two threads and keeps the writers
  // out while the operation copies.
  std::lock_guard<std::mutex> lock(FrameBufferLock);
  const PresentOperation operation = Presentation.load();
  if (FrameBuffer == nullptr || operation == nullptr) return;
  operation(FrameBuffer, FrameWidth / zoom, FrameHeight / zoom, FrameStride);
}
