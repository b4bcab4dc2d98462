// SPDX-License-Identifier: MIT
// Where the main window opens: at the place remembered from the last exit ([Window]
// Position), kept on a screen, and a little aside for each other copy of the program that
// is running. Plain data; the window passes its screens' areas in.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A rectangle in the desktop's coordinates (a screen's area free of panels).
struct PlaceArea {
  int x, y, width, height;
};

struct PlacePoint {
  int x, y;
  bool operator==(const PlacePoint&) const = default;
};

// "X,Y" as [Window] Position holds it (decimal, either may be negative, blanks around the
// numbers allowed); nothing for anything else.
std::optional<PlacePoint> ParseWindowPosition(const std::string& text);
std::string FormatWindowPosition(PlacePoint point);

// How far each further running copy's window opens from the first's, down and right.
constexpr int CopyOffset = 32;

// The top-left corner for a window of width x height: the remembered point, or centred on
// the primary area (areas[primary]) when there is none; then moved by copyIndex times
// CopyOffset; then kept whole inside the area it overlaps most (the primary one when it
// overlaps none), its top-left corner first when it is larger than the area. With no
// area at all, the point as it is (the origin when none is remembered).
PlacePoint PlaceMainWindow(int width, int height, const std::vector<PlaceArea>& areas, std::size_t primary,
                           std::optional<PlacePoint> remembered, int copyIndex);

// This copy's number among the copies of the program running with the settings folder
// folder: 0 for the first, 1 for the second, ... Each copy holds a lock on
// "<folder>running/copy-<n>.lock" for as long as this object lives (the system lets go of
// it when the process ends, however it ends), and takes the lowest number not held. 0
// when the folder does not exist yet (it is made by the settings' first write) or cannot
// hold the locks.
class RunningCopy {
 public:
  explicit RunningCopy(const std::string& folder);
  ~RunningCopy();
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
  int Index() const { return index_; }

 private:
  int index_ = 0;
  int fd_ = -1;
};
