// SPDX-License-Identifier: MIT
// SDL's subsystems as the program's two users of SDL start and stop them: the sound
// output (on the sound thread, which reopens a lost device) and the game pads (on the
// user-interface thread). SDL counts each subsystem's users with no lock of its own, so
// every start and stop of the program's goes through one mutex.
#pragma once

#include <cstdint>

// SDL_InitSubSystem(flags), with SDL's SIGINT and SIGTERM handlers left out (they would
// turn those signals into quit events that nothing here reads); true when it started.
bool StartSdlSubsystem(uint32_t flags);

// SDL_QuitSubSystem(flags), for a start that succeeded.
void StopSdlSubsystem(uint32_t flags);
