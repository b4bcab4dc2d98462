// SPDX-License-Identifier: MIT
// The desktop program's one play session: its machine, its screen and the emulation
// thread's loop. The window, the settings, the keys, the pads, the sound and the debugger
// window all reach the machine through it. Beside it, the shake of its one window.
#pragma once

#include "session/play_session.h"
#include "shell/session/rumble.h"

PlaySession& DesktopSession();

// The main window's shake, which the session's end-of-frame step moves.
WindowShake& DesktopShake();
