// SPDX-License-Identifier: MIT
// The desktop program's play session and its window's shake, each made on first use.
#include "shell/session/desktop_session.h"

PlaySession& DesktopSession() {
  static PlaySession session;
  return session;
}

WindowShake& DesktopShake() {
  static WindowShake shake;
  return shake;
}
