// SPDX-License-Identifier: MIT
// The rumble shake: the random displacement and the end-of-frame step.
#include "shell/session/rumble.h"

#include <cstdlib>

namespace {
// Installed by the desktop program at start-up, read by the emulation thread.
std::atomic<WindowMoveOperation> CurrentMove{nullptr};

// One axis of the step: displace from rest, or return by what was applied.
int32_t StepAxis(int32_t& offset, bool active, int32_t strength) {
  if (active && offset == 0) {
    offset = RandomShakeOffset(strength);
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

int32_t RandomShakeOffset(int32_t strength) {
  int32_t r = std::rand() & 0x7FFF;  // 0..32767, the range the shake was made for
  switch (strength) {
    case 1: return r % 2 - 1;
    case 2: return r % 4 - 2;
    case 3: return r % 6 - 3;
    default: return 0;
  }
}

void RumbleFrameStep(WindowShake& shake, Machine& m) {
  const bool active = m.RumbleActive.load(std::memory_order_relaxed) != 0;
  const int32_t strength = shake.Strength.load(std::memory_order_relaxed);
  const int32_t dx = StepAxis(shake.OffsetX, active, strength);
  const int32_t dy = StepAxis(shake.OffsetY, active, strength);
  if (dx == 0 && dy == 0) return;
  if (WindowMoveOperation move = CurrentMove.load()) move(dx, dy);
}
