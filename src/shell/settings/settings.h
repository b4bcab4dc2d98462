// SPDX-License-Identifier: MIT
// The user's settings in "ZantivarEmu.ini" (beside the executable, or in the user's
// configuration folder for an installed program): the key map, the four options and the
// pads' layout, read once at start-up and written once at shutdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The directory of the running executable, ending in '/', or the one set below.
std::string ExecutableDirectory();

// Makes ExecutableDirectory() return directory (tests point it at a temporary one);
// an empty directory goes back to the executable's own.
void SetExecutableDirectory(const std::string& directory);

// The folder that holds the settings file in use, ending in '/'. It is the executable's
// own folder (a portable copy, the build folder) when "ZantivarEmu.ini" is already there,
// or when that folder can be written and is not the bin folder of an installed tree
// (InstalledDataDirectory() below). Otherwise it is the user's configuration folder:
// "$XDG_CONFIG_HOME/zantivar/", by default "$HOME/.config/zantivar/", created on the first
// write. With no home either, the executable's folder again. Decided on the first call and
// kept for the run; SetExecutableDirectory decides again. Everything kept beside the
// settings file goes into this folder.
std::string SettingsDirectory();

// The choice above for an executable in executableDirectory, made now from the files
// there and the environment (XDG_CONFIG_HOME, HOME), without keeping it.
std::string ChooseSettingsDirectory(const std::string& executableDirectory);

// The settings file's full path: SettingsDirectory() followed by "ZantivarEmu.ini".
std::string SettingsFilePath();

// The program's data folder of an installed tree, ending in '/' ("<prefix>/share/zantivar/",
// beside the executable's "<prefix>/bin/"), when it exists; empty otherwise.
std::string InstalledDataDirectory();

// Fills KeyMap, SoundEnabled, the shake's strength, ZoomDivisor, GreyEmulation and PadLayout
// from the file at path; whatever is missing or unreadable takes its default. The caller
// sets the menu check marks from those variables afterwards.
void ReadSettings(const std::string& path);

// Writes the same settings into the file at path, keeping everything else in it: the file
// is read once, each key set as a key-by-key profile writer would set it, and the result
// replaces the file in one atomic write; a missing folder of path is created first
// (CreateDirectories). When that fails it shows "Unable to write to <path>" and returns
// false, the file as it was; a file over the 16 MiB read cap, or one that the settings
// would grow past it, is left as it is with "Unable to write to <path>: ..." naming the cap.
// Another copy of the program may have written the file since this run read it (or last
// wrote it): the file is read at the time of the write, and a value that this run did not
// change while the file's now differs from what this run read is left as the file has it.
// The recent cartridges are one list: this run's, followed by those another copy added.
bool WriteSettings(const std::string& path);

// An integer value's text as the profile file reads it: "0x"/"0X" followed by at least one
// digit, or "$", mean hexadecimal (up to 32 bits, taken as two's complement), anything else
// is signed decimal. Nothing when the text is not a valid number of its form.
std::optional<int32_t> ParseProfileInteger(std::string_view text);

// Called after the new file is complete and flushed beside the old one, just before it
// replaces it. Set only by tests (to stop the process at that point); null otherwise.
extern void (*SettingsBeforeReplace)(const std::string& temporaryPath);
