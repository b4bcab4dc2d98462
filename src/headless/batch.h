// SPDX-License-Identifier: MIT
// The headless runner's batch: lines of arguments, each one run, on a pool of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Splits one line of a batch file into its arguments as a POSIX shell splits words:
// blanks separate them; '...' keeps everything up to the next ' as it is; "..." keeps
// everything but \" \\ \$ \` (the character after the backslash); a backslash outside
// quotes keeps the next character. Nothing is expanded: no variables, globs or commands.
// False, with why, for an unclosed quote or a backslash at the end.
bool SplitArguments(const std::string& line, std::vector<std::string>& words, std::string& why);

// Runs job(0) .. job(count - 1), each once, on threads threads (at least one; no more
// than count), and returns when all have ended.
void RunOnPool(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

// The worst of two exit statuses: 2 (bad usage) over 1 (a file could not be read or
// written) over 3 (stopped at a breakpoint) over 0.
int WorseStatus(int a, int b);
