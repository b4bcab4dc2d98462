// SPDX-License-Identifier: MIT
// The one lock around SDL's subsystem starts and stops.
#include "sound/subsystem_sdl.h"

#include <SDL.h>

#include <mutex>

namespace {
// Held by whichever thread starts or stops a subsystem.
std::mutex SubsystemLock;
}  // namespace

bool StartSdlSubsystem(uint32_t flags) {
  std::lock_guard<std::mutex> hold(SubsystemLock);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(flags) == 0;
}

void StopSdlSubsystem(uint32_t flags) {
  std::lock_guard<std::mutex> hold(SubsystemLock);
  SDL_QuitSubSystem(flags);
}
