// SPDX-License-Identifier: MIT
// Reading a whole regular file with a cap, and writing a file atomically, on POSIX calls.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

FileResult Failure(FileError error, int systemError = 0) { return FileResult{error, systemError}; }

FileResult SystemFailure(int systemError) {
  switch (systemError) {
    case ENOENT:
    case ENOTDIR:
      return Failure(FileError::NotFound, systemError);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return Failure(FileError::NoAccess, systemError);
    case ENOSPC:
    case EDQUOT:
      return Failure(FileError::NoSpace, systemError);
    case ELOOP:
      return Failure(FileError::LinkLoop, systemError);
    case EISDIR:
      return Failure(FileError::NotRegular, systemError);
    default:
      return Failure(FileError::Other, systemError);
  }
}

// A path the system can take: not empty, no NUL inside.
bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

void Close(int fd) {
  // A close interrupted by a signal has closed the descriptor on Linux: never retried.
  ::close(fd);
}

// The directory part of a path: "." for a bare name, "/" for a file in the root.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path that a write lands on: path itself, or the end of its chain of symbolic links
// (which need not exist yet: a dangling link creates its target).
FileResult FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};
      return SystemFailure(errno);
    }
    if (!S_ISLNK(st.st_mode)) return {};
    std::string link(4096, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return SystemFailure(errno);
    if (static_cast<std::size_t>(length) >= link.size()) return Failure(FileError::Other, ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(length));
    target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  return Failure(FileError::LinkLoop, ELOOP);
}

bool WriteAll(int fd, std::string_view bytes, int& systemError) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      systemError = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Numbers the temporary files of one process, so that two writes at once never share one.
std::atomic<unsigned> TemporaryCount{0};

// A temporary file beside target, created exclusively: its descriptor and its path.
int CreateTemporary(const std::string& target, std::string& temporary, int& systemError) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // Short enough for any file system's name limit, whatever the target's name.
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = directory + "." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(TemporaryCount.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    // Left by an earlier process of the same id: take the next number.
    if (errno != EEXIST) {
      systemError = errno;
      return -1;
    }
  }
  systemError = EEXIST;
  return -1;
}

// Flushes the directory's entry of a file just renamed into it; a failure here loses
// nothing that the rename has not already made visible, so it is not reported.
void SyncDirectory(const std::string& target) {
  const int fd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  Close(fd);
}

}  // namespace

std::string FileErrorText(const FileResult& result, std::size_t cap) {
  switch (result.error) {
    case FileError::None: return "no error";
    case FileError::NotFound: return "no such file";
    case FileError::NotRegular: return "not a regular file";
    case FileError::TooLarge: return "larger than " + std::to_string(cap) + " bytes";
    case FileError::NoAccess: return result.systemError == EROFS ? "read-only file system" : "permission denied";
    case FileError::NoSpace: return "no space left on the device";
    case FileError::LinkLoop: return "too many symbolic links";
    case FileError::Other: break;
  }
  return result.systemError != 0 ? std::strerror(result.systemError) : "failed";
}

FileResult ReadWholeFile(const std::string& path, std::size_t cap, std::string& bytes, OverCap overCap) {
  bytes.clear();
  if (!Usable(path)) return Failure(FileError::NotFound, ENOENT);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemFailure(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    Close(fd);
    return SystemFailure(error);
  }
  if (!S_ISREG(st.st_mode)) {
    Close(fd);
    return Failure(FileError::NotRegular);
  }
  if (overCap == OverCap::Refuse && static_cast<uint64_t>(st.st_size) > cap) {
    Close(fd);
    return Failure(FileError::TooLarge);
  }
  // Reads of a regular file block as usual; drop the flag so that none comes back short.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  // One byte past the cap tells a file that grew past it since the fstat.
  const std::size_t limit = overCap == OverCap::Refuse ? cap + 1 : cap;
  const std::size_t expected = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  std::size_t done = 0;
  bytes.resize(std::min(limit, expected > 0 ? expected + 1 : std::size_t{4096}));
  while (done < limit) {
    if (done == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      Close(fd);
      bytes.clear();
      return SystemFailure(error);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  Close(fd);
  if (done > cap) {
    bytes.clear();
    return Failure(FileError::TooLarge);
  }
  bytes.resize(done);
  return {};
}

FileResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                               const std::function<void(const std::string&)>& beforeReplace) {
  AtomicFileWriter writer;
  if (FileResult opened = writer.Open(path); !opened) return opened;
  if (FileResult written = writer.Write(bytes); !written) return written;
  return writer.Commit(beforeReplace);
}

FileResult AtomicFileWriter::Open(const std::string& path) {
  Abort();
  failed_ = {};
  if (!Usable(path)) return Failure(FileError::NotFound, ENOENT);
  if (FileResult followed = FollowLinks(path, target_); !followed) return followed;

  struct stat old {};
  exists_ = ::stat(target_.c_str(), &old) == 0;
  if (exists_ && !S_ISREG(old.st_mode)) return Failure(FileError::NotRegular);
  // A read-only file stays so: writing through a rename would otherwise replace it.
  if (exists_ && ::access(target_.c_str(), W_OK) != 0) return SystemFailure(errno);
  mode_ = old.st_mode & 07777;

  int systemError = 0;
  fd_ = CreateTemporary(target_, temporary_, systemError);
  if (fd_ < 0) return SystemFailure(systemError);
  return {};
}

FileResult AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return failed_ ? Failure(FileError::Other, EBADF) : failed_;
  if (!failed_) return failed_;
  int systemError = 0;
  if (!WriteAll(fd_, bytes, systemError)) failed_ = SystemFailure(systemError);
  return failed_;
}

FileResult AtomicFileWriter::Commit(const std::function<void(const std::string&)>& beforeReplace) {
  if (fd_ < 0) return failed_ ? Failure(FileError::Other, EBADF) : failed_;
  int systemError = 0;
  bool written = static_cast<bool>(failed_);
  if (!written) systemError = failed_.systemError;
  if (written && exists_ && ::fchmod(fd_, mode_) != 0) {
    systemError = errno;
    written = false;
  }
  if (written && ::fsync(fd_) != 0) {
    systemError = errno;
    written = false;
  }
  if (::close(fd_) != 0 && written) {
    systemError = errno;
    written = false;
  }
  fd_ = -1;
  if (written && beforeReplace) beforeReplace(temporary_);
  if (written && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    systemError = errno;
    written = false;
  }
  if (!written) {
    ::unlink(temporary_.c_str());
    const FileResult failure = failed_ ? SystemFailure(systemError) : failed_;
    failed_ = failure;
    return failure;
  }
  SyncDirectory(target_);
  return {};
}

void AtomicFileWriter::Abort() {
  if (fd_ < 0) return;
  Close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}
