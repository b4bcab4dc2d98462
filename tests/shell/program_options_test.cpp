// SPDX-License-Identifier: MIT
// The desktop program's --help and --version, read before the window system.
#include "shell/program/program_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/settings/settings.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramOptionsTest, HelpWinsOverVersionAndEverythingElseRuns) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    ProgramOption expected;
  };
  const Case cases[] = {
      {{}, ProgramOption::Run},
      {{"demo.min"}, ProgramOption::Run},
      {{"--help"}, ProgramOption::Help},
      {{"-h"}, ProgramOption::Help},
      {{"--version"}, ProgramOption::Version},
      {{"demo.min", "--help"}, ProgramOption::Help},
      {{"--version", "-h"}, ProgramOption::Help},
      {{"--version", "demo.min"}, ProgramOption::Version},
      // Not options: a file of that name, or a different spelling.
      {{"--", "--help"}, ProgramOption::Run},
      {{"--", "--version"}, ProgramOption::Run},
      {{"./--help"}, ProgramOption::Run},
      {{"--HELP"}, ProgramOption::Run},
      {{"-help"}, ProgramOption::Run},
      {{"--versions"}, ProgramOption::Run},
  };
  for (const Case& c : cases) {
    // The program's name takes index 0, as in main. No null pointer is added at the end, so the
    // reader has only the count to stop by.
    std::vector<const char*> argv = {"zantivar"};
    std::string shown;
    for (const char* a : c.arguments) {
      argv.push_back(a);
      shown += std::string(" ") + a;
    }
    SCOPED_TRACE("zantivar" + shown);
    EXPECT_EQ(ReadProgramOption(int(argv.size()), argv.data()), c.expected);
  }
}

// The help names the settings file this run would use, and the cartridges' folder only
// for an installed program.
TEST(ProgramOptionsTest, HelpNamesTheSettingsFileAndTheInstalledCartridges) {
  // mkdtemp writes the folder's final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/zantivar-options-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/portable");
  fs::create_directories(root + "/prefix/bin");
  // Beside bin, this folder makes the prefix look like an installed program. Its cartridges folder
  // is not created, yet the help is expected to name it.
  fs::create_directories(root + "/prefix/share/zantivar");
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether the variable was set, which an empty string could not.
  const std::string savedConfig = saved ? saved : "";
  // This folder is deliberately not created: the check further down relies on it being absent
  // until something makes it.
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

  SetExecutableDirectory(root + "/portable");
  std::string help = ProgramHelp();
  // Searching backwards from position 0 can match only at the very start, so the usage line has to
  // come first.
  EXPECT_EQ(help.rfind("Usage: zantivar [CARTRIDGE.min]\n", 0), 0u) << help;
  EXPECT_NE(help.find("\nSettings file: " + root + "/portable/ZantivarEmu.ini\n"), std::string::npos)
      << help;
  EXPECT_EQ(help.find("Bundled cartridges"), std::string::npos) << help;

  // The same call now has to give the path under XDG_CONFIG_HOME, since the help follows the
  // executable's directory at the time it is asked.
  SetExecutableDirectory(root + "/prefix/bin");
  help = ProgramHelp();
  EXPECT_NE(help.find("\nSettings file: " + root + "/config/zantivar/ZantivarEmu.ini\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nBundled cartridges: " + root + "/prefix/share/zantivar/cartridges/\n"),
            std::string::npos)
      << help;
  EXPECT_FALSE(fs::exists(root + "/config")) << "the help made the settings folder";

  // The directory and the environment belong to the whole process, so later tests would see them.
  // The checks above are EXPECTs, which carry on after a failure, so this cleanup is still
  // reached.
  SetExecutableDirectory("");
  if (saved)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(root);
}

}  // namespace
