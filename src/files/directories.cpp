// SPDX-License-Identifier: MIT
#include "files/directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as one.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreateDirectories(const std::string& directory) {
  if (directory.empty() || IsDirectory(directory)) return !directory.empty();
  std::string path = directory;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  // mkdir makes one level only, so parents come first: with nothing there, "a/b/c" recurses on
  // "a/b", then "a", which has no slash.
  if (slash != std::string::npos && slash > 0 && !CreateDirectories(path.substr(0, slash)))
    return false;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // A plain file of that name also gives EEXIST, hence the second look.
  return errno == EEXIST && IsDirectory(path);  // made by another process meanwhile
}
