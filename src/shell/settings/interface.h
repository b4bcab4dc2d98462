// SPDX-License-Identifier: MIT
// The desktop program's [Interface] settings (the on-screen messages, the pause when the
// program loses the focus, what full screen shows, the start-up hint and the Open
// dialog's folder) and where the bundled cartridges are.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// [Interface] OnScreenMessages: short messages drawn over the picture (1, the default) or
// none (0).
extern std::atomic<uint8_t> OnScreenMessagesSetting;
// [Interface] PauseWhenInactive: the machine pauses while another program has the focus
// (0, the default: it runs on).
extern std::atomic<uint8_t> PauseWhenInactiveSetting;
// [Interface] FullScreenLcdOnly: full screen shows the LCD alone (1) or the whole
// handheld (0, the default).
extern std::atomic<uint8_t> FullScreenLcdOnlySetting;
// [Interface] StartHintShown: 1 once the start with no cartridge has shown how to open
// one; it is shown only while this is 0.
extern std::atomic<uint8_t> StartHintShownSetting;
// [Interface] CartridgeFolder: the folder the Open dialog was last left in; empty at
// first. User-interface thread.
extern std::string CartridgeFolderSetting;

// The folder of the bundled cartridges, ending in '/': "<data>/cartridges/" of an installed
// tree (InstalledDataDirectory()), else "cartridges/" beside the executable (the build
// tree) when it is a folder; empty when neither is.
std::string BundledCartridgesDirectory();

// The folder the Open dialog starts in: CartridgeFolderSetting while it is a folder,
// else the bundled cartridges' folder; empty (the working folder) when neither is.
std::string OpenDialogStartDirectory();
