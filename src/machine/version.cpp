// SPDX-License-Identifier: MIT
// The programs' version and their answers on standard output.
#include "machine/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef ZANTIVAR_VERSION
#error "the build sets ZANTIVAR_VERSION to the project's version"
#endif

// Hands out the version set by the build and writes an answer to standard output, turning the
// outcome into an exit status.
std::string_view ProgramVersion() { return ZANTIVAR_VERSION; }

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + std::string(ProgramVersion()) + "\n";
}

int AnswerOnStandardOutput(std::string_view program, const std::string& text) {
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // A write may only reach stdio's buffer, so the error can first appear here. The flush stands
  // before && to run even after a short write.
  written = std::fflush(stdout) == 0 && written;
  if (written) return 0;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", int(program.size()),
               program.data(), errno ? std::strerror(errno) : "write failed");
  return 1;
}
