// SPDX-License-Identifier: MIT
// Whether a run would write over one of its own files: an output that names an input of
// the run, or another output of it, by any name or link.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A file a run reads or writes, and what named it: "--lcd", "the cartridge", "-o".
struct NamedFile {
  std::string what;
  std::string path;
};

// Two entries that name one file: the output, and the input or earlier output it names.
struct PathClash {
  NamedFile output;
  NamedFile other;
  bool otherIsOutput = false;
};

// The first output that names the same file as an input, or as an output before it.
// Files that exist compare by device and inode (so that another spelling, a hard link or
// a symbolic link is found); an output that does not exist yet compares by the directory
// it would be made in (device and inode) and its name, which is how two outputs of one
// run that are both still missing are told apart. Inputs that do not exist clash with
// nothing. Empty paths are skipped.
std::optional<PathClash> FindPathClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// "--lcd 'g.st' names the same file as --load-state 'g.st'"
std::string PathClashText(const PathClash& clash);
