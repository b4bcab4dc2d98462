// SPDX-License-Identifier: MIT
// No mutable object with static storage in the machine's layers. A machine is a value
// (bus/machine.h): anything that the bus, the CPU, the display or the frame kept in static
// storage would be shared by every machine of the process. The symbols of the object files
// of src/bus, src/cpu, src/display, src/machine, the plain files of src/sound and the
// shell's session room, as nm lists them, hold no writable data
// but the platform operation that the front end installs and the values on a short list
// below, each with its reason. The object files are compiled for this check without
// optimisation (tests/layers/layer_objects.cmake), so that a static that nothing uses yet
// is still there; Clang leaves out an unused static of a file's own even so.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A defined symbol of an object file in a section that the program writes.
struct WritableSymbol {
  std::string object;   // the object file's path
  std::string name;     // demangled
  char kind = '?';      // nm's letter for it
  std::string section;
};

// Runs the program at argv[0] (no shell between); its standard output and error, and
// whether it exited with 0.
bool RunProgram(const std::vector<std::string>& argv, std::string& output) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Sections that the program writes: zero-filled and initialised data, thread-local ones
// included. .data.rel.ro holds tables of pointers (label addresses, strings) that only the
// loader's relocation writes and that are read-only from then on; .rodata is read-only.
bool IsWritableSection(const std::string& section) {
  auto startsWith = [&section](const char* prefix) { return section.rfind(prefix, 0) == 0; };
  if (startsWith(".data.rel.ro")) return false;
  return startsWith(".bss") || startsWith(".data") || startsWith(".tbss") || startsWith(".tdata") ||
         startsWith(".lbss") || startsWith(".ldata") || section == "*COM*" || section == "COMMON";
}

// The writable symbols of one object file, from nm's System V listing: name, value, class,
// type, size, line and section between bars. Fails the test when nm does.
std::vector<WritableSymbol> WritableSymbols(const std::string& object) {
  std::string listing;
  if (!RunProgram({ZANTIVAR_NM, "-C", "--format=sysv", object}, listing)) {
    ADD_FAILURE() << ZANTIVAR_NM << " failed on " << object << ":\n" << listing;
    return {};
  }
  std::vector<WritableSymbol> found;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    // The six fields after the name, taken from the right: a name may hold a bar.
    std::vector<std::string> fields;
    std::size_t cut = line.size();
    for (int i = 0; i < 6; ++i) {
      const std::size_t bar = line.rfind('|', cut == 0 ? 0 : cut - 1);
      if (bar == std::string::npos || bar >= cut) break;
      fields.insert(fields.begin(), Trim(line.substr(bar + 1, cut - bar - 1)));
      cut = bar;
    }
    if (fields.size() != 6) continue;  // the title, the column heads, blank lines
    WritableSymbol symbol{object, Trim(line.substr(0, cut)), fields[1].empty() ? '?' : fields[1][0], fields[5]};
    if (symbol.kind == 'U' || symbol.kind == 'w' || !IsWritableSection(symbol.section)) continue;
    // The compiler's own reference to the exception-handling routine, in every file that
    // may throw.
    if (symbol.name.rfind("DW.ref.", 0) == 0) continue;
    found.push_back(symbol);
  }
  return found;
}

// The object files named in a list that the build writes, one path a line.
std::vector<std::string> ObjectFiles(const char* list) {
  std::ifstream in(list);
  std::vector<std::string> objects;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) objects.push_back(line);
  return objects;
}

// The source directory below src/ that an object file was compiled from
// (".../zantivar_layer_objects.dir/src/cpu/cpu.cpp.o" is "cpu").
std::string LayerOf(const std::string& object) {
  const std::size_t src = object.rfind("/src/");
  if (src == std::string::npos) return "";
  const std::size_t from = src + 5;
  const std::size_t slash = object.find('/', from);
  return slash == std::string::npos ? "" : object.substr(from, slash - from);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Describe(const WritableSymbol& s) {
  return s.name + " (nm '" + std::string(1, s.kind) + "', " + s.section + ") in " + s.object;
}

// Static storage that the layers may hold, by source file and symbol, with the reason.
struct AllowedStatic {
  const char* source;
  const char* symbol;
  const char* reason;
};
const AllowedStatic AllowedStatics[] = {
    {"src/machine/platform.cpp", "(anonymous namespace)::CurrentMessage",
     "the message operation that the front end installs: the platform's, one for the process"},
    {"src/display/skin.cpp", "SkinPicture()::picture",
     "the built-in skin, the same for every machine: decoded once on first use, only read after"},
    {"src/display/skin.cpp", "guard variable for SkinPicture()::picture", "the guard of that first use"},
    {"src/display/skin.cpp", "ShapeMaskPicture()::picture",
     "the built-in shape mask, the same for every machine: decoded once on first use, only read after"},
    {"src/display/skin.cpp", "guard variable for ShapeMaskPicture()::picture", "the guard of that first use"},
    {"src/shell/session/rumble.cpp", "(anonymous namespace)::CurrentMove",
     "the window-move operation that the desktop program installs: the platform's, one for the process"},
    {"src/shell/session/desktop_session.cpp", "DesktopSession()::session",
     "the desktop program's one session (its one window's): no other front end uses it"},
    {"src/shell/session/desktop_session.cpp", "guard variable for DesktopSession()::session",
     "the guard of its first use"},
    {"src/shell/session/desktop_session.cpp", "DesktopShake()::shake",
     "the shake of the desktop program's one window, beside its session"},
    {"src/shell/session/desktop_movie.cpp", "DesktopMovies()::movie",
     "the desktop program's one movie session, over its one session"},
    {"src/shell/session/desktop_movie.cpp", "guard variable for DesktopMovies()::movie",
     "the guard of its first use"},
};

// A demangled name without its ABI tags: Clang tags "CurrentMessage[abi:cxx11]", GCC does not.
std::string WithoutAbiTags(std::string name) {
  for (std::size_t tag; (tag = name.find("[abi:")) != std::string::npos;) {
    const std::size_t end = name.find(']', tag);
    name.erase(tag, end == std::string::npos ? std::string::npos : end - tag + 1);
  }
  return name;
}

const AllowedStatic* Allowance(const WritableSymbol& s) {
  for (const AllowedStatic& allowed : AllowedStatics)
    if (WithoutAbiTags(s.name) == allowed.symbol && EndsWith(s.object, std::string("/") + allowed.source + ".o"))
      return &allowed;
  return nullptr;
}

// The reading itself, on the fixture: every kind of writable static is found, and no
// read-only table is.
TEST(StaticStorage, TheReadingFindsEveryKindOfWritableStaticAndNoTable) {
  const std::vector<std::string> objects = ObjectFiles(ZANTIVAR_FIXTURE_OBJECTS);
  ASSERT_EQ(objects.size(), 1u) << ZANTIVAR_FIXTURE_OBJECTS;
  std::set<std::string> names;
  for (const WritableSymbol& s : WritableSymbols(objects[0])) names.insert(WithoutAbiTags(s.name));
  const std::set<std::string> expected = {
      "FileCounter",
      "FileTotal",
      "SharedCounter",
      "(anonymous namespace)::AnonymousFlag",
      "ThreadCounter",
      "Holder::Member",
      "DecodedOnce()::table",
      "guard variable for DecodedOnce()::table",
      "CountCalls()::calls",
      "InlineCounter()::count",
  };
  EXPECT_EQ(names, expected);
}

TEST(StaticStorage, TheMachinesLayersHoldOnlyTheListedStatics) {
  const std::vector<std::string> objects = ObjectFiles(ZANTIVAR_LAYER_OBJECTS);
  std::map<std::string, int> perLayer;
  std::set<const AllowedStatic*> seen;
  for (const std::string& object : objects) {
    const std::string layer = LayerOf(object);
    ASSERT_TRUE(layer == "bus" || layer == "cpu" || layer == "display" || layer == "machine" ||
                layer == "sound" || layer == "shell")
        << object;
    ++perLayer[layer];
    for (const WritableSymbol& s : WritableSymbols(object)) {
      if (const AllowedStatic* allowed = Allowance(s)) {
        seen.insert(allowed);
        continue;
      }
      ADD_FAILURE() << "mutable static storage: " << Describe(s)
                    << "\n  a machine's state goes into Machine (bus/machine.h), a screen's into Screen"
                       " (display/frame_buffer.h), a session's into PlaySession, a sound output's into"
                       " SoundOutput (sound/tone.h), a window's shake into WindowShake"
                       " (shell/session/rumble.h); a value built once and only read after goes on the list"
                       " in this test, with its reason";
    }
  }
  for (const char* layer : {"bus", "cpu", "display", "machine", "sound", "shell"})
    EXPECT_GT(perLayer[layer], 0) << layer;
  // Each entry of the list is still there: one that went is taken off.
  for (const AllowedStatic& allowed : AllowedStatics)
    EXPECT_TRUE(seen.count(&allowed)) << allowed.symbol << " in " << allowed.source
                                      << " is no longer there: take it off the list";
}

}  // namespace
