// SPDX-License-Identifier: MIT
// Telling whether two paths name one file, through stat.
#include "files/path_clash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <tuple>

namespace {

// What a path stands for: a file that exists (its device and inode), or a name in a
// directory that exists (the directory's device and inode, and the name), or, where
// neither is there, the text itself.
struct FileKey {
  int kind = 0;  // 0 a file, 1 a name in a directory, 2 the text alone
  uint64_t device = 0, inode = 0;
  std::string name;

  bool operator<(const FileKey& o) const {
    return std::tie(kind, device, inode, name) < std::tie(o.kind, o.device, o.inode, o.name);
  }
};

// A symbolic link that leads nowhere is written through (WriteFileAtomically creates its
// target): such an output is keyed by where the link leads.
std::string Resolved(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(4096, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return target;
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = target.rfind('/');
    target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
  }
  return target;
}

std::optional<FileKey> KeyOf(const std::string& path, bool mayBeMissing) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileKey{0, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
  if (!mayBeMissing) return std::nullopt;
  const std::string target = Resolved(path);
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (::stat(directory.c_str(), &st) == 0)
    return FileKey{1, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), name};
  return FileKey{2, 0, 0, target};
}

}  // namespace

std::optional<PathClash> FindPathClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  // Sorted by key, so that a batch of many runs is checked in n log n.
  std::map<FileKey, const NamedFile*> inputKeys, outputKeys;
  for (const NamedFile& input : inputs) {
    if (input.path.empty()) continue;
    if (std::optional<FileKey> key = KeyOf(input.path, false)) inputKeys.emplace(*key, &input);
  }
  for (const NamedFile& output : outputs) {
    if (output.path.empty()) continue;
    const FileKey key = *KeyOf(output.path, true);
    if (auto in = inputKeys.find(key); in != inputKeys.end()) return PathClash{output, *in->second, false};
    if (auto out = outputKeys.find(key); out != outputKeys.end()) return PathClash{output, *out->second, true};
    outputKeys.emplace(key, &output);
  }
  return std::nullopt;
}

std::string PathClashText(const PathClash& clash) {
  return clash.output.what + " '" + clash.output.path + "' names the same file as " + clash.other.what + " '" +
         clash.other.path + "'";
}
