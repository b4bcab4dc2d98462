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

// The last frame handed over, HandedWidth x HandedHeight pixels FrameWidth a row, and the
// rows [ChangedTop, ChangedEnd) that changed since the last take. Written by HandOverFrame,
// read by TakeHandOvers, all under HandedLock.
std::mutex HandedLock;
uint32_t HandedPixels[FrameWidth * FrameHeight];
int HandedWidth = 0;
int HandedHeight = 0;
int ChangedTop = 0;
int ChangedEnd = 0;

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
  const std::size_t rowBytes = sizeof(uint32_t) * static_cast<std::size_t>(width);
  {
    std::lock_guard<std::mutex> lock(HandedLock);
    // Another size is a new picture: every row counts as changed.
    const bool resized = width != HandedWidth || height != HandedHeight;
    int top = resized ? 0 : height;
    int end = resized ? height : 0;
    for (int y = 0; y < height; ++y) {
      uint32_t* to = HandedPixels + y * FrameWidth;
      const uint32_t* from = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      if (!resized && std::memcmp(to, from, rowBytes) == 0) continue;
      std::memcpy(to, from, rowBytes);
      top = std::min(top, y);
      end = y + 1;
    }
    HandedWidth = width;
    HandedHeight = height;
    // A frame like the one already handed over is no news.
    if (top >= end && !resized) return;
    if (ChangedTop >= ChangedEnd || resized) {
      ChangedTop = top;
      ChangedEnd = end;
    } else {
      ChangedTop = std::min(ChangedTop, top);
      ChangedEnd = std::max(ChangedEnd, end);
    }
  }
  FrameWaiting.store(true);
  WakeWindow();
}

void ResetHandOvers() {
  std::lock_guard<std::mutex> lock(HandedLock);
  HandedWidth = 0;
  HandedHeight = 0;
  ChangedTop = ChangedEnd = 0;
}

void HandOverMove(int dx, int dy) {
  PendingMoveX.fetch_add(dx);
  PendingMoveY.fetch_add(dy);
  WakeWindow();
}

TakenMove TakeHandOvers(const std::function<void(const uint32_t*, int, int, int, int)>& copy) {
  WindowWoken.store(false);
  if (FrameWaiting.exchange(false)) {
    std::lock_guard<std::mutex> lock(HandedLock);
    copy(HandedPixels, HandedWidth, HandedHeight, ChangedTop, ChangedEnd);
    ChangedTop = ChangedEnd = 0;
  }
  TakenMove move;
  move.dx = PendingMoveX.exchange(0);
  move.dy = PendingMoveY.exchange(0);
  return move;
}
