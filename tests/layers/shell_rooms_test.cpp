// SPDX-License-Identifier: MIT
// The desktop shell's rooms (src/shell/<room>/, listed from the bottom up in CMakeLists.txt)
// include one another downwards only: a file includes its own room and the rooms before
// it, never one after it; a room's plain files (which the core holds) include no toolkit
// header and no Qt or SDL part of any room; nothing below the shell (bus/ to debug/)
// includes the shell;
// and no files of the shell include each other in a circle. The rules run over a small
// fixture of faults first, then over the tree itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One source file: its path below src/ and what it includes, quoted ones as written and
// angled ones with their brackets ("shell/input/key_map.h", "<QWidget>").
struct SourceFile {
  std::string path;
  std::vector<std::string> includes;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Where a path below src/ lies in the shell: its room ("" outside the shell, "?" for a
// file of src/shell/ outside every room) and whether it is a Qt or SDL part.
struct Place {
  std::string room;
  bool toolkitPart = false;
};

Place PlaceOf(const std::string& path) {
  const std::vector<std::string> parts = Split(path, '/');
  if (parts.size() < 2 || parts[0] != "shell") return {};
  if (parts.size() < 3) return {"?", false};
  return {parts[1], parts.size() >= 4 && (parts[2] == "qt" || parts[2] == "sdl")};
}

std::vector<std::string> IncludeFaults(const std::vector<SourceFile>& files, const std::vector<std::string>& rooms) {
  auto rank = [&rooms](const std::string& room) {
    return static_cast<int>(std::find(rooms.begin(), rooms.end(), room) - rooms.begin());
  };
  const int unknown = static_cast<int>(rooms.size());
  std::vector<std::string> faults;
  std::map<std::string, std::vector<std::string>> shellGraph;
  for (const SourceFile& file : files) {
    const Place from = PlaceOf(file.path);
    if (!from.room.empty() && rank(from.room) == unknown) {
      faults.push_back(file.path + ": not in a room");
      continue;
    }
    for (const std::string& include : file.includes) {
      const bool angled = include.front() == '<';
      if (angled) {
        const bool toolkit = include.rfind("<Q", 0) == 0 || include.rfind("<SDL", 0) == 0;
        if (!from.room.empty() && !from.toolkitPart && toolkit)
          faults.push_back(file.path + ": a plain file includes " + include);
        continue;
      }
      const Place to = PlaceOf(include);
      if (to.room.empty()) continue;
      if (from.room.empty()) {
        // The front ends beside the shell (headless/, asm/, ...) may use its plain parts.
        static const std::set<std::string> below = {"bus", "files", "cpu", "display", "machine",
                                                    "session", "sound", "debug"};
        if (below.count(Split(file.path, '/')[0]) != 0)
          faults.push_back(file.path + ": below the shell, includes " + include);
        continue;
      }
      if (rank(to.room) == unknown) {
        faults.push_back(file.path + ": includes " + include + ", which is in no room");
        continue;
      }
      if (rank(to.room) > rank(from.room))
        faults.push_back(file.path + ": includes " + include + " of a room above");
      if (!from.toolkitPart && to.toolkitPart)
        faults.push_back(file.path + ": a plain file includes the toolkit part " + include);
      shellGraph[file.path].push_back(include);
    }
  }
  // A circle among the shell's files: a depth-first walk that meets a file on its own path.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(const std::string&)> walk = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    for (const std::string& next : shellGraph[node]) {
      if (state[next] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) circle += *it + " -> ";
        if (reported.insert(next).second) faults.push_back("a circle: " + circle + next);
      } else if (state[next] == 0) {
        walk(next);
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, edges] : shellGraph) {
    if (state[node] == 0) walk(node);
  }
  return faults;
}

TEST(ShellRoomsTest, TheRulesFindEachKindOfFault) {
  const std::vector<std::string> rooms = {"session", "input", "settings", "window"};
  struct Case {
    const char* name;
    std::vector<SourceFile> files;
    const char* fault;  // a piece of the one fault expected, or nullptr for none
  };
  const Case cases[] = {
      {"down, and a toolkit part's toolkit",
       {{"shell/window/qt/Unit1.cpp", {"shell/settings/settings.h", "shell/input/qt/key_translate_qt.h", "<QWidget>"}},
        {"shell/settings/settings.cpp", {"shell/settings/settings.h", "shell/input/key_map.h", "display/shading.h"}},
        {"machine/state.cpp", {"bus/machine.h", "<vector>"}},
        {"headless/batch.cpp", {"shell/input/gamepad.h"}}},
       nullptr},
      {"up", {{"shell/settings/settings.cpp", {"shell/window/window_shape.h"}}}, "of a room above"},
      {"plain to toolkit part", {{"shell/input/key_map.cpp", {"shell/input/qt/key_translate_qt.h"}}}, "toolkit part"},
      {"plain to toolkit", {{"shell/settings/play.cpp", {"<QString>"}}}, "a plain file includes <QString>"},
      {"below the shell", {{"machine/frame.cpp", {"shell/session/rumble.h"}}}, "below the shell"},
      {"a loose file", {{"shell/loose.cpp", {}}}, "not in a room"},
      {"a room not listed", {{"shell/extra/thing.cpp", {}}}, "not in a room"},
      {"a circle in a room",
       {{"shell/session/a.h", {"shell/session/b.h"}}, {"shell/session/b.h", {"shell/session/c.h"}},
        {"shell/session/c.h", {"shell/session/a.h"}}},
       "a circle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> faults = IncludeFaults(c.files, rooms);
    if (c.fault == nullptr) {
      EXPECT_TRUE(faults.empty()) << faults.front();
    } else {
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
  }
}

TEST(ShellRoomsTest, TheTreeKeepsTheRules) {
  const std::filesystem::path source = ZANTIVAR_SOURCE_DIR;
  const std::vector<std::string> rooms = Split(ZANTIVAR_SHELL_ROOMS, ',');
  ASSERT_GE(rooms.size(), 2u);
  for (const std::string& room : rooms) EXPECT_TRUE(std::filesystem::is_directory(source / "shell" / room)) << room;

  std::vector<SourceFile> files;
  size_t shellFiles = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    SourceFile file{std::filesystem::relative(entry.path(), source).generic_string(), {}};
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("#include", 0) != 0) continue;
      const size_t open = line.find_first_of("\"<");
      if (open == std::string::npos) continue;
      const size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
      if (close == std::string::npos) continue;
      file.includes.push_back(line[open] == '"' ? line.substr(open + 1, close - open - 1)
                                                : line.substr(open, close - open + 1));
    }
    if (!PlaceOf(file.path).room.empty()) ++shellFiles;
    files.push_back(std::move(file));
  }
  EXPECT_GT(shellFiles, 40u);  // the walk found the shell
  for (const std::string& fault : IncludeFaults(files, rooms)) ADD_FAILURE() << fault;
}

}  // namespace
