// SPDX-License-Identifier: MIT
// The settings of the debugger's [Debugger] section: the reload on a rebuild, and where
// the debugger window was and how large.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// Whether the desktop program reloads the cartridge when its file or labels change
// ("Reload when the file changes"): 0 or 1. [Debugger] ReloadOnChange.
extern std::atomic<int32_t> ReloadOnChangeSetting;

// The debugger window's place and size when it last closed, as "X,Y,WIDTH,HEIGHT" (its
// frame's top left and its inside), or "" before it ever opened. [Debugger] WindowGeometry.
// User-interface thread.
extern std::string DebuggerWindowGeometry;

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowGeometry&) const = default;
};
// The text's geometry, or nothing when it is not four integers with a positive size.
std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text);
std::string FormatWindowGeometry(const WindowGeometry& geometry);
