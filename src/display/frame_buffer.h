// The frame buffer: the skin with the LCD drawn into its screen, and its presentation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr int FrameWidth = 500;
constexpr int FrameHeight = 600;
constexpr int FrameStride = 500;  // pixels a row, whatever the zoom

// The LCD rectangle: at the Big size each dot is a 2 x 2 block from (152, 156), at the
// Normal size one pixel from (76, 78).
constexpr int BigLcdLeft = 152;
constexpr int BigLcdTop = 156;
constexpr int NormalLcdLeft = 76;
constexpr int NormalLcdTop = 78;

// 500 x 600 pixels of 0x00RRGGBB, rows top-down, 500 a row whatever the zoom; nullptr
// until CreateFrameBuffer. Written by the emulation thread (LCD lines, blank area) and
// the user-interface thread (skin), under FrameBufferLock.
extern uint32_t* FrameBuffer;

// Guards FrameBuffer's pixels: writers and the presentation copy take it.
extern std::mutex FrameBufferLock;

// 2 for the Normal size (250 x 300), 1 for the Big size (500 x 600). Written by the
// settings reader and the zoom commands (user-interface thread); read per line.
extern std::atomic<int> ZoomDivisor;

// The LCD's picture as the frame buffer shows it at zoom divisor zoom, 96 x 64 colours
// row-major (the top-left pixel of each dot at the Big size); false, with colours left
// as they were, without a buffer. DrawLcdPicture writes such a picture into the LCD
// rectangle at the current zoom (nothing without a buffer). Both take FrameBufferLock.
bool ReadLcdPicture(uint32_t* colours, int zoom);
void DrawLcdPicture(const uint32_t* colours);

// The part of the frame buffer that zoom divisor zoom presents ((500 / zoom) x
// (600 / zoom) pixels), RR GG BB each, row-major; its size in width and height. Takes
// FrameBufferLock; empty without a buffer.
std::vector<uint8_t> PresentedPicture(int zoom, int& width, int& height);

// Hands the visible part of the frame over: width x height pixels, stride pixels a row.
// Called with FrameBufferLock held; the operation copies what it needs and returns.
using PresentOperation = void (*)(const uint32_t* pixels, int width, int height, int stride);

// Installs the presentation (nullptr: presenting does nothing); returns the previous one.
PresentOperation SetPresentOperation(PresentOperation operation);

// Creates the buffer, cleared to black; false if it could not be had (or if the size is
// not 500 x 600). Without a buffer the program runs without a picture: every writer below
// and PresentFrame then do nothing.
bool CreateFrameBuffer(int width, int height);
void FreeFrameBuffer();

// Copies the skin into the buffer for zoom divisor z (every z-th pixel of every z-th row)
// into its top-left (500 / z) x (600 / z) pixels, leaving the rest as it was. Any divisor
// other than 1 composes as 2.
void ComposeSkin(int zoom);

// Shades line 0..63 of LcdPixels and writes it at the current zoom; other lines are
// ignored.
void StoreLcdLine(int line);

// Fills the LCD rectangle of the current zoom with LcdLightColour.
void BlankLcdArea();

// The LCD's picture as the frame buffer shows it at zoom divisor zoom, 96 x 64 colours
// row-major (the top-left pixel of each dot at the Big size); false, with colours left
// as they were, without a buffer. DrawLcdPicture writes such a picture into the LCD
// rectangle at the current zoom (nothing without a buffer). Both take FrameBufferLock.
bool ReadLcdPicture(uint32_t* colours, int zoom);
void DrawLcdPicture(const uint32_t* colours);

// The part of the frame buffer that zoom divisor zoom presents ((500 / zoom) x
// (600 / zoom) pixels), RR GG BB each, row-major; its size in width and height. Takes
// FrameBufferLock; empty without a buffer.
std::vector<uint8_t> PresentedPicture(int zoom, int& width, int& height);

// Hands the visible (500 / ZoomDivisor) x (600 / ZoomDivisor) part to the presentation.
void PresentFrame();
