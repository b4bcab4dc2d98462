// The user's settings in "ZantivarEmu.ini" beside the executable: the key map and the four
// options, read once at start-up and written once at shutdown.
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

// The settings file's full path: ExecutableDirectory() followed by "ZantivarEmu.ini".
std::string SettingsFilePath();

// Fills KeyMap, SoundEnabled, RumbleStrength, ZoomDivisor and GreyEmulation from the file
// at path; whatever is missing or unreadable takes its default. The caller sets the menu
// check marks from those variables afterwards.
void ReadSettings(const std::string& path);

// Writes the same settings key by key into the file at path, keeping everything else in
// it. On the first key that cannot be written it shows "Unable to write to <path>" and
// returns false without writing the keys after it.
bool WriteSettings(const std::string& path);

// An integer value's text as the profile file reads it: "0x"/"0X" followed by at least one
// digit, or "$", mean hexadecimal (up to 32 bits, taken as two's complement), anything else
// is signed decimal. Nothing when the text is not a valid number of its form.
std::optional<int32_t> ParseProfileInteger(std::string_view text);

// Called after each key's new file is complete and flushed beside the old one, just before
// it replaces it. Set only by tests (to stop the process at that point); null otherwise.
extern void (*SettingsBeforeReplace)(const std::string& temporaryPath);
