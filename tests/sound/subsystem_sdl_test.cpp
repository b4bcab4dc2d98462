// SPDX-License-Identifier: MIT
// SDL's subsystems started and stopped from two threads at once, as the sound thread's
// reopen of a lost device and the user-interface thread's game pads may do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound/subsystem_sdl.h"

namespace {

// Each thread starts and stops its own subsystem many times; SDL counts the users of
// the event subsystem that both bring along, and a count lost between the two threads
// would leave a subsystem running at the end, or stop one under the other.
TEST(SdlSubsystemTest, StartsAndStopsFromTwoThreadsKeepSdlsCountsWhole) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  constexpr int Rounds = 300;
  std::atomic<int> failedStarts{0};
  auto cycle = [&](uint32_t flags) {
    for (int i = 0; i < Rounds; ++i) {
      if (!StartSdlSubsystem(flags)) {
        ++failedStarts;
        continue;
      }
      StopSdlSubsystem(flags);
    }
  };
  std::thread sound(cycle, SDL_INIT_AUDIO);
  std::thread pads(cycle, SDL_INIT_GAMECONTROLLER);
  sound.join();
  pads.join();
  EXPECT_EQ(failedStarts.load(), 0) << SDL_GetError();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

}  // namespace
