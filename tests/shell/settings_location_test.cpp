// SPDX-License-Identifier: MIT
// Which settings file a run uses: beside the executable for a portable copy, in the
// user's configuration folder when that folder cannot take it or the program is installed.
#include "shell/settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "machine/platform.h"

namespace {

namespace fs = std::filesystem;

// Checks which folder a run takes for its settings file and what the first write creates there.
// The fixture builds a throwaway tree under /tmp with a portable folder, an installed prefix, a
// home and a configuration folder, and points XDG_CONFIG_HOME and HOME into it. Tests that hang on
// folder permissions do their work through Unprivileged, in a forked child whose answer returns as
// text over a pipe. What the child changes in memory is lost to the parent, while the files it
// writes remain for the parent to inspect. The environment and the message operation belong to the
// whole process, so the fixture puts them back after each test.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs body in a child process, as an unprivileged user when the tests run as root (root
// may write into read-only folders), and returns the text that body handed back.
std::string Unprivileged(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string text = "could not drop to an unprivileged user";
    // The group has to change first, because a process that has given up root may no longer change
    // it. If either call fails, body does not run and the failure text is sent instead, which no
    // test expects.
    if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) text = body();
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from the bytes already sent.
    while (done < text.size()) {
      ssize_t n = write(pipeEnds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // _exit ends the child here without running exit handlers or flushing output buffers copied
    // from the parent, and keeps it from returning into the test and running the rest a second
    // time.
    _exit(0);
  }
  // The parent's copy of the writing end must be closed before the loop below: read reports the
  // end only when no writer is left, so it would wait forever.
  close(pipeEnds[1]);
  std::string text;
  char block[512];
  // The pipe is emptied before waitpid. Waiting first could hang on a long text, with the child
  // blocked on a full pipe and the parent waiting for its exit.
  for (ssize_t n; (n = read(pipeEnds[0], block, sizeof block)) > 0;) text.append(block, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The added words make the caller's comparison fail even when the whole text arrived before the
  // child died.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (the child failed)";
  return text;
}

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "[Keys]\n"; }

// A forked child adds to its own copy of this list, so a test has to count or join the messages
// inside the body it hands to Unprivileged.
std::vector<std::string> Messages;

class SettingsLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown restores by position, so this order must match its names array. An unset variable
    // is kept as nullopt, apart from one set to an empty text.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    char pattern[] = "/tmp/zantivar-location-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // the unprivileged child walks through it
    // A portable folder, an installed tree, a home and a configuration folder.
    for (const char* dir : {"/portable", "/prefix/bin", "/prefix/share/zantivar", "/home", "/config"})
      fs::create_directories(root_ + dir);
    // The modes are set explicitly because the umask cuts those of create_directories: with 022 a
    // folder would get 0755, and the unprivileged child could not write there.
    for (const char* dir : {"", "/portable", "/prefix", "/prefix/bin", "/prefix/share",
                            "/prefix/share/zantivar", "/home", "/config"})
      ASSERT_EQ(chmod((root_ + dir).c_str(), 0777), 0);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    Messages.clear();
    previousMessage_ = SetMessageOperation(
        [](const std::string& text, const std::string&) { Messages.push_back(text); });
  }
  void TearDown() override {
    SetMessageOperation(previousMessage_);
    SetExecutableDirectory("");
    const char* names[] = {"XDG_CONFIG_HOME", "HOME"};
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(names[i], saved_[i]->c_str(), 1);
      else
        unsetenv(names[i]);
    }
    // Tests can stop with folders still at 0555, from which an ordinary user cannot delete
    // entries. Links are left out because chmod would act on their target.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.is_directory() && !entry.is_symlink()) chmod(entry.path().c_str(), 0700);
    fs::remove_all(root_);
  }

  std::string root_;

 private:
  std::vector<std::optional<std::string>> saved_;
  MessageOperation previousMessage_ = nullptr;
};

TEST_F(SettingsLocationTest, ThePlaceFollowsTheExecutablesFolderAndTheEnvironment) {
  enum class Beside { Nothing, File, DanglingLink };
  struct Case {
    const char* name;
    const char* executable;  // under the temporary root
    mode_t mode;             // of the executable's folder
    Beside beside;
    const char* configHome;  // XDG_CONFIG_HOME: under the root when it starts with '/',
                             // as it is otherwise; null for none
    const char* expected;    // under the root
  };
  // The first row and the first /prefix/bin row share mode, missing file and XDG_CONFIG_HOME, so
  // their different answers come only from where the folder lies in the tree.
  const Case cases[] = {
      {"a writable folder keeps it beside the program", "/portable", 0777, Beside::Nothing,
       "/config", "/portable/"},
      {"a file already there is used, read-only or not", "/portable", 0555, Beside::File,
       "/config", "/portable/"},
      {"a link of that name counts as the file, even broken", "/portable", 0555,
       Beside::DanglingLink, "/config", "/portable/"},
      {"a read-only folder sends it to XDG_CONFIG_HOME", "/portable", 0555, Beside::Nothing,
       "/config", "/config/zantivar/"},
      {"with no XDG_CONFIG_HOME, to ~/.config", "/portable", 0555, Beside::Nothing, nullptr,
       "/home/.config/zantivar/"},
      {"a relative XDG_CONFIG_HOME is not used", "/portable", 0555, Beside::Nothing,
       "relative/config", "/home/.config/zantivar/"},
      {"an empty XDG_CONFIG_HOME is not used", "/portable", 0555, Beside::Nothing, "",
       "/home/.config/zantivar/"},
      {"an installed program's writable bin folder is not used", "/prefix/bin", 0777,
       Beside::Nothing, "/config", "/config/zantivar/"},
      {"an installed program keeps a file already beside it", "/prefix/bin", 0777, Beside::File,
       "/config", "/prefix/bin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string executable = root_ + c.executable;
    const std::string file = executable + "/ZantivarEmu.ini";
    fs::remove(file);
    if (c.beside == Beside::File) Touch(file);
    // The target is never created, so a check that follows the link would report no file.
    if (c.beside == Beside::DanglingLink) fs::create_symlink(root_ + "/nowhere.ini", file);
    // The mode comes after the file or link is made, since a folder at 0555 takes no new entries
    // from an ordinary user.
    ASSERT_EQ(chmod(executable.c_str(), c.mode), 0);
    if (!c.configHome)
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", (c.configHome[0] == '/' ? root_ + c.configHome : c.configHome).c_str(), 1);

    // Each row's choice is made in a new child, so nothing it keeps in memory can reach the next
    // row.
    EXPECT_EQ(Unprivileged([&] { return ChooseSettingsDirectory(executable); }), root_ + c.expected);
    // Removing the file needs write permission on its folder, so the mode is opened up first.
    ASSERT_EQ(chmod(executable.c_str(), 0777), 0);
    fs::remove(file);
  }
}

TEST_F(SettingsLocationTest, TheFirstWriteMakesTheConfigurationFolder) {
  const std::string portable = root_ + "/portable";
  ASSERT_EQ(chmod(portable.c_str(), 0555), 0);
  // Neither deeper nor zantivar exists yet, so the write has two levels to make.
  setenv("XDG_CONFIG_HOME", (root_ + "/config/deeper").c_str(), 1);
  const std::string folder = root_ + "/config/deeper/zantivar/";
  std::string result = Unprivileged([&] {
    SetExecutableDirectory(portable);
    std::string path = SettingsFilePath();
    // With no file there yet, the read sets the defaults, which is why the text compared below is
    // the complete default file.
    ReadSettings(path);
    bool written = WriteSettings(path);
    return path + (written ? " written" : " not written") + " " + std::to_string(Messages.size());
  });
  EXPECT_EQ(result, folder + "ZantivarEmu.ini written 0");
  EXPECT_EQ(FileText(folder + "ZantivarEmu.ini"),
            "[Keys]\nLeft=37\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n"
            "[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n"
            "[Gamepad]\nLeft=dpleft,leftx-\nRight=dpright,leftx+\nUp=dpup,lefty-\n"
            "Down=dpdown,lefty+\nA=a\nB=b\nC=x,y\nPower=start\nShake=back\n"
            "[Play]\nFastForwardLimit=0\nRewindSeconds=10\nRecent1=\nRecent2=\nRecent3=\nRecent4=\n"
            "Recent5=\nRecent6=\nRecent7=\nRecent8=\n[Hotkeys]\nPause=Ctrl+P\nFrameAdvance=Ctrl+N\n"
            "FastForward=Tab\nFastForwardToggle=Shift+Tab\nRewind=QuoteLeft\nSaveState1=Shift+F1\n"
            "SaveState2=Shift+F2\nSaveState3=Shift+F3\nSaveState4=Shift+F4\nSaveState5=Shift+F5\n"
            "SaveState6=Shift+F6\nSaveState7=Shift+F7\nSaveState8=Shift+F8\nSaveState9=Shift+F9\n"
            "LoadState1=F1\nLoadState2=F2\nLoadState3=F3\nLoadState4=F4\nLoadState5=F5\n"
            "LoadState6=F6\nLoadState7=F7\nLoadState8=F8\nLoadState9=F9\nScreenshot=F12\n"
            "FullScreen=Alt+Return\nFullScreenAlternative=F11\nOpenCartridge=Ctrl+O\nReset=Ctrl+R\n"
            "Exit=Ctrl+Q\nUndoSaveState=Shift+F10\nUndoLoadState=F10\nReloadCartridge=Ctrl+Shift+R\nRecordMovie=Ctrl+Shift+M\nPlayMovie=Ctrl+M\nStopMovie=Ctrl+Alt+M\n[Interface]\nOnScreenMessages=1\nPauseWhenInactive=0\nFullScreenLcdOnly=0\n"
            "StartHintShown=0\nCartridgeFolder=\n[AutoState]\nSaveOnExit=0\n[Window]\nPosition=\n[Debugger]\nReloadOnChange=0\nWindowGeometry=\n");
  for (const std::string& made : {root_ + "/config/deeper", folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    // Both new folders must be open to their owner alone, although the configuration folder above
    // them is 0777.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_FALSE(fs::exists(portable + "/ZantivarEmu.ini"));
}

TEST_F(SettingsLocationTest, AFolderThatCannotBeMadeShowsTheMessage) {
  const std::string portable = root_ + "/portable";
  ASSERT_EQ(chmod(portable.c_str(), 0555), 0);
  ASSERT_EQ(chmod((root_ + "/config").c_str(), 0555), 0);
  const std::string path = root_ + "/config/zantivar/ZantivarEmu.ini";
  std::string result = Unprivileged([&] {
    SetExecutableDirectory(portable);
    bool written = WriteSettings(SettingsFilePath());
    std::string text = written ? "written" : "not written";
    for (const std::string& message : Messages) text += "; " + message;
    return text;
  });
  // The exact text also proves that there was one message, as a second would add another "; "
  // part.
  EXPECT_EQ(result, "not written; Unable to write to " + path);
  EXPECT_FALSE(fs::exists(root_ + "/config/zantivar"));
}

// The choice is made once: a change of the environment later in the run moves nothing,
// and a new executable folder chooses again.
TEST_F(SettingsLocationTest, TheChoiceIsKeptForTheRun) {
  SetExecutableDirectory(root_ + "/prefix/bin");
  EXPECT_EQ(SettingsDirectory(), root_ + "/config/zantivar/");
  EXPECT_EQ(SettingsFilePath(), root_ + "/config/zantivar/ZantivarEmu.ini");
  setenv("XDG_CONFIG_HOME", (root_ + "/home").c_str(), 1);
  EXPECT_EQ(SettingsDirectory(), root_ + "/config/zantivar/");
  // Setting the same folder again is enough to drop the kept choice. The new one follows the
  // changed XDG_CONFIG_HOME to /home/zantivar/, without .config, which belongs only to the
  // fallback through HOME.
  SetExecutableDirectory(root_ + "/prefix/bin");
  EXPECT_EQ(SettingsDirectory(), root_ + "/home/zantivar/");
  EXPECT_EQ(InstalledDataDirectory(), root_ + "/prefix/share/zantivar/");
  SetExecutableDirectory(root_ + "/portable");
  EXPECT_EQ(InstalledDataDirectory(), "");
}

}  // namespace
