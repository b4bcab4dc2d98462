// SPDX-License-Identifier: MIT
// The rumble shake of the main window: its strength, its switch, and the end-of-frame
// step that displaces the window one frame and puts it back the next.
#pragma once

#include <atomic>
#include <cstdint>

#include "bus/machine.h"

// The shake of one window: how strong it is and where it has put the window. The desktop
// program keeps one beside its session (DesktopShake()); nothing else shares it.
struct WindowShake {
  // 0 none, 1 weak, 2 medium, 3 strong. Written by the settings reader and the menu
  // (user-interface thread); read by the end-of-frame step (emulation thread).
  std::atomic<int32_t> Strength{1};

  // Displacement now applied to the window, 0 at rest. Written and read by the
  // end-of-frame step only (emulation thread).
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
};

// Moves the main window by (dx, dy) pixels from wherever it stands. Called from the
// emulation thread: the operation hands the move over and returns without waiting.
using WindowMoveOperation = void (*)(int dx, int dy);

// Installs the move operation (nullptr: moves do nothing); returns the previous one.
WindowMoveOperation SetWindowMoveOperation(WindowMoveOperation operation);

// A displacement for strength from the standard library's rand: -1..0, -2..1, -3..2 for
// strengths 1, 2, 3; 0 for none or any other value.
int32_t RandomShakeOffset(int32_t strength);

// The end-of-frame step of shake over the machine's motor: run once after every frame
// that runs a cartridge.
void RumbleFrameStep(WindowShake& shake, Machine& m);
