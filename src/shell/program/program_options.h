// SPDX-License-Identifier: MIT
// The desktop program's own options, answered before anything of the window system is
// touched (so that they work with no display): --help (or -h) and --version.
#pragma once

#include <string>

enum class ProgramOption { Run, Help, Version };

// What the command line asks for: Help when --help or -h is among the arguments, else
// Version when --version is, else Run (the program, with its arguments as they are).
// Arguments after "--" are never options, so "zantivar -- -h" opens a file named "-h".
ProgramOption ReadProgramOption(int argc, const char* const* argv);

// The --help text: usage, options, the settings file that this run would use
// (SettingsFilePath()) and, for an installed program, the bundled cartridges' folder.
std::string ProgramHelp();
