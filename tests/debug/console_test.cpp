// SPDX-License-Identifier: MIT
// The command line's table: every command it lists is dispatched and shown in the help.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "debug/console.h"
#include "debug/machine_fixture.h"

namespace {

using namespace debug_test;

// Runs each name in the command table, without arguments, on one console and debugger, so state a
// command leaves carries into the next, then looks for each form's usage and description in the
// help text.
TEST(DebugConsoleTable, EveryNameRunsItsCommandAndEveryFormIsInTheHelp) {
  UseQuietFrameSteps();
  Debugger d(TestSession());
  DebugConsole console(d);
  const std::string& help = DebugConsoleHelp();
  std::set<std::string> seen;
  for (const DebugConsole::Command& c : DebugConsole::Commands()) {
    for (std::string_view name : c.names) {
      SCOPED_TRACE(std::string(name));
      // The set outlives the outer loop, so a name repeated within one command fails here just as
      // one shared by two does.
      EXPECT_TRUE(seen.insert(std::string(name)).second) << "two commands answer to " << name;
      std::string out, err;
      console.Execute(name, out, err);
      // Other errors, such as one for a missing argument, pass: only dispatch is tested.
      EXPECT_EQ(err.find("unknown command"), std::string::npos) << err;
    }
    for (const auto& [usage, what] : c.forms) {
      EXPECT_NE(help.find(std::string(usage)), std::string::npos) << usage;
      EXPECT_NE(help.find(std::string(what)), std::string::npos) << what;
    }
  }
  std::string out, err;
  console.Execute("frobnicate", out, err);
  EXPECT_EQ(err, "error: frobnicate: unknown command (help lists them)\n");
  out.clear();
  console.Execute("help", out, err);
  EXPECT_EQ(out, help);
}

}  // namespace
