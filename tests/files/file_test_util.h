// SPDX-License-Identifier: MIT
// Helpers for the tests of file handling: a temporary directory, files of every kind in
// it, a run with a time-out that fails instead of hanging, and a small full file system.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace file_test {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zantivar-files-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Directories made read-only by a test are opened again first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes text to path with plain POSIX calls (the code under test is not used to make its
// own fixtures); false if it could not.
inline bool PutFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// The file's bytes, or "<missing>" when it cannot be opened as a regular file.
inline std::string FileText(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "<missing>";
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return "<not a regular file>";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string text;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// What is at path: "file", "dir", "fifo", "chr", "link", "missing", "other".
inline std::string KindAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISDIR(st.st_mode)) return "dir";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "chr";
  if (S_ISLNK(st.st_mode)) return "link";
  return "other";
}

// Runs body in a child process and gives its exit status, or -1 when it did not end
// within the time-out (the child is then killed): a body that hangs fails its test
// instead of hanging the suite.
inline int RunWithTimeout(const std::function<int()>& body, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  if (child < 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// What a program run gave: its exit status (-1 when it did not end within the time-out
// and was killed, 128 + N when signal N ended it) and what it wrote.
struct ProgramRun {
  int status = -2;
  std::string out, err;
};

// Runs the program with exactly these arguments (no shell between), its standard input
// empty, and reads back its two outputs.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::seconds timeout = std::chrono::seconds(30)) {
  TempDir capture;
  const std::string out = capture / "out", err = capture / "err";
  ProgramRun run;
  run.status = RunWithTimeout(
      [&] {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) return 125;
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        return 126;
      },
      timeout);
  run.out = FileText(out);
  run.err = FileText(err);
  return run;
}

// A 64 KiB tmpfs mounted on a directory of its own and filled to the last byte, for the
// full-disk cases. Only root can mount: Skipped() says why it is not there otherwise.
class FullFileSystem {
 public:
  FullFileSystem() {
    if (::geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root";
      return;
    }
    if (dir_.Path().empty() || ::mkdir((dir_ / "fs").c_str(), 0755) != 0) {
      why_ = "no temporary directory";
      return;
    }
    path_ = dir_ / "fs";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,nr_inodes=64") != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      path_.clear();
      return;
    }
    mounted_ = true;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  // The reason the file system is not there, or empty.
  const std::string& Skipped() const { return why_; }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Takes every byte that is left (call after putting the files a case starts from).
  bool Fill() {
    const std::string filler = path_ + "/.filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'F');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return true;
  }

 private:
  TempDir dir_;
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace file_test
