// SPDX-License-Identifier: MIT
// The main window's place at start-up, and the running copies' numbers.
#include "shell/window/window_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "files/directories.h"

namespace {

// Works out where the window opens and which number this copy counts with. The number comes from
// the first lock file that can be locked, and the lock lasts as long as the object keeps its
// descriptor open. Placement turns a copy number into an offset first and picks and clamps to an
// area afterwards, so the offset cannot push a window that fits off its area.
constexpr int MaxCopies = 64;

std::optional<int> ParseCoordinate(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // "12a" stops before the a and is refused, as is a number too large for int.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

long long Overlap(const PlaceArea& a, int x, int y, int width, int height) {
  const long long w = std::min<long long>(a.x + a.width, x + width) - std::max(a.x, x);
  const long long h = std::min<long long>(a.y + a.height, y + height) - std::max(a.y, y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::optional<PlacePoint> ParseWindowPosition(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto x = ParseCoordinate(std::string_view(text).substr(0, comma));
  auto y = ParseCoordinate(std::string_view(text).substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return PlacePoint{*x, *y};
}

std::string FormatWindowPosition(PlacePoint point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

PlacePoint PlaceMainWindow(int width, int height, const std::vector<PlaceArea>& areas, std::size_t primary,
                           std::optional<PlacePoint> remembered, int copyIndex) {
  if (primary >= areas.size()) primary = 0;
  PlacePoint at = remembered.value_or(PlacePoint{0, 0});
  if (!remembered && !areas.empty()) {
    const PlaceArea& a = areas[primary];
    at = {a.x + (a.width - width) / 2, a.y + (a.height - height) / 2};
  }
  const int offset = std::clamp(copyIndex, 0, MaxCopies) * CopyOffset;
  at.x += offset;
  at.y += offset;
  if (areas.empty()) return at;
  std::size_t best = primary;
  long long most = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const long long overlap = Overlap(areas[i], at.x, at.y, width, height);
    // Strictly greater, so equal overlaps keep the earlier area and no overlap at all keeps the
    // primary one.
    if (overlap > most) {
      most = overlap;
      best = i;
    }
  }
  const PlaceArea& a = areas[best];
  // The outer max must come last: in an area from 0 to 1920, a window 800 wide at 1500 moves to
  // 1120, while one 2000 wide gets -80 from the min and then 0.
  at.x = std::max(a.x, std::min(at.x, a.x + a.width - width));
  at.y = std::max(a.y, std::min(at.y, a.y + a.height - height));
  return at;
}

RunningCopy::RunningCopy(const std::string& folder) {
  // The settings folder itself is made by the settings' first write, not here.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  const std::string locks = folder + "running/";
  if (!CreateDirectories(locks)) return;
  for (int n = 0; n < MaxCopies; ++n) {
    const std::string path = locks + "copy-" + std::to_string(n) + ".lock";
    // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
    // alive after this copy ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      index_ = n;
      return;
    }
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK means another copy holds this number, so the next is tried; after other errors
    // the index stays 0.
    if (error != EWOULDBLOCK) return;
  }
}

RunningCopy::~RunningCopy() {
  if (fd_ >= 0) ::close(fd_);
}
