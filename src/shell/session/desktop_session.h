// SPDX-License-Identifier: MIT
// The desktop program's one play session: its machine, its screen and the emulation
// thread's loop. The window, the settings, the keys, the pads, the sound and the debugger
// window all reach the machine through it.
#pragma once

#include "session/play_session.h"

PlaySession& DesktopSession();
