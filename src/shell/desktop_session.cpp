// SPDX-License-Identifier: MIT
// The desktop program's play session, made on first use.
#include "shell/desktop_session.h"

PlaySession& DesktopSession() {
  static PlaySession session;
  return session;
}
