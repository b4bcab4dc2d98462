// SPDX-License-Identifier: MIT
// The golden-image suite of zantivar-headless --golden: a directory of cases, each a run
// of a cartridge (driven by a movie or held keys) and the frames at which its LCD picture
// and state dump must equal the expected files kept beside it.
//
// A case is a directory of the suite that holds a file named "case":
//   # a comment
//   run CARTRIDGE [--movie FILE] [--hold NAME:FIRST-LAST]... [--load-state FILE]
//       [--grey on|off] [--zoom 1|2]
//   check FRAME...
// The cartridge is found in the suite's cartridge directory, the movie and the state in
// the case's own directory (unless their paths are absolute). The expected files of frame
// F are frame-F.png (the LCD's 96 x 64 dots as shaded, as --lcd writes them) and
// frame-F.json (the dump --state writes), F written with six digits at least.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct GoldenCase {
  std::string name;             // the directory's name
  std::filesystem::path dir;
  std::vector<std::string> run;  // the run line's words after "run"
  std::vector<uint64_t> checks;  // ascending, each once
  std::string refusal;           // why the case file cannot be used, or empty
};

// Every case of the suite, by name. False, with why, when suite is not a directory or
// holds no case.
bool ReadGoldenSuite(const std::filesystem::path& suite, std::vector<GoldenCase>& cases, std::string& why);

// What a run showed at one of its checks.
struct GoldenShot {
  uint64_t frame = 0;
  std::vector<uint8_t> lcd;  // RR GG BB of the 96 x 64 dots
  std::string state;         // the state dump
};

// The expected files' names for a frame: "frame-000060".
std::string GoldenFrameName(uint64_t frame);

// Compares the shots with the case's expected files. Empty when all are equal; otherwise
// what differs, frame by frame, and for each such frame the expected, the actual and a
// difference picture (and both dumps) are written into <failures()>/<case name>/
// (failures is called only when something differs, and may be called from several
// threads at once).
std::string CompareGoldenCase(const GoldenCase& c, const std::vector<GoldenShot>& shots,
                              const std::function<std::filesystem::path()>& failures);

// Writes the shots as the case's expected files, and removes expected files of frames the
// case no longer checks. Empty, or why a file could not be written.
std::string RebaselineGoldenCase(const GoldenCase& c, const std::vector<GoldenShot>& shots);

// The difference picture: each dot that differs red, each other one the expected colour
// faded toward white. Both pictures 96 x 64 RGB.
std::vector<uint8_t> GoldenDifferencePicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

// The 8-bit RGB picture of a PNG file that is not interlaced (what the PNG writer writes,
// and what a picture editor saves as RGB), or false.
bool DecodeRgbPng(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgb);
