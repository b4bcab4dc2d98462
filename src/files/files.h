// SPDX-License-Identifier: MIT
// The two file operations of the project: read a whole regular file with a cap, and write
// a file atomically. Every program reads its inputs and writes its outputs through them.
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <string>
#include <string_view>

// Why an operation failed.
enum class FileError {
  None,
  NotFound,     // the path (or a directory on it) does not exist
  NotRegular,   // a directory, a device, a FIFO, a socket: never opened for its bytes
  TooLarge,     // more bytes than the caller's cap
  NoAccess,     // permission denied, or a read-only target
  NoSpace,      // the file system is full or the quota is spent
  LinkLoop,     // too many symbolic links on the way
  Other,        // any other failure of the system (the errno is kept)
};

struct FileResult {
  FileError error = FileError::None;
  int systemError = 0;  // errno of the failing call, 0 when the rule itself refused

  explicit operator bool() const { return error == FileError::None; }
};

// A short lower-case reason for a message: "no such file", "not a regular file",
// "larger than 16777216 bytes", ... (cap is the read's cap, for TooLarge).
std::string FileErrorText(const FileResult& result, std::size_t cap = 0);

// What a read does with a file longer than its cap.
enum class OverCap {
  Refuse,  // TooLarge, and bytes is left empty
  Cut,     // the first cap bytes (a cartridge image is cut at the address space's end)
};

// The cap for text inputs: an assembler source or an included file, a settings file.
constexpr std::size_t TextFileMaxBytes = std::size_t{16} << 20;

// Reads the whole regular file at path into bytes, at most cap bytes. The path is opened
// without blocking (a FIFO with no writer does not hang the open) and refused unless it
// is a regular file, so that a FIFO, a device such as /dev/zero or a directory is never
// read. Symbolic links are followed. On failure bytes is empty.
FileResult ReadWholeFile(const std::string& path, std::size_t cap, std::string& bytes,
                         OverCap overCap = OverCap::Refuse);

// Writes bytes to path so that path is at every moment either its old content or the
// new one, whole: a temporary file in the target's directory, flushed to disk, renamed
// over the target. On any failure only the temporary file is removed; the target is left
// as it was. A target that exists and is not a regular file is refused and left alone,
// as is a regular file that cannot be written (read-only). A symbolic link is written
// through: the file it leads to is replaced, in that file's directory, and the link
// stays. A new file gets the mode 0666 less the umask, a replaced one keeps its mode.
// beforeReplace, when set, is called with the temporary file's path once it is complete
// and flushed, just before the rename (tests stop a process there).
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                               const std::function<void(const std::string&)>& beforeReplace = {});

// The same atomic write for a file produced piece by piece, with memory independent of its
// length: Open makes the temporary file beside the target (the target's rules are those of
// WriteFileAtomically), Write appends to it, Commit flushes it and renames it over the
// target. A writer destroyed or aborted before Commit removes its temporary file and leaves
// the target as it was. WriteFileAtomically is Open, one Write and Commit.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  FileResult Open(const std::string& path);
  // Appends bytes; after a failure every later Write and the Commit fail with it.
  FileResult Write(std::string_view bytes);
  FileResult Commit(const std::function<void(const std::string&)>& beforeReplace = {});
  // Removes the temporary file (nothing when none is open).
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string target_, temporary_;
  bool exists_ = false;
  mode_t mode_ = 0;
  FileResult failed_;
};
