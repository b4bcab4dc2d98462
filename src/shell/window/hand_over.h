// SPDX-License-Identifier: MIT
// What the emulation thread hands the main window: the last presented frame and the sum of
// the shake's window moves. The first hand-over after the window last took them wakes the
// window once; later ones before it takes them only add to what waits. The window copies
// the frame once, on its own thread, and paints from its copy.
#pragma once

#include <cstdint>
#include <functional>

// Called on the handing thread when a hand-over finds the window not yet woken. The
// desktop program posts a queued call to the window's thread; it must not block.
using HandOverWake = void (*)();

// Installs the wake-up (nullptr: hand-overs only wait to be taken); returns the previous one.
HandOverWake SetHandOverWake(HandOverWake wake);

// The presentation: copies the rows of width x height pixels (stride pixels a row) that
// differ from the frame last handed over and wakes the window; a frame the same as that
// one (an idle pass's, a paused machine's) changes nothing and wakes no one. Another size
// than the last frame's is a new picture, all of it changed. Called with FrameBufferLock
// held, on either thread.
void HandOverFrame(const uint32_t* pixels, int width, int height, int stride);

// Forgets the frame last handed over, so that the next one comes whole: for a new window,
// which has no picture yet.
void ResetHandOvers();

// The shake's window move: adds (dx, dy) to the moves not yet made and wakes the window.
void HandOverMove(int dx, int dy);

// What the window took.
struct TakenMove {
  int dx = 0;
  int dy = 0;
};

// The window's side, on its own thread. First re-arms the wake-up, so that anything handed
// over from then on wakes the window again; then, when a frame came since the last take,
// calls copy with its pixels (FrameWidth a row) and the rows [firstRow, endRow) that
// changed since the last take (all of them after a change of size) under the hand-over's
// lock; and takes the summed moves. copy is not called when no new frame came.
TakenMove TakeHandOvers(
    const std::function<void(const uint32_t* pixels, int width, int height, int firstRow, int endRow)>& copy);
