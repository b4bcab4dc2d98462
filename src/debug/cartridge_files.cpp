// SPDX-License-Identifier: MIT
// The cartridge's debugging files and the watch on them.
#include "debug/cartridge_files.h"

#include <sys/stat.h>

#include "files/files.h"

// Loads the symbols and listing that go with a cartridge image, and detects later file changes by
// polling stamps. The paths are filled in before any reading, so they remain set on failure. A
// missing listing still succeeds, without lines. Look compares against the stamps taken by Watch
// or Rearm.
bool ReadCartridgeDebugFiles(const std::string& imagePath, const std::string& namedSymbols, CartridgeDebugFiles& files,
                             std::string& why) {
  files = CartridgeDebugFiles{};
  files.symbolsPath = namedSymbols.empty() ? SymbolFileBeside(imagePath) : namedSymbols;
  files.listingPath = ListingBeside(imagePath);
  if (ReadSymbolsFor(imagePath, namedSymbols, files.symbols, why) == SymbolsRead::Failed) return false;
  std::string text;
  const FileResult read = ReadWholeFile(files.listingPath, TextFileMaxBytes, text);
  if (!read) {
    if (read.error == FileError::NotFound) return true;
    why = "cannot read '" + files.listingPath + "': " + FileErrorText(read, TextFileMaxBytes);
    return false;
  }
  files.lines = ParseListing(text);
  return true;
}

// Any stat failure, not only a missing file, yields the default stamp.
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  FileStamp s;
  s.exists = true;
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

std::vector<FileStamp> FileWatcher::Stamps() const {
  std::vector<FileStamp> out;
  for (const std::string& p : paths_) out.push_back(StampOf(p));
  return out;
}

void FileWatcher::Watch(std::vector<std::string> paths) {
  paths_ = std::move(paths);
  Rearm();
}

void FileWatcher::Rearm() {
  armed_ = Stamps();
  lastLook_ = armed_;
}

FileChange FileWatcher::Look() {
  std::vector<FileStamp> now = Stamps();
  FileChange change = FileChange::None;
  // Settled needs two looks in a row to agree: armed at size 10, then seeing 20, 30, 30 gives
  // Settling, Settling, Settled. It repeats until Rearm.
  if (now != armed_) change = now == lastLook_ ? FileChange::Settled : FileChange::Settling;
  lastLook_ = std::move(now);
  return change;
}

// Leaves lastLook_ alone, so asking does not disturb the settling.
bool FileWatcher::ChangedSinceArmed() const { return Stamps() != armed_; }

// The listing is left out of these paths.
std::vector<std::string> WatchedFilesOf(const std::string& imagePath, const std::string& namedSymbols) {
  return {imagePath, namedSymbols.empty() ? SymbolFileBeside(imagePath) : namedSymbols};
}
