// SPDX-License-Identifier: MIT
// The desktop program's play session, made on first use.
#include "shell/session/desktop_session.h"

PlaySession& DesktopSession() {
  static PlaySession session;
  return session;
}
