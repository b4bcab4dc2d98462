// SPDX-License-Identifier: MIT
// The play features' side of the shell that needs no toolkit: the recent cartridges, the
// hotkeys' names, the settings of the [Play] section, and where save-state slots and
// screenshots are kept (beside the settings file).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

// ---- Recent cartridges ----

constexpr int RecentCount = 8;

// The last cartridges opened, newest first, no two the same; empty entries at the end.
// [Play] Recent1..Recent8. User-interface thread.
extern std::string RecentCartridges[RecentCount];

// Puts path first, dropping an older entry of the same path and the oldest when all are
// taken. A path the settings file could not hold (empty, or with a line break) is left out.
void RememberRecent(const std::string& path);

// Drops path from the list (a cartridge that has gone), closing the gap.
void ForgetRecent(const std::string& path);

// ---- [Play] ----

// The rewind ring's length in seconds (0: off), as read from the settings; the program
// hands it to SetRewindSeconds at start-up. User-interface thread.
extern std::atomic<int32_t> RewindSecondsSetting;

// ---- [AutoState] ----

// 1: a state is saved when the program ends and resumed at the next load of the same
// cartridge (by its CRC-32) in a later run; 0 (the default): neither. User-interface thread.
extern std::atomic<uint8_t> SaveStateOnExit;

// ---- [Window] ----

// The main window's place at the last exit, "X,Y" in the desktop's coordinates; empty
// before the first. User-interface thread.
extern std::string WindowPosition;

// ---- Hotkeys ----

// The play commands that keys call, in the order of the [Hotkeys] section.
enum HotkeyIndex : int {
  HotkeyPause,
  HotkeyFrameAdvance,
  HotkeyFastForward,        // held
  HotkeyFastForwardToggle,
  HotkeyRewind,             // held
  HotkeySaveState1,         // .. HotkeySaveState1 + 8
  HotkeyLoadState1 = HotkeySaveState1 + 9,
  HotkeyScreenshot = HotkeyLoadState1 + 9,
  HotkeyFullScreen,
  HotkeyFullScreenAlternative,
  HotkeyOpenCartridge,
  HotkeyReset,
  HotkeyExit,
  HotkeyUndoSaveState,
  HotkeyUndoLoadState,
  HotkeyReloadCartridge,    // the same cartridge file loaded again
  HotkeyRecordMovie,
  HotkeyPlayMovie,
  HotkeyStopMovie,
  HotkeyCount
};

constexpr int StateSlotCount = 9;

// Each command's key, with its modifiers, as Qt names it ("Ctrl+P", "Shift+F1", "Tab",
// "QuoteLeft"); empty for none. [Hotkeys], filled by the settings reader with the
// defaults in its table. User-interface thread.
extern std::string HotkeyKeys[HotkeyCount];

// The key name of each command in the settings file ("Pause", "SaveState1", ...), and its
// default key ("Ctrl+P", "Shift+F1", ...).
extern const char* const HotkeyNames[HotkeyCount];
extern const char* const DefaultHotkeys[HotkeyCount];

// ---- Files beside the settings ----

// A cartridge's name as its files use it: the file name without its folder and without
// its last extension ("games/Demo.min" gives "Demo").
std::string CartridgeName(const std::string& cartridgePath);

// The folders for states and screenshots beside the settings file at settingsPath:
// its folder followed by "states/" and "screenshots/".
std::string StatesDirectory(const std::string& settingsPath);
std::string ScreenshotsDirectory(const std::string& settingsPath);

// The folder the movie dialogs start in: the settings file's folder followed by "movies/";
// and the name they propose for a cartridge's movie: "<movies>/<name>.zmv".
std::string MoviesDirectory(const std::string& settingsPath);
std::string MoviePathFor(const std::string& settingsPath, const std::string& cartridgePath);

// The file of save-state slot 1..9 of a cartridge: "<states>/<name>.ss<slot>".
std::string StateSlotPath(const std::string& settingsPath, const std::string& cartridgePath, int slot);

// The same slot's file named with the cartridge's CRC-32 as well, for a cartridge whose
// plain slot file holds another cartridge's state: "<states>/<name>-<CRC>.ss<slot>", the
// CRC in eight upper-case hexadecimal digits.
std::string CrcStateSlotPath(const std::string& settingsPath, const std::string& cartridgePath,
                             uint32_t cartridgeCrc, int slot);

// The state saved on exit ([AutoState] SaveOnExit): "<states>/<name>-<CRC>.auto".
std::string ExitStatePath(const std::string& settingsPath, const std::string& cartridgePath, uint32_t cartridgeCrc);

// Where a slot file's previous contents are kept by a save, for "Undo Save State": the
// slot's path followed by ".undo".
std::string UndoSavePath(const std::string& slotPath);

// The two screenshot files of a moment: "<screenshots>/<name>-YYYYMMDD-HHMMSS.png" for
// the window, and the same with "-lcd" before ".png" for the bare LCD (time is local);
// with a number n above 1, "-n" after the time, for a second shot within that second.
struct ScreenshotPaths {
  std::string window;
  std::string lcd;
};
ScreenshotPaths ScreenshotPathsFor(const std::string& settingsPath, const std::string& cartridgePath,
                                   const std::tm& time, int n = 1);
