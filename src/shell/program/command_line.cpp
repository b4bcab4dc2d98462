// SPDX-License-Identifier: MIT
// The desktop program's command line.
#include "shell/program/command_line.h"

// Copies argv in order from index 1, up to argc or a null entry; a second "--" is kept as an
// ordinary argument.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (!optionsEnded && std::string(argv[i]) == "--") {
      optionsEnded = true;
      continue;
    }
    arguments.emplace_back(argv[i]);
  }
  return arguments;
}
