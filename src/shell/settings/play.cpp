// SPDX-License-Identifier: MIT
// The recent cartridges, the hotkeys' names and the paths of the play features' files.
#include "shell/settings/play.h"

#include <algorithm>
#include <cstdio>


// Keeps the play features' settings in globals and builds the names of their files. The settings
// table points straight at these variables, so reading the settings file fills them and writing
// takes their values. RememberRecent goes through ForgetRecent, which keeps the recent list free
// of duplicates and gaps. The path functions only join strings and never touch the disk: most take
// the settings file's folder, a subfolder, CartridgeName's result and a suffix.
std::string RecentCartridges[RecentCount];
std::atomic<int32_t> RewindSecondsSetting{10};
std::string HotkeyKeys[HotkeyCount];
std::atomic<uint8_t> SaveStateOnExit{0};
std::string WindowPosition;

// An entry's position is its HotkeyIndex value: "SaveState1" stands at 5, "LoadState1" at 14. A
// command added to the enum needs its entry at the same place here and in DefaultHotkeys, or later
// names shift and the last pointer is null.
const char* const HotkeyNames[HotkeyCount] = {
    "Pause",      "FrameAdvance", "FastForward", "FastForwardToggle", "Rewind",     "SaveState1", "SaveState2",
    "SaveState3", "SaveState4",   "SaveState5",  "SaveState6",        "SaveState7", "SaveState8", "SaveState9",
    "LoadState1", "LoadState2",   "LoadState3",  "LoadState4",        "LoadState5", "LoadState6", "LoadState7",
    "LoadState8", "LoadState9",   "Screenshot",  "FullScreen",        "FullScreenAlternative",
    "OpenCartridge", "Reset",     "Exit",        "UndoSaveState",     "UndoLoadState",
    "ReloadCartridge",
    "RecordMovie", "PlayMovie", "StopMovie",
};

const char* const DefaultHotkeys[HotkeyCount] = {
    "Ctrl+P",   "Ctrl+N",   "Tab",      "Shift+Tab", "QuoteLeft", "Shift+F1", "Shift+F2", "Shift+F3",
    "Shift+F4", "Shift+F5", "Shift+F6", "Shift+F7",  "Shift+F8",  "Shift+F9", "F1",       "F2",
    "F3",       "F4",       "F5",       "F6",        "F7",        "F8",       "F9",       "F12",
    "Alt+Return", "F11",    "Ctrl+O",   "Ctrl+R",    "Ctrl+Q",
    "Shift+F10", "F10",
    "Ctrl+Shift+R",
    "Ctrl+Shift+M", "Ctrl+M", "Ctrl+Alt+M",
};

void RememberRecent(const std::string& path) {
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return;
  ForgetRecent(path);
  // With path dropped first, only a full list of other paths loses its oldest entry. Remembering C
  // in A, B, C leaves A, B, shifts them by one and gives C, A, B.
  std::move_backward(RecentCartridges, RecentCartridges + RecentCount - 1, RecentCartridges + RecentCount);
  RecentCartridges[0] = path;
}

void ForgetRecent(const std::string& path) {
  // std::remove closes the gap in order but leaves unspecified strings behind the new end, so
  // those are emptied.
  std::string* end = std::remove(RecentCartridges, RecentCartridges + RecentCount, path);
  std::fill(end, RecentCartridges + RecentCount, std::string());
}

std::string CartridgeName(const std::string& cartridgePath) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
  std::string name = cartridgePath.substr(cartridgePath.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in front is no extension: ".min" stays whole, while "a.b.min" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

namespace {

// The settings file's folder, ending in '/' ("./" for a bare file name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

std::string StatesDirectory(const std::string& settingsPath) { return FolderOf(settingsPath) + "states/"; }
std::string ScreenshotsDirectory(const std::string& settingsPath) { return FolderOf(settingsPath) + "screenshots/"; }

std::string MoviesDirectory(const std::string& settingsPath) { return FolderOf(settingsPath) + "movies/"; }

std::string MoviePathFor(const std::string& settingsPath, const std::string& cartridgePath) {
  return MoviesDirectory(settingsPath) + CartridgeName(cartridgePath) + ".zmv";
}

std::string StateSlotPath(const std::string& settingsPath, const std::string& cartridgePath, int slot) {
  return StatesDirectory(settingsPath) + CartridgeName(cartridgePath) + ".ss" + std::to_string(slot);
}

std::string CrcStateSlotPath(const std::string& settingsPath, const std::string& cartridgePath,
                             uint32_t cartridgeCrc, int slot) {
  // The dash, eight digits and the terminator take 10 of the 16 bytes; a CRC of 0x1A2B gives
  // "-00001A2B".
  char crc[16];
  std::snprintf(crc, sizeof crc, "-%08X", static_cast<unsigned>(cartridgeCrc));
  return StatesDirectory(settingsPath) + CartridgeName(cartridgePath) + crc + ".ss" + std::to_string(slot);
}

std::string ExitStatePath(const std::string& settingsPath, const std::string& cartridgePath, uint32_t cartridgeCrc) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "-%08X", static_cast<unsigned>(cartridgeCrc));
  return StatesDirectory(settingsPath) + CartridgeName(cartridgePath) + crc + ".auto";
}

std::string UndoSavePath(const std::string& slotPath) { return slotPath + ".undo"; }

ScreenshotPaths ScreenshotPathsFor(const std::string& settingsPath, const std::string& cartridgePath,
                                   const std::tm& time, int n) {
  char stamp[48];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are written as 202401.
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  std::string base = ScreenshotsDirectory(settingsPath) + CartridgeName(cartridgePath) + stamp;
  if (n > 1) base += "-" + std::to_string(n);
  return ScreenshotPaths{base + ".png", base + "-lcd.png"};
}
