// SPDX-License-Identifier: MIT
// The frame buffer: the skin with the LCD drawn into its screen, and its presentation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "bus/machine.h"

constexpr int FrameWidth = 500;
constexpr int FrameHeight = 600;
constexpr int FrameStride = 500;  // pixels a row, whatever the zoom

// The LCD rectangle: at the Big size each dot is a 2 x 2 block from (152, 156), at the
// Normal size one pixel from (76, 78).
constexpr int BigLcdLeft = 152;
constexpr int BigLcdTop = 156;
constexpr int NormalLcdLeft = 76;
constexpr int NormalLcdTop = 78;

// Hands the visible part of the frame over: width x height pixels, stride pixels a row.
// Called with FrameBufferLock held; the operation copies what it needs and returns.
using PresentOperation = void (*)(const uint32_t* pixels, int width, int height, int stride);

// The line writer's colours for one contrast, four dots at a time (frame_buffer.cpp).
template <int Width>
struct LineTable {
  int32_t contrast = 0;
  bool filled = false;
  uint32_t colours[256][4 * Width] = {};
};

// What one machine shows: the frame buffer with the skin and the LCD drawn into its
// screen, the zoom and grey emulation it is drawn with, and the presentation that hands it
// on. One is kept beside each machine that is shown.
struct Screen {
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() { delete[] FrameBuffer; }

  // 500 x 600 pixels of 0x00RRGGBB, rows top-down, 500 a row whatever the zoom; nullptr
  // until CreateFrameBuffer. Written by the emulation thread (LCD lines, blank area) and
  // the user-interface thread (skin), under FrameBufferLock.
  uint32_t* FrameBuffer = nullptr;

  // Guards FrameBuffer's pixels: writers and the presentation copy take it.
  std::mutex FrameBufferLock;

  // 2 for the Normal size (250 x 300), 1 for the Big size (500 x 600). Written from the
  // user-interface thread; read per line.
  std::atomic<int> ZoomDivisor{2};

  // Whether grey emulation blends each frame's dots with the last frame's (the "Grey
  // Emulation" option). Written from the user-interface thread; read once a line by the
  // emulation thread.
  std::atomic<uint8_t> GreyEmulation{1};

  // The presentation installed with SetPresentOperation (nullptr: presenting does nothing).
  std::atomic<PresentOperation> Presentation{nullptr};

  // The line writer's tables, the emulation thread's own.
  LineTable<1> NormalLineTable;
  LineTable<2> BigLineTable;
};

// Installs the presentation of screen (nullptr: presenting does nothing); returns the
// previous one.
PresentOperation SetPresentOperation(Screen& screen, PresentOperation operation);

// Creates the buffer, cleared to black; false if it could not be had (or if the size is
// not 500 x 600). Without a buffer the machine runs without a picture: every writer below
// and PresentFrame then do nothing.
bool CreateFrameBuffer(Screen& screen, int width, int height);
void FreeFrameBuffer(Screen& screen);

// Copies the skin into the buffer for zoom divisor z (every z-th pixel of every z-th row)
// into its top-left (500 / z) x (600 / z) pixels, leaving the rest as it was. Any divisor
// other than 1 composes as 2.
void ComposeSkin(Screen& screen, int zoom);

// Shades line 0..63 of the machine's LcdPixels against its PreviousLcdPixels (which it
// records) at its contrast, and writes it at the screen's zoom; other lines are ignored.
void StoreLcdLine(Machine& m, Screen& screen, int line);

// Fills the LCD rectangle of the current zoom with LcdLightColour.
void BlankLcdArea(Screen& screen);

// The LCD's picture as the frame buffer shows it at zoom divisor zoom, 96 x 64 colours
// row-major (the top-left pixel of each dot at the Big size); false, with colours left
// as they were, without a buffer. DrawLcdPicture writes such a picture into the LCD
// rectangle at the current zoom (nothing without a buffer). Both take FrameBufferLock.
bool ReadLcdPicture(Screen& screen, uint32_t* colours, int zoom);
void DrawLcdPicture(Screen& screen, const uint32_t* colours);

// The part of the frame buffer that zoom divisor zoom presents ((500 / zoom) x
// (600 / zoom) pixels), RR GG BB each, row-major; its size in width and height. Takes
// FrameBufferLock; empty without a buffer.
std::vector<uint8_t> PresentedPicture(Screen& screen, int zoom, int& width, int& height);

// Hands the visible (500 / ZoomDivisor) x (600 / ZoomDivisor) part to the presentation.
void PresentFrame(Screen& screen);
