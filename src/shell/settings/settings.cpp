// SPDX-License-Identifier: MIT
// The settings file: a profile (INI) reader and writer with the Windows profile file's
// rules, and the one table of settings that reading and writing both walk.
#include "shell/settings/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <variant>
#include <vector>

#include "display/frame_buffer.h"
#include "files/directories.h"
#include "files/files.h"
#include "display/shading.h"
#include "bus/keys.h"
#include "machine/platform.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "shell/input/gamepad.h"
#include "shell/settings/interface.h"
#include "shell/settings/debugger.h"
#include "shell/settings/play.h"
#include "shell/session/rumble.h"
#include "sound/tone.h"

void (*SettingsBeforeReplace)(const std::string& temporaryPath) = nullptr;

namespace {

// Set by tests through SetExecutableDirectory, read by ExecutableDirectory; empty in the
// program. Both on the user-interface thread.
std::string ExecutableDirectoryOverride;

// SettingsDirectory()'s choice, made once; empty until then. Guarded by its mutex, since
// the helpers that keep files beside the settings may ask from threads of their own.
std::mutex SettingsDirectoryMutex;
std::string ChosenSettingsDirectory;

// The path from an installed tree's bin folder to the program's data folder.
#ifndef ZANTIVAR_DATA_FROM_BIN
#define ZANTIVAR_DATA_FROM_BIN "../share/zantivar"
#endif

std::string WithSlash(std::string directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string InstalledDataDirectoryOf(const std::string& executableDirectory) {
  std::string data = WithSlash(executableDirectory + ZANTIVAR_DATA_FROM_BIN);
  if (!IsDirectory(data)) return std::string();
  // Without the "bin/.." that leads there.
  char* real = ::realpath(data.c_str(), nullptr);
  if (real) data = WithSlash(real);
  std::free(real);
  return data;
}

// The user's configuration folder by the XDG base directory rules, ending in '/':
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the home from the
// password database when HOME is not an absolute path). Empty with no home at all.
std::string UserConfigDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return WithSlash(config);
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
    home = variable;
  } else {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return std::string();
  return WithSlash(home) + ".config/";
}

// ---- The profile file -------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One line of the file: its text runs from begin to contentEnd, its line end (LF, CRLF or
// a CR alone, none on an unterminated last line) from contentEnd to end.
struct ProfileLine {
  size_t begin, contentEnd, end;
};

std::vector<ProfileLine> SplitLines(const std::string& text) {
  std::vector<ProfileLine> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t contentEnd = text.find_first_of("\r\n", begin);
    if (contentEnd == std::string::npos) contentEnd = text.size();
    size_t end = contentEnd;
    if (end < text.size()) end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    lines.push_back({begin, contentEnd, end});
    begin = end;
  }
  return lines;
}

// The name of the section that the line opens, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

// Where one key's line and value sit in the file's text.
struct KeyPlace {
  size_t valueBegin = 0, valueEnd = 0;  // the value without the blanks around it
};

// The file's text and where a section and a key sit in it, by the profile file's rules:
// names match without regard to case, the first section and the first key of a name count.
class ProfileText {
 public:
  // A leading UTF-8 byte-order mark is not part of the first line (so that a section
  // there is found), and is kept in front of the text written back.
  explicit ProfileText(std::string text)
      : byteOrderMark_(text.rfind(ByteOrderMark, 0) == 0),
        text_(byteOrderMark_ ? text.substr(ByteOrderMark.size()) : std::move(text)),
        lines_(SplitLines(text_)) {}

  std::string Text() const { return byteOrderMark_ ? std::string(ByteOrderMark) + text_ : text_; }

  std::optional<std::string> Value(std::string_view section, std::string_view key) const {
    auto place = FindKey(section, key);
    if (!place) return std::nullopt;
    return text_.substr(place->valueBegin, place->valueEnd - place->valueBegin);
  }

  // Replaces the key's value in place, adds the key at the end of its section, or adds
  // the section with the key at the end of the file.
  void SetValue(std::string_view section, std::string_view key, const std::string& value) {
    if (auto place = FindKey(section, key)) {
      Replace(place->valueBegin, place->valueEnd, value);
      return;
    }
    auto last = LastLineOfSection(section);
    // A line is added only after a complete one: an unterminated last line gets its end.
    if ((!last || lines_[*last].end == text_.size()) && !lines_.empty() &&
        lines_.back().contentEnd == lines_.back().end) {
      text_ += LineEnd();
      lines_.back().end = text_.size();
    }
    if (last) {
      // A CR alone right before an LF would join the two into one line end.
      const size_t at = lines_[*last].end;
      const std::string end = std::string_view(LineEnd()) == "\r" && at < text_.size() && text_[at] == '\n' ? "\r\n" : LineEnd();
      InsertLines(at, std::string(key).append("=").append(value).append(end));
    } else {
      std::string added = std::string("[").append(section).append("]").append(LineEnd());
      added.append(key).append("=").append(value).append(LineEnd());
      InsertLines(text_.size(), added);
    }
  }

 private:
  // The lines are kept in step with each change rather than split again from the whole
  // text, so that setting every key of a large file costs the changes, not the file's
  // size once a key.

  // The text from begin to end (within one line's content) becomes value.
  void Replace(size_t begin, size_t end, const std::string& value) {
    text_.replace(begin, end - begin, value);
    if (value.find_first_of("\r\n") != std::string::npos) {
      lines_ = SplitLines(text_);  // a value with a line end: lines of its own
      return;
    }
    const size_t grown = value.size(), shrunk = end - begin;
    auto move = [&](size_t& offset) { offset = offset - shrunk + grown; };
    for (ProfileLine& line : lines_) {
      if (line.begin > begin) {
        move(line.begin);
        move(line.contentEnd);
        move(line.end);
      } else if (line.contentEnd >= end) {
        move(line.contentEnd);
        move(line.end);
      }
    }
  }

  // Whole lines (each with its line end) inserted at a line's start or the text's end.
  void InsertLines(size_t at, const std::string& added) {
    text_.insert(at, added);
    size_t index = 0;
    while (index < lines_.size() && lines_[index].begin < at) ++index;
    for (size_t i = index; i < lines_.size(); ++i) {
      lines_[i].begin += added.size();
      lines_[i].contentEnd += added.size();
      lines_[i].end += added.size();
    }
    std::vector<ProfileLine> fresh = SplitLines(added);
    for (ProfileLine& line : fresh) {
      line.begin += at;
      line.contentEnd += at;
      line.end += at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), fresh.begin(), fresh.end());
  }

  std::string_view LineText(size_t index) const {
    return std::string_view(text_).substr(lines_[index].begin, lines_[index].contentEnd - lines_[index].begin);
  }

  // Index of the header line of the first section of that name.
  std::optional<size_t> FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      auto name = SectionName(LineText(i));
      if (name && SameName(*name, section)) return i;
    }
    return std::nullopt;
  }

  std::optional<KeyPlace> FindKey(std::string_view section, std::string_view key) const {
    auto header = FindSection(section);
    if (!header) return std::nullopt;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(LineText(i)); ++i) {
      std::string_view line = LineText(i);
      size_t equals = line.find('=');
      if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
      size_t valueBegin = equals + 1, valueEnd = line.size();
      while (valueBegin < valueEnd && IsBlank(line[valueBegin])) ++valueBegin;
      while (valueEnd > valueBegin && IsBlank(line[valueEnd - 1])) --valueEnd;
      return KeyPlace{lines_[i].begin + valueBegin, lines_[i].begin + valueEnd};
    }
    return std::nullopt;
  }

  // The section's last line that is not blank (its header at least), so that a key added
  // to it goes before the blank lines that part it from the next section.
  std::optional<size_t> LastLineOfSection(std::string_view section) const {
    auto header = FindSection(section);
    if (!header) return std::nullopt;
    size_t last = *header;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(LineText(i)); ++i)
      if (!Trim(LineText(i)).empty()) last = i;
    return last;
  }

  // New lines follow the file's own line ends: those of its first line (CRLF, or a CR
  // alone), else LF.
  const char* LineEnd() const {
    if (lines_.empty() || lines_[0].end == lines_[0].contentEnd) return "\n";
    if (lines_[0].end - lines_[0].contentEnd == 2) return "\r\n";
    return text_[lines_[0].contentEnd] == '\r' ? "\r" : "\n";
  }

  static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

  bool byteOrderMark_;
  std::string text_;
  std::vector<ProfileLine> lines_;
};

// The file's bytes; an empty text for a missing file, nothing for one that exists but
// cannot be read (so that the writer never replaces what it could not see): a FIFO, a
// device or a directory in its place, or a file past the text cap, is never read.
std::optional<std::string> LoadProfile(const std::string& path, FileResult* failure = nullptr) {
  std::string text;
  const FileResult result = ReadWholeFile(path, TextFileMaxBytes, text);
  if (failure) *failure = result;
  if (result) return text;
  if (result.error == FileError::NotFound && result.systemError == ENOENT) return std::string();
  return std::nullopt;
}

// Replaces the file with text in one step (WriteFileAtomically): the file is at every
// moment either the old or the new one, whole; a read-only file stays so, and a symbolic
// link is written through to its target.
bool ReplaceProfile(const std::string& path, const std::string& text) {
  return static_cast<bool>(WriteFileAtomically(path, text, [](const std::string& temporary) {
    if (SettingsBeforeReplace) SettingsBeforeReplace(temporary);
  }));
}

std::optional<uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// ---- The settings ---------------------------------------------------------------------

// How a stored integer and its variable correspond.
enum class SettingMapping {
  KeyCode,  // the low 16 bits; written as 0..65535
  Truth,    // any non-zero is on; written as 1 or 0
  Rumble,   // the two low bits, both ways
  Zoom,     // stored 1 is ZoomDivisor 2 (Normal), anything else ZoomDivisor 1 (Big)
  // Held as text: a list of pad input names (shell/input/gamepad.h); text that names anything
  // else takes the default.
  PadInputs,
  Count,    // a number from 0 up; anything else takes the default
  // A string variable, read and written as the text itself; text with a line break is
  // written as an empty value, since it would end the line.
  Text,
};

static_assert(std::is_same_v<decltype(Screen::ZoomDivisor), std::atomic<int32_t>>);
using SettingVariable =
    std::variant<uint16_t*, std::atomic<uint8_t>*, std::atomic<int32_t>*, PadInputSet*, std::string*>;

struct SettingRow {
  const char* section;
  const char* key;
  SettingVariable variable;
  int64_t defaultValue;  // in the file's form; a PadInputs row's is the set itself
  SettingMapping mapping;
  const char* defaultText = "";  // a Text row's default
};

// The file's keys, in the order they are read and written: one per button, named and
// defaulted as the key map names and defaults it, then the four options, then one per
// button for the pads, named as the buttons are; then the play features: the fast-forward
// cap, the rewind length, the recent cartridges and one per hotkey; then the window's
// options of [Interface], the exit state's, the window's place and the debugger's.
const std::vector<SettingRow> SettingRows = [] {
  std::vector<SettingRow> rows;
  for (int i = 0; i < KeyCount; ++i)
    rows.push_back({"Keys", KeyNames[i], &KeyMap[i], DefaultKeyMap[i], SettingMapping::KeyCode});
  rows.insert(rows.end(), {
      {"General", "SoundEmu", &DesktopSession().SoundEnabled, 1, SettingMapping::Truth},
      {"General", "RumbleStrength", &DesktopShake().Strength, 1, SettingMapping::Rumble},
      {"General", "Zoom", &DesktopSession().screen().ZoomDivisor, 1, SettingMapping::Zoom},
      {"General", "GreyEmu", &DesktopSession().screen().GreyEmulation, 1, SettingMapping::Truth},
  });
  for (int i = 0; i < KeyCount; ++i)
    rows.push_back({"Gamepad", KeyNames[i], &PadLayout[i], DefaultPadLayout[i], SettingMapping::PadInputs});
  rows.push_back({"Play", "FastForwardLimit", &DesktopSession().FastForwardLimit, 0, SettingMapping::Count});
  rows.push_back({"Play", "RewindSeconds", &RewindSecondsSetting, 10, SettingMapping::Count});
  static const char* const RecentKeys[RecentCount] = {"Recent1", "Recent2", "Recent3", "Recent4",
                                                      "Recent5", "Recent6", "Recent7", "Recent8"};
  for (int i = 0; i < RecentCount; ++i)
    rows.push_back({"Play", RecentKeys[i], &RecentCartridges[i], 0, SettingMapping::Text, ""});
  for (int i = 0; i < HotkeyCount; ++i)
    rows.push_back({"Hotkeys", HotkeyNames[i], &HotkeyKeys[i], 0, SettingMapping::Text, DefaultHotkeys[i]});
  // The desktop program's own options, in a section of their own.
  rows.insert(rows.end(), {
      {"Interface", "OnScreenMessages", &OnScreenMessagesSetting, 1, SettingMapping::Truth},
      {"Interface", "PauseWhenInactive", &PauseWhenInactiveSetting, 0, SettingMapping::Truth},
      {"Interface", "FullScreenLcdOnly", &FullScreenLcdOnlySetting, 0, SettingMapping::Truth},
      {"Interface", "StartHintShown", &StartHintShownSetting, 0, SettingMapping::Truth},
      {"Interface", "CartridgeFolder", &CartridgeFolderSetting, 0, SettingMapping::Text, ""},
  });
  rows.push_back({"AutoState", "SaveOnExit", &SaveStateOnExit, 0, SettingMapping::Truth});
  rows.push_back({"Window", "Position", &WindowPosition, 0, SettingMapping::Text, ""});
  rows.push_back({"Debugger", "ReloadOnChange", &ReloadOnChangeSetting, 0, SettingMapping::Truth});
  rows.push_back({"Debugger", "WindowGeometry", &DebuggerWindowGeometry, 0, SettingMapping::Text, ""});
  return rows;
}();

// Each row's value as the program held it after the last read or write of the file at
// KnownPath; empty before the first (every value is then this run's own). User-interface
// thread.
std::vector<std::string> KnownValues;
std::string KnownPath;

// A stored value to its variable's and back: each mapping is the same rule both ways (the
// zoom's swap of 1 and 2 is its own inverse).
int64_t MapSetting(SettingMapping mapping, int64_t value) {
  switch (mapping) {
    case SettingMapping::KeyCode: return value & 0xFFFF;
    case SettingMapping::Truth: return value != 0 ? 1 : 0;
    case SettingMapping::Rumble: return value & 3;
    case SettingMapping::Zoom: return value == 1 ? 2 : 1;
    case SettingMapping::PadInputs:
    case SettingMapping::Count:
    case SettingMapping::Text: return value;
  }
  return value;
}

// The stored value that the file's text spells; nothing when it is not of the row's form.
std::optional<int64_t> StoredFromText(SettingMapping mapping, std::string_view text) {
  if (mapping == SettingMapping::PadInputs) return ParsePadInputs(text);
  if (mapping == SettingMapping::Count) {
    auto value = ParseProfileInteger(text);
    if (value && *value < 0) return std::nullopt;
    return value;
  }
  return ParseProfileInteger(text);
}

std::string TextFromStored(SettingMapping mapping, int64_t stored) {
  if (mapping == SettingMapping::PadInputs) return FormatPadInputs(static_cast<PadInputSet>(stored));
  return std::to_string(stored);
}

int64_t LoadVariable(const SettingVariable& variable) {
  return std::visit(
      [](auto* v) -> int64_t {
        using Stored = std::remove_pointer_t<decltype(v)>;
        if constexpr (std::is_same_v<Stored, std::string>)
          return 0;  // a Text row is read and written as text
        else if constexpr (std::is_arithmetic_v<Stored>)
          return *v;
        else
          return static_cast<int64_t>(v->load(std::memory_order_relaxed));
      },
      variable);
}

void StoreVariable(const SettingVariable& variable, int64_t value) {
  std::visit(
      [value](auto* v) {
        using Stored = std::remove_pointer_t<decltype(v)>;
        if constexpr (std::is_same_v<Stored, std::string>)
          return;
        else if constexpr (std::is_arithmetic_v<Stored>)
          *v = static_cast<Stored>(value);
        else
          v->store(static_cast<typename Stored::value_type>(value), std::memory_order_relaxed);
      },
      variable);
}

// A row's value as the program holds it, as the writer spells it: the text of a Text row
// (empty when it holds a line break), else the variable's value in the file's form.
std::string HeldValue(const SettingRow& row) {
  if (row.mapping == SettingMapping::Text) {
    std::string value = *std::get<std::string*>(row.variable);
    if (value.find_first_of("\r\n") != std::string::npos) value.clear();
    return value;
  }
  return TextFromStored(row.mapping, MapSetting(row.mapping, LoadVariable(row.variable)));
}

// A row's value as the file's text spells it, read as ReadSettings reads it (a missing or
// unreadable value is the default), in HeldValue's form.
std::string FileValue(const SettingRow& row, const ProfileText& profile) {
  if (row.mapping == SettingMapping::Text) {
    std::string text = profile.Value(row.section, row.key).value_or(row.defaultText);
    // A lone CR inside a line is text that the writer would not give back.
    if (text.find_first_of("\r\n") != std::string::npos) text = row.defaultText;
    return text;
  }
  int64_t stored = row.defaultValue;
  if (auto text = profile.Value(row.section, row.key))
    stored = StoredFromText(row.mapping, *text).value_or(row.defaultValue);
  // Through the variable's form and back, as a read and a write would take it.
  return TextFromStored(row.mapping, MapSetting(row.mapping, MapSetting(row.mapping, stored)));
}

bool IsRecentRow(const SettingRow& row) {
  return std::holds_alternative<std::string*>(row.variable) &&
         std::get<std::string*>(row.variable) >= RecentCartridges &&
         std::get<std::string*>(row.variable) < RecentCartridges + RecentCount;
}

size_t RecentIndex(const SettingRow& row) {
  return static_cast<size_t>(std::get<std::string*>(row.variable) - RecentCartridges);
}

// The recent list to write: this run's list, unless it is unchanged since the file was
// read, in which case the file's own (another copy's) stands; a changed list is followed
// by the cartridges that another copy added to the file meanwhile, up to RecentCount.
std::vector<std::string> MergedRecent(const ProfileText& profile, bool merging) {
  std::vector<std::string> ours, known, file;
  for (size_t i = 0; i < SettingRows.size(); ++i) {
    if (!IsRecentRow(SettingRows[i])) continue;
    ours.push_back(HeldValue(SettingRows[i]));
    if (merging) {
      known.push_back(KnownValues[i]);
      file.push_back(FileValue(SettingRows[i], profile));
    }
  }
  if (!merging) return ours;
  if (ours == known) return file;
  std::vector<std::string> merged;
  auto has = [](const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
  };
  for (const std::string& path : ours)
    if (!path.empty()) merged.push_back(path);
  for (const std::string& path : file)
    if (!path.empty() && !has(known, path) && !has(merged, path)) merged.push_back(path);
  merged.resize(RecentCount);
  return merged;
}

}  // namespace

std::optional<int32_t> ParseProfileInteger(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (auto value = ParseHex(text.substr(2))) return static_cast<int32_t>(*value);
    return std::nullopt;
  }
  if (!text.empty() && text[0] == '$') {
    if (auto value = ParseHex(text.substr(1))) return static_cast<int32_t>(*value);
    return std::nullopt;
  }
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string ExecutableDirectory() {
  if (!ExecutableDirectoryOverride.empty()) return ExecutableDirectoryOverride;
  std::string path(PATH_MAX, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return "./";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

void SetExecutableDirectory(const std::string& directory) {
  ExecutableDirectoryOverride = WithSlash(directory);
  std::lock_guard<std::mutex> lock(SettingsDirectoryMutex);
  ChosenSettingsDirectory.clear();
}

std::string InstalledDataDirectory() { return InstalledDataDirectoryOf(ExecutableDirectory()); }

std::string ChooseSettingsDirectory(const std::string& executableDirectory) {
  const std::string beside = WithSlash(executableDirectory);
  struct stat info {};
  // A file of that name (or a link, or anything else) is the one in use, writable or not.
  if (::lstat((beside + "ZantivarEmu.ini").c_str(), &info) == 0) return beside;
  if (::access(beside.c_str(), W_OK | X_OK) == 0 && InstalledDataDirectoryOf(beside).empty())
    return beside;
  std::string config = UserConfigDirectory();
  return config.empty() ? beside : config + "zantivar/";
}

std::string SettingsDirectory() {
  std::string executable = ExecutableDirectory();
  std::lock_guard<std::mutex> lock(SettingsDirectoryMutex);
  if (ChosenSettingsDirectory.empty()) ChosenSettingsDirectory = ChooseSettingsDirectory(executable);
  return ChosenSettingsDirectory;
}

std::string SettingsFilePath() { return SettingsDirectory() + "ZantivarEmu.ini"; }

void ReadSettings(const std::string& path) {
  ProfileText profile(LoadProfile(path).value_or(std::string()));
  KnownValues.clear();
  KnownPath = path;
  for (const SettingRow& row : SettingRows) {
    if (row.mapping == SettingMapping::Text) {
      *std::get<std::string*>(row.variable) = FileValue(row, profile);
    } else {
      int64_t stored = row.defaultValue;
      if (auto text = profile.Value(row.section, row.key))
        stored = StoredFromText(row.mapping, *text).value_or(row.defaultValue);
      StoreVariable(row.variable, MapSetting(row.mapping, stored));
    }
    KnownValues.push_back(HeldValue(row));
  }
}

bool WriteSettings(const std::string& path) {
  // A folder that cannot be made leaves the file unwritten, and so the message.
  if (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
    CreateDirectories(path.substr(0, slash));
  // Read once, every key set as the key-by-key profile writer would set it, written once.
  const std::string unable = "Unable to write to " + path;
  const std::string cap = ": the settings file would be larger than 16 MiB (" + std::to_string(TextFileMaxBytes) + " bytes)";
  FileResult read;
  auto text = LoadProfile(path, &read);
  if (!text) {
    // A file over the cap is the user's: kept as it is, and said so with the cap.
    ShowMessage(read.error == FileError::TooLarge
                    ? unable + ": it is larger than 16 MiB (" + std::to_string(TextFileMaxBytes) + " bytes)"
                    : unable,
                "Zantivar Emulator");
    return false;
  }
  ProfileText profile(std::move(*text));
  // Another copy of the program may have written the file since this one read it: a value
  // that this run left as it was read, and that the file now holds otherwise, is that
  // copy's change and stays. Everything else gets this run's value.
  const bool merging = KnownPath == path && KnownValues.size() == SettingRows.size();
  std::vector<std::string> written(SettingRows.size());
  std::vector<std::string> recent = MergedRecent(profile, merging);
  for (size_t i = 0; i < SettingRows.size(); ++i) {
    const SettingRow& row = SettingRows[i];
    const bool isRecent = IsRecentRow(row);
    const std::string value = isRecent ? recent[RecentIndex(row)] : HeldValue(row);
    if (!isRecent && merging && value == KnownValues[i] && profile.Value(row.section, row.key) &&
        FileValue(row, profile) != KnownValues[i]) {
      written[i] = KnownValues[i];
      continue;
    }
    profile.SetValue(row.section, row.key, value);
    written[i] = value;
  }
  const std::string result = profile.Text();
  // Never a file that the next start could not read.
  if (result.size() > TextFileMaxBytes) {
    ShowMessage(unable + cap, "Zantivar Emulator");
    return false;
  }
  if (!ReplaceProfile(path, result)) {
    ShowMessage(unable, "Zantivar Emulator");
    return false;
  }
  // What the file holds now is what a later write compares with; the recent list is the
  // joined one from now on.
  for (size_t i = 0; i < RecentCount; ++i) RecentCartridges[i] = recent[i];
  KnownValues = std::move(written);
  KnownPath = path;
  return true;
}
