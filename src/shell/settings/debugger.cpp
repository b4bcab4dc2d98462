// SPDX-License-Identifier: MIT
// The [Debugger] section's values.
#include "shell/settings/debugger.h"

#include <charconv>
#include <string_view>

// Holds the debugger's two settings and turns a window geometry into text and back, the parser
// accepting whatever the formatter writes for a positive size.
std::atomic<int32_t> ReloadOnChangeSetting{0};
std::string DebuggerWindowGeometry;

std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text) {
  int values[4];
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    const char* end = rest.data() + rest.size();
    auto [next, error] = std::from_chars(rest.data(), end, values[i]);
    // The first three numbers need a comma after them and the fourth the text's end. from_chars
    // skips no blanks, so "10,-5,800,600" passes and "10, 5,800,600" fails.
    if (error != std::errc() || (i < 3 && (next == end || *next != ',')) || (i == 3 && next != end)) return std::nullopt;
    rest = std::string_view(next + (i < 3 ? 1 : 0), static_cast<size_t>(end - next - (i < 3 ? 1 : 0)));
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return WindowGeometry{values[0], values[1], values[2], values[3]};
}

std::string FormatWindowGeometry(const WindowGeometry& g) {
  return std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + "," + std::to_string(g.height);
}
