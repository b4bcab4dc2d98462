// SPDX-License-Identifier: MIT
// The frame loop allocates nothing: every operator new of this program is counted, and
// 600 frames of the demo cartridge, with the display on and keys going down and up,
// must leave the count where it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "display/shading.h"
#include "machine/cartridge.h"
#include "bus/keys.h"
#include "session/play_session.h"

namespace {

// Allocations made through any operator new; every thread adds, the test reads.
std::atomic<long> AllocationCount{0};

void* CountedAllocation(std::size_t size) {
  AllocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(FrameAllocation, TheCounterSeesAnAllocation) {
  const long before = AllocationCount.load();
  int* volatile p = new int(7);
  EXPECT_EQ(AllocationCount.load(), before + 1);
  delete p;
}

TEST(FrameAllocation, SixHundredFramesOfTheDemoAllocateNothing) {
  auto session = std::make_unique<PlaySession>();
  Machine& m = session->machine();
  Screen& screen = session->screen();
  ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
  ASSERT_TRUE(session->LoadCartridge(ZANTIVAR_CARTRIDGES "/demo.min"));
  ComposeSkin(screen, screen.ZoomDivisor.load());
  screen.GreyEmulation.store(1);

  const long before = AllocationCount.load();
  for (int frame = 0; frame < 600; ++frame) {
    // A and Left held for a while, and a zoom change half way, so that more of the
    // cartridge and of the frame buffer's paths run.
    m.KeyState[KeyA].store(frame >= 100 && frame < 140 ? 1 : 0);
    m.KeyState[KeyLeft].store(frame >= 200 && frame < 260 ? 1 : 0);
    if (frame == 300) screen.ZoomDivisor.store(1);
    session->RunFrame();
  }
  const long allocations = AllocationCount.load() - before;

  EXPECT_EQ(allocations, 0);
  // The display was on: the last frame drew dark dots.
  int dark = 0;
  for (uint8_t dot : m.LcdPixels) dark += dot == 0;
  EXPECT_GT(dark, 0);
}

}  // namespace
