// The frame buffer: the skin with the LCD drawn into its screen, and its presentation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int FrameWidth = 500;
constexpr int FrameHeight = 600;

// 500 x 600 pixels of 0x00RRGGBB, rows top-down, 500 a row whatever the zoom; nullptr
// until CreateFrameBuffer. Written by the emulation thread (LCD lines, blank area) and
// the user-interface thread (skin), under FrameBufferLock.
extern uint32_t* FrameBuffer;

// Guards FrameBuffer's pixels: writers and the presentation copy take it.
extern std::mutex FrameBufferLock;

// 2 for the Normal size (250 x 300), 1 for the Big size (500 x 600). Written by the
// settings reader and the zoom commands (user-interface thread); read per line.
extern std::atomic<int> ZoomDivisor;

// Hands the visible part of the frame over: width x height pixels, stride pixels a row.
// Called with FrameBufferLock held; the operation copies what it needs and returns.
using PresentOperation = void (*)(const uint32_t* pixels, int width, int height, int stride);

// Installs the presentation (nullptr: presenting does nothing); returns the previous one.
PresentOperation SetPresentOperation(PresentOperation operation);

// Creates the buffer (500 x 600); false if it could not be had.
bool CreateFrameBuffer(int width, int height);
void FreeFrameBuffer();

// Copies the skin into the buffer for zoom divisor z (every z-th pixel of every z-th row).
void ComposeSkin(int zoom);

// Shades line 0..63 of LcdPixels and writes it at the current zoom.
void StoreLcdLine(int line);

// Fills the LCD rectangle of the current zoom with LcdLightColour.
void BlankLcdArea();

// Hands the visible (500 / ZoomDivisor) x (600 / ZoomDivisor) part to the presentation.
void PresentFrame();
