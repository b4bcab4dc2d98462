// SPDX-License-Identifier: MIT
// The frame and the window moves on their way from the emulation thread to the window.
#include "shell/window/hand_over.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "display/frame_buffer.h"

namespace {

// The last frame handed over, HandedWidth x HandedHeight pixels FrameWidth a row. Written
// by HandOverFrame, read by TakeHandOvers, both under HandedLock.
std::mutex HandedLock;
uint32_t HandedPixels[FrameWidth * FrameHeight];
int HandedWidth = 0;
int HandedHeight = 0;

// Set by HandOverFrame, cleared by the take that copies the frame.
std::atomic<bool> FrameWaiting{false};

// Window moves not yet made, summed so that however many frames pass before the window's
// thread runs, one move catches up.
std::atomic<int> PendingMoveX{0};
std::atomic<int> PendingMoveY{0};

// Set by the hand-over that wakes the window, cleared by the window as it starts taking:
// between the two, further hand-overs wake no one.
std::atomic<bool> WindowWoken{false};
std::atomic<HandOverWake> Wake{nullptr};

// Every flag and sum here is in sequentially consistent order: a hand-over that finds the
// window still woken must be seen by the take that re-armed it, whichever came first.
void WakeWindow() {
  if (WindowWoken.exchange(true)) return;
  if (HandOverWake wake = Wake.load(std::memory_order_acquire)) wake();
}

}  // namespace

HandOverWake SetHandOverWake(HandOverWake wake) { return Wake.exchange(wake); }

void HandOverFrame(const uint32_t* pixels, int width, int height, int stride) {
  width = std::clamp(width, 0, FrameWidth);
  height = std::clamp(height, 0, FrameHeight);
  {
    std::lock_guard<std::mutex> lock(HandedLock);
    for (int y = 0; y < height; ++y)
      std::memcpy(HandedPixels + y * FrameWidth, pixels + static_cast<std::ptrdiff_t>(y) * stride,
                  sizeof(uint32_t) * static_cast<std::size_t>(width));
    HandedWidth = width;
    HandedHeight = height;
  }
  FrameWaiting.store(true);
  WakeWindow();
}

void HandOverMove(int dx, int dy) {
  PendingMoveX.fetch_add(dx);
  PendingMoveY.fetch_add(dy);
  WakeWindow();
}

TakenMove TakeHandOvers(const std::function<void(const uint32_t*, int, int)>& copy) {
  WindowWoken.store(false);
  if (FrameWaiting.exchange(false)) {
    std::lock_guard<std::mutex> lock(HandedLock);
    copy(HandedPixels, HandedWidth, HandedHeight);
  }
  TakenMove move;
  move.dx = PendingMoveX.exchange(0);
  move.dy = PendingMoveY.exchange(0);
  return move;
}
