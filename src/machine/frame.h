// SPDX-License-Identifier: MIT
// The emulated frame: 128 slices of the CPU, each with its share of the display status,
// its LCD line (slices 0..63) and the timers, then the end-of-frame step and the
// presentation. Everything here works on the machine and the screen it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "bus/machine.h"
#include "display/frame_buffer.h"

constexpr int SlicesPerFrame = 128;
constexpr int LinesPerFrame = 64;
constexpr int32_t SliceBudget = 128;

// The display status register's bit that reads set during the second half of a frame.
constexpr uint8_t DisplayStatusLateHalf = 0x10;

// The steps of a frame that reach outside the machine's own counters. The defaults are
// the machine's and the display's; each may be replaced, and EndOfFrame (nothing by
// default) is a step of the runner's own after every frame that ran a cartridge.
struct FrameSteps {
  void (*RunSlice)(Machine& m);                         // one CPU slice (RunCpu)
  void (*RenderLine)(Machine& m, int line);             // RenderLcdLine into LcdPixels
  void (*StoreLine)(Machine& m, Screen& screen, int line);  // StoreLcdLine
  void (*EndOfFrame)(Machine& m);                       // after the frame; nothing by default
  void (*Present)(Screen& screen);                      // PresentFrame
  void (*BlankLcd)(Screen& screen);                     // BlankLcdArea
};
FrameSteps DefaultFrameSteps();

// What a frame runs on: the machine, the screen its lines go into, the steps, the lock
// held around each slice (none: nullptr) and the count of slices run that the speed is
// read from (none: nullptr).
struct FrameContext {
  Machine* machine = nullptr;
  Screen* screen = nullptr;
  FrameSteps steps = DefaultFrameSteps();
  std::mutex* sliceLock = nullptr;
  std::atomic<uint32_t>* slicesRun = nullptr;
};

// A full slice's budget for the CPU: SliceBudget as both its reload and its counter.
// Every slice starts with it, and so does the machine at power-on.
void GiveSliceBudget(Machine& m);

// The steps of slice 0..127 around its CPU run, as RunFrame takes them with the slice lock
// held: before, the display status bit of the frame's half and the budget; after, the
// speed count, the slice's LCD line (slices 0..63) and the timers. A debugger that runs
// the slice's instructions one at a time between the two ends in RunFrame's state.
void BeginSlice(Machine& m, int slice);
void EndSlice(const FrameContext& frame, int slice);

// One frame: 128 slices with their lines and timers, the end-of-frame step and the
// presentation (left out when present is false). The slice lock is held around each slice
// with its line, never across the end-of-frame step or the presentation.
void RunFrame(const FrameContext& frame, bool present = true);
