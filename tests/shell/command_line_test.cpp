// SPDX-License-Identifier: MIT
// The desktop program's arguments: argv's own bytes, whatever they are.
#include "shell/program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, ArgumentsAreArgvsOwnBytes) {
  struct Case {
    std::vector<const char*> argv;  // argv[0] first
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"zantivar"}, {}},
      {{"zantivar", "game.min"}, {"game.min"}},
      {{"zantivar", "lat\xe9.min"}, {"lat\xe9.min"}},  // Latin-1, not UTF-8: kept byte for byte
      {{"zantivar", "\xff\xfe\x80.min"}, {"\xff\xfe\x80.min"}},
      {{"zantivar", "-reverse"}, {"-reverse"}},  // the toolkit's options are the program's arguments
      {{"zantivar", "-style", "X"}, {"-style", "X"}},
      {{"zantivar", "--", "-reverse"}, {"-reverse"}},  // a first "--" ends the options
      {{"zantivar", "a.min", "--"}, {"a.min"}},
      {{"zantivar", "--", "-h"}, {"-h"}},
      {{"zantivar", "--", "--"}, {"--"}},
      {{"zantivar", ""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    EXPECT_EQ(ProgramArguments(static_cast<int>(c.argv.size()), argv.data()), c.expected);
  }
}

}  // namespace
