// SPDX-License-Identifier: MIT
// The desktop program's command line, as the bytes it was given.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name, each exactly as the command line gave its
// bytes (a file name need not be UTF-8, nor anything else that a Unicode round trip
// keeps). The first "--" only ends the options (ReadProgramOption reads none after it)
// and is dropped, so that a cartridge whose name starts with '-' can be named after it.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);
