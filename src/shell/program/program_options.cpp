// SPDX-License-Identifier: MIT
// The desktop program's --help and --version.
#include "shell/program/program_options.h"

#include <string_view>

#include "shell/settings/settings.h"

// Scans the arguments for the two options and builds the help text. The scan reads argv directly
// and ignores arguments it does not know, which leaves them to the program itself. The text is put
// together at each call, since its paths are looked up then.
ProgramOption ReadProgramOption(int argc, const char* const* argv) {
  ProgramOption option = ProgramOption::Run;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return ProgramOption::Help;
    // Only noted, not returned, because a later --help still wins: "--version --help" gives Help.
    if (argument == "--version") option = ProgramOption::Version;
  }
  return option;
}

std::string ProgramHelp() {
  std::string text =
      "Usage: zantivar [CARTRIDGE.min]\n"
      "       zantivar --help | --version\n"
      "Emulates a small handheld with an 8-bit CPU and a 96x64 dot-matrix LCD. The window\n"
      "is the handheld: drag it by any point, right-click it for the menu. A cartridge\n"
      "image named here, opened from the menu or dropped onto the window is run.\n"
      "\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n"
      "\n"
      "Keys: the pad on the cursor keys, A B C on Z X C, Power on Escape, Shake on S\n"
      "(Options > Keys Reconfiguration changes them).\n"
      "\n"
      "Settings file: " + SettingsFilePath() + "\n";
  std::string data = InstalledDataDirectory();
  // The folder's name is joined on with no separator, so data has to end in one.
  if (!data.empty()) text += "Bundled cartridges: " + data + "cartridges/\n";
  return text;
}
