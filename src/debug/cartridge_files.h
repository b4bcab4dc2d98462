// SPDX-License-Identifier: MIT
// The files of a cartridge that the debugger reads beside its image (the labels, the
// listing), and a watch on them for a reload when a rebuild writes them again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/source_lines.h"
#include "debug/symbols.h"

// What the debugger knows of a cartridge besides its bytes.
struct CartridgeDebugFiles {
  SymbolTable symbols;
  SourceLines lines;
  std::string symbolsPath;  // the file read (or looked for)
  std::string listingPath;
};

// The labels (the file named, else the .sym beside the image, which may be missing) and
// the listing beside the image (which may be missing). False with why when a file there
// cannot be read or the labels do not parse.
bool ReadCartridgeDebugFiles(const std::string& imagePath, const std::string& namedSymbols, CartridgeDebugFiles& files,
                             std::string& why);

// A file's size and modification time, or that it is not there.
struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// What a look at the watched files finds, against the stamps taken when the watch began
// (or was last rearmed).
enum class FileChange : uint8_t {
  None,      // all as they were
  Settling,  // changed, and still changing since the look before: a build may be writing
  Settled,   // changed, and the same as at the look before: time to reload (it stays
             // Settled until Rearm)
};

// Polls the stamps of a few files; a front end looks now and then (twice a second, say)
// and reloads on Settled. Plain data: one thread uses it.
class FileWatcher {
 public:
  FileWatcher() = default;
  explicit FileWatcher(std::vector<std::string> paths) { Watch(std::move(paths)); }

  // Watches these files from now on.
  void Watch(std::vector<std::string> paths);
  // Takes the stamps now as the ones to compare with (after a reload).
  void Rearm();
  FileChange Look();
  // Whether any file differs from the stamps taken at Watch or Rearm.
  bool ChangedSinceArmed() const;
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<FileStamp> Stamps() const;

  std::vector<std::string> paths_;
  std::vector<FileStamp> armed_;
  std::vector<FileStamp> lastLook_;
};

// The files a reload of the image follows: the image and its labels.
std::vector<std::string> WatchedFilesOf(const std::string& imagePath, const std::string& namedSymbols);
