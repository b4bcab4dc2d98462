// SPDX-License-Identifier: MIT
// The rumble shake: its shared state and the end-of-frame step.
#include "shell/session/rumble.h"

#include <cstdlib>

std::atomic<int32_t> RumbleStrength{1};
int32_t ShakeOffsetX = 0;
int32_t ShakeOffsetY = 0;

namespace {
// Installed by the desktop program at start-up, read by the emulation thread.
std::atomic<WindowMoveOperation> CurrentMove{nullptr};

// One axis of the step: displace from rest, or return by what was applied.
int32_t StepAxis(int32_t& offset, bool active) {
  if (active && offset == 0) {
    offset = RandomShakeOffset();
    return offset;
  }
  int32_t back = -offset;
  offset = 0;
  return back;
}
}  // namespace

WindowMoveOperation SetWindowMoveOperation(WindowMoveOperation operation) {
  return CurrentMove.exchange(operation);
}

int32_t RandomShakeOffset() {
  int32_t r = std::rand() & 0x7FFF;  // 0..32767, the range the shake was made for
  switch (RumbleStrength.load(std::memory_order_relaxed)) {
    case 1: return r % 2 - 1;
    case 2: return r % 4 - 2;
    case 3: return r % 6 - 3;
    default: return 0;
  }
}

void RumbleFrameStep(Machine& m) {
  const bool active = m.RumbleActive.load(std::memory_order_relaxed) != 0;
  const int32_t dx = StepAxis(ShakeOffsetX, active);
  const int32_t dy = StepAxis(ShakeOffsetY, active);
  if (dx == 0 && dy == 0) return;
  if (WindowMoveOperation move = CurrentMove.load()) move(dx, dy);
}
