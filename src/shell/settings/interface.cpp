// SPDX-License-Identifier: MIT
// The [Interface] settings and the bundled cartridges' folder.
#include "shell/settings/interface.h"

#include <sys/stat.h>

#include "shell/settings/settings.h"

// Holds the [Interface] values that the settings table reads and writes through pointers, and
// picks the Open dialog's folder by testing candidates on the disk at each call.
std::atomic<uint8_t> OnScreenMessagesSetting{1};
std::atomic<uint8_t> PauseWhenInactiveSetting{0};
std::atomic<uint8_t> FullScreenLcdOnlySetting{0};
std::atomic<uint8_t> StartHintShownSetting{0};
std::string CartridgeFolderSetting;

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string BundledCartridgesDirectory() {
  // InstalledDataDirectory() is empty or ends in '/'. Without the empty test, a bare "cartridges"
  // would be looked up in the working folder.
  if (const std::string data = InstalledDataDirectory(); !data.empty() && IsFolder(data + "cartridges"))
    return data + "cartridges/";
  if (const std::string beside = ExecutableDirectory() + "cartridges"; IsFolder(beside)) return beside + "/";
  return std::string();
}

std::string OpenDialogStartDirectory() {
  // A remembered folder that has since gone fails this test.
  if (IsFolder(CartridgeFolderSetting)) return CartridgeFolderSetting;
  return BundledCartridgesDirectory();
}
