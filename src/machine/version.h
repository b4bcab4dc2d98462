// SPDX-License-Identifier: MIT
// The one version of the three programs, the project's (set by the build as
// ZANTIVAR_VERSION), and how each of them answers --version and --help.
#pragma once

#include <string>
#include <string_view>

// The version itself, "0.28": the one place it is written in the code.
std::string_view ProgramVersion();

// "<program> <version>\n": what --version prints.
std::string VersionLine(std::string_view program);

// Writes text to standard output for --version or --help and returns the exit status: 0
// when all of it was written, 1 when it was not (a closed or full output), with the
// reason on standard error.
int AnswerOnStandardOutput(std::string_view program, const std::string& text);
