// SPDX-License-Identifier: MIT
// SDL's subsystems, started and stopped under one mutex: SDL counts each subsystem's
// users with no lock of its own, so every start and stop in the process, from whatever
// thread (the sound thread reopens a lost device while others start their own
// subsystems), goes through it.
#pragma once

#include <cstdint>

// SDL_InitSubSystem(flags), with SDL's SIGINT and SIGTERM handlers left out (they would
// turn those signals into quit events that nothing here reads); true when it started.
bool StartSdlSubsystem(uint32_t flags);

// SDL_QuitSubSystem(flags), for a start that succeeded.
void StopSdlSubsystem(uint32_t flags);
