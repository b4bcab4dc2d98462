// SPDX-License-Identifier: MIT
// Fuzzes the assembler's include graph: the input is up to four files, parted by NUL
// bytes (main.s, a.inc, b.inc, d.bin), which include and .incbin each other by those
// names; "big.inc" is a 1 MiB comment line, so that includes which multiply meet the cap
// on all the bytes read, and "huge.inc" a file over the cap. Whatever the graph, the
// result is an image or errors with a place, the bytes read stay within the cap (plus the
// one read that passes it), and the files listed as read are the ones read, once each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "asm/assembler.h"
#include "files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const char* const Names[] = {"main.s", "a.inc", "b.inc", "d.bin"};
  static const std::string Big = ";" + std::string((1 << 20) - 2, 'x') + "\n";
  std::map<std::string, std::string> files;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  for (const char* name : Names) {
    if (begin > input.size()) break;
    std::size_t end = input.find('\0', begin);
    if (end == std::string::npos) end = input.size();
    files[name] = input.substr(begin, end - begin);
    begin = end + 1;
  }
  std::size_t bytesRead = 0, largestRead = 0;
  std::set<std::string> readOk;
  AsmResult result = Assemble("main.s", [&](const std::string& path, std::string& contents) {
    if (path == "huge.inc") {
      contents = ReaderTooLarge;
      return false;
    }
    auto it = files.find(path);
    if (path == "big.inc") contents = Big;
    else if (it != files.end()) contents = it->second;
    else return false;
    bytesRead += contents.size();
    largestRead = std::max(largestRead, contents.size());
    readOk.insert(path);
    return true;
  });
  if (result.ok != result.errors.empty()) std::abort();
  for (const AsmError& e : result.errors) {
    if (e.line < 1 || e.column < 1 || e.message.empty()) std::abort();
  }
  if (result.image.size() > 0x100000) std::abort();
  if (!result.ok && (!result.image.empty() || !result.listing.empty() || !result.labels.empty())) std::abort();
  // The cap holds over every file read: at most one read goes past it, and is refused.
  if (bytesRead > TextFileMaxBytes + largestRead) std::abort();
  // Each file is listed once, and only files that were read.
  std::set<std::string> listed;
  for (const NamedFile& f : result.inputs) {
    if (!listed.insert(f.path).second || !readOk.count(f.path)) std::abort();
  }
  if (result.ok && listed != readOk) std::abort();
  return 0;
}
