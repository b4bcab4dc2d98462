// SPDX-License-Identifier: MIT
// The golden suite's files: the cases, their expected pictures and dumps, and what a
// failure leaves behind.
#include "headless/golden.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "bus/machine.h"
#include "files/files.h"
#include "files/png_writer.h"
#include "headless/batch.h"

namespace fs = std::filesystem;

namespace {

// Reads golden cases from a directory, compares a run's pictures and state dumps with the stored
// ones, and can store new ones. ReadGoldenSuite fills each case through ReadCaseFile; the shots
// taken for it then go to CompareGoldenCase or RebaselineGoldenCase. Both name files through
// GoldenFrameName, so the one finds what the other wrote. WritePng writes the pictures with filter
// 0 only, while DecodeRgbPng undoes all five PNG row filters, so an RGB picture saved again by
// another tool can still be read.
constexpr uint64_t MaxCheckFrame = 1'000'000'000;
// More of an expected file than this is not read: a picture is a few hundred bytes, a
// dump about 30 KB.
constexpr std::size_t ExpectedFileLimit = 4u << 20;

// The \r is trimmed as well, so that a case file with CRLF line ends reads the same.
std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// Reads the case file; an empty string, or why it cannot be used.
std::string ReadCaseFile(const fs::path& file, GoldenCase& c) {
  std::string text;
  if (const FileResult read = ReadWholeFile(file.string(), TextFileMaxBytes, text); !read)
    return "cannot read " + file.string() + ": " + FileErrorText(read, TextFileMaxBytes);
  bool haveRun = false;
  std::size_t number = 0;
  // With <= a last line without a newline is handled like the others. A text that ends in a
  // newline gives one more, empty line, which is skipped; at then passes the size and the loop
  // ends.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    std::vector<std::string> words;
    std::string why;
    if (!SplitArguments(line, words, why)) return where + why;
    // words[0] exists: the trimmed line is not empty and does not start with a blank, so a
    // successful split gives at least one word.
    if (words[0] == "run") {
      if (haveRun) return where + "a second run line";
      if (words.size() < 2) return where + "run needs a cartridge";
      c.run.assign(words.begin() + 1, words.end());
      haveRun = true;
    } else if (words[0] == "check") {
      if (words.size() < 2) return where + "check needs frames";
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        uint64_t frame = 0;
        // Ten characters are enough for MaxCheckFrame, and the largest ten-digit number fits
        // easily in 64 bits, so the sum below cannot overflow before the range is checked.
        bool digits = !w.empty() && w.size() <= 10;
        for (char ch : w) {
          digits = digits && ch >= '0' && ch <= '9';
          if (digits) frame = frame * 10 + static_cast<uint64_t>(ch - '0');
        }
        if (!digits || frame > MaxCheckFrame)
          return where + "'" + w + "' is not a frame from 0 to " + std::to_string(MaxCheckFrame);
        c.checks.push_back(frame);
      }
    } else {
      return where + "'" + words[0] + "' is neither run nor check";
    }
  }
  if (!haveRun) return "no run line";
  if (c.checks.empty()) return "no check line";
  // unique drops only neighbours that are equal, so the sort must come first. Several check lines
  // add up: 60 10 and then 60 leave 10, 60.
  std::sort(c.checks.begin(), c.checks.end());
  c.checks.erase(std::unique(c.checks.begin(), c.checks.end()), c.checks.end());
  return "";
}

bool ReadExpected(const fs::path& path, std::string& bytes) {
  return static_cast<bool>(ReadWholeFile(path.string(), ExpectedFileLimit, bytes));
}

// Where two dumps first differ: the member and the byte of its value, for a person.
std::string FirstDumpDifference(const std::string& expected, const std::string& actual) {
  // If one dump is the beginning of the other, this ends at the length of the shorter one.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // The member whose value holds the difference: the last "name": before it.
  const std::size_t colon = expected.rfind("\":", at);
  if (colon == std::string::npos) return "differs at its start";
  // colon is the index of the quote that closes the name, so the search for the opening quote
  // starts one before it.
  const std::size_t open = expected.rfind('"', colon - 1);
  if (open == std::string::npos) return "differs";
  const std::string name = expected.substr(open + 1, colon - open - 1);
  std::string text = "differs first in \"" + name + "\"";
  const std::size_t value = colon + 2;
  // Only a quoted value gets a position; for others the name must do. at > value also keeps the
  // subtraction below from wrapping when the difference is at the opening quote or before it.
  if (value < expected.size() && expected[value] == '"' && at > value) {
    // Two hex digits make a byte, counted from after the opening quote. In {"ram":"00A1" the value
    // starts at index 7; a difference at index 10 gives (10 - 7 - 1) / 2 = 1, reported as 0x1001.
    const std::size_t byte = (at - value - 1) / 2;
    // The colours take three bytes a dot: on a display 96 dots wide, byte 290 belongs to dot 96,
    // reported as (0, 1).
    char where[48];
    if (name == "ram")
      std::snprintf(where, sizeof where, " at 0x%04zX", static_cast<std::size_t>(0x1000) + byte);
    else if (name == "lcd_pixels")
      std::snprintf(where, sizeof where, " at dot (%zu, %zu)", byte % LcdWidth, byte / LcdWidth);
    else if (name == "lcd_colours")
      std::snprintf(where, sizeof where, " at dot (%zu, %zu)", byte / 3 % LcdWidth, byte / 3 / LcdWidth);
    else
      std::snprintf(where, sizeof where, " at byte %zu", byte);
    text += where;
  }
  return text;
}

FileResult WriteText(const fs::path& path, const std::string& text) { return WriteFileAtomically(path.string(), text); }

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

// Cases are added to the vector, which is not cleared first. False means that the directory cannot
// be used or that cases is still empty at the end; one bad case file does not fail the suite.
bool ReadGoldenSuite(const fs::path& suite, std::vector<GoldenCase>& cases, std::string& why) {
  std::error_code ec;
  if (!fs::is_directory(suite, ec)) {
    why = "'" + suite.string() + "' is not a directory";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(suite, ec)) {
    std::error_code none;  // an entry that is gone or not a case is no case
    if (!entry.is_directory(none) || !fs::is_regular_file(entry.path() / "case", none)) continue;
    GoldenCase c;
    c.name = entry.path().filename().string();
    c.dir = entry.path();
    // A case that cannot be used is kept with its reason, so that the caller can report it by name
    // instead of losing it.
    c.refusal = ReadCaseFile(entry.path() / "case", c);
    cases.push_back(std::move(c));
  }
  if (ec) {
    why = "cannot read the directory '" + suite.string() + "'";
    return false;
  }
  if (cases.empty()) {
    why = "'" + suite.string() + "' holds no case (a directory with a file named case)";
    return false;
  }
  // Directory iteration has no promised order; sorting by name keeps the order of the cases the
  // same from run to run.
  std::sort(cases.begin(), cases.end(), [](const GoldenCase& a, const GoldenCase& b) { return a.name < b.name; });
  return true;
}

// Six digits are a minimum, not a limit: 60 gives frame-000060, and 1000000000 keeps its ten
// digits. Changing the format would orphan the expected files already stored.
std::string GoldenFrameName(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu", static_cast<unsigned long long>(frame));
  return name;
}

// Both pictures must hold LcdDots * 3 bytes; their sizes are not checked here.
std::vector<uint8_t> GoldenDifferencePicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  std::vector<uint8_t> out(static_cast<std::size_t>(LcdDots) * 3);
  for (std::size_t dot = 0; dot < static_cast<std::size_t>(LcdDots); ++dot) {
    const uint8_t* e = &expected[dot * 3];
    const uint8_t* a = &actual[dot * 3];
    uint8_t* o = &out[dot * 3];
    if (e[0] != a[0] || e[1] != a[1] || e[2] != a[2]) {
      o[0] = 0xFF;
      o[1] = 0;
      o[2] = 0;
    } else {
      // Equal dots fade to a pale copy: 0 becomes 191 and 255 becomes 63 + 191 = 254. No channel
      // falls below 191, so a pale dot cannot be taken for the pure red of a difference.
      for (int i = 0; i < 3; ++i) o[i] = static_cast<uint8_t>(e[i] / 4 + 0xBF);
    }
  }
  return out;
}

// An empty report means that each shot matched. Shots are judged one by one, and a mismatch does
// not keep the later ones from being compared.
std::string CompareGoldenCase(const GoldenCase& c, const std::vector<GoldenShot>& shots,
                              const std::function<fs::path()>& failures) {
  std::string report;
  auto note = [&report](const std::string& text) { report += (report.empty() ? "" : "; ") + text; };
  for (const GoldenShot& shot : shots) {
    const std::string name = GoldenFrameName(shot.frame);
    const std::string frame = "frame " + std::to_string(shot.frame) + ": ";
    std::string pngBytes, dump;
    const bool havePicture = ReadExpected(c.dir / (name + ".png"), pngBytes);
    const bool haveDump = ReadExpected(c.dir / (name + ".json"), dump);
    if (!havePicture || !haveDump) {
      note(frame + "no expected " + (havePicture ? name + ".json" : name + ".png") + " (--rebaseline writes them)");
      continue;
    }
    int width = 0, height = 0;
    std::vector<uint8_t> expected;
    bool pictureDiffers = false;
    if (!DecodeRgbPng(pngBytes, width, height, expected) || width != LcdWidth || height != LcdHeight) {
      note(frame + name + ".png is not a 96 x 64 RGB picture");
      // A black picture of the right size stands in for the unreadable one, because
      // GoldenDifferencePicture and WritePng below need a full set of dots.
      expected.assign(shot.lcd.size(), 0);
      pictureDiffers = true;
    } else if (expected != shot.lcd) {
      // Counts dots, not bytes: a dot with three changed channels adds one. The size check above
      // makes expected as long as an LCD picture.
      std::size_t dots = 0;
      for (std::size_t i = 0; i < shot.lcd.size(); i += 3)
        dots += !std::equal(&shot.lcd[i], &shot.lcd[i] + 3, &expected[i]);
      note(frame + "the LCD differs in " + std::to_string(dots) + " dots");
      pictureDiffers = true;
    }
    const bool dumpDiffers = dump != shot.state;
    if (dumpDiffers) note(frame + "the state dump " + FirstDumpDifference(dump, shot.state));
    if (!pictureDiffers && !dumpDiffers) continue;

    std::error_code ec;
    // Asked for only once a shot differs, so a suite that passes leaves no folder behind on this
    // account.
    const fs::path folder = failures();
    if (folder.empty()) continue;  // no folder could be made: the line still says what differs
    const fs::path into = folder / c.name;
    fs::create_directories(into, ec);
    const fs::path base = into / name;
    WritePng(base.string() + "-expected.png", LcdWidth, LcdHeight, expected);
    WritePng(base.string() + "-actual.png", LcdWidth, LcdHeight, shot.lcd);
    WritePng(base.string() + "-difference.png", LcdWidth, LcdHeight, GoldenDifferencePicture(expected, shot.lcd));
    WriteText(base.string() + "-expected.json", dump);
    WriteText(base.string() + "-actual.json", shot.state);
  }
  return report;
}

// Returns an empty string, or why the first failed write failed. Old files are removed only after
// each shot has been written, so a failed write leaves the stale ones in place.
std::string RebaselineGoldenCase(const GoldenCase& c, const std::vector<GoldenShot>& shots) {
  std::vector<std::string> kept;
  for (const GoldenShot& shot : shots) {
    const std::string name = GoldenFrameName(shot.frame);
    const fs::path png = c.dir / (name + ".png"), json = c.dir / (name + ".json");
    if (FileResult r = WritePng(png.string(), LcdWidth, LcdHeight, shot.lcd); !r)
      return "cannot write " + png.string() + ": " + FileErrorText(r);
    if (FileResult r = WriteText(json, shot.state); !r) return "cannot write " + json.string() + ": " + FileErrorText(r);
    kept.push_back(png.filename().string());
    kept.push_back(json.filename().string());
  }
  // The expected files of frames no longer checked go.
  std::error_code ec;
  // Collected first and removed afterwards, because whether a directory iterator notices removals
  // made while it runs is unspecified.
  std::vector<fs::path> stale;
  for (const fs::directory_entry& entry : fs::directory_iterator(c.dir, ec)) {
    const std::string file = entry.path().filename().string();
    // Only names of this form may go; the case file itself and other files beside it stay. When a
    // case that checked 10 and 60 now checks 10 alone, the two files of frame-000060 are removed.
    const bool expectedFile = file.rfind("frame-", 0) == 0 &&
                              (entry.path().extension() == ".png" || entry.path().extension() == ".json");
    if (expectedFile && std::find(kept.begin(), kept.end(), file) == kept.end()) stale.push_back(entry.path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
  return "";
}

// The out parameters may already have been changed when this returns false, so they count only on
// true.
bool DecodeRgbPng(const std::string& text, int& width, int& height, std::vector<uint8_t>& rgb) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t size = text.size();
  if (size < 8 || !std::equal(Signature, Signature + 8, bytes)) return false;
  std::vector<uint8_t> packed;
  bool header = false;
  // 12 bytes are the length, type and CRC, the size of a chunk without data.
  for (std::size_t at = 8; at + 12 <= size;) {
    const uint32_t length = Be32(bytes + at);
    // The loop condition keeps size - at - 12 from wrapping, and this check keeps the data and its
    // CRC inside the text.
    if (length > size - at - 12) return false;
    const std::string type(reinterpret_cast<const char*>(bytes + at + 4), 4);
    const uint8_t* data = bytes + at + 8;
    if (type == "IHDR") {
      // 8 bits, RGB, deflate, filter 0, no interlace; a picture of our LCD's size or so.
      if (length != 13 || data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      width = static_cast<int>(Be32(data));
      height = static_cast<int>(Be32(data + 4));
      // The limits are checked before memory is taken: the largest picture allowed needs (4096 * 3
      // + 1) * 4096 bytes for raw, about 50 MB.
      if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
      header = true;
    } else if (type == "IDAT") {
      // PNG allows one zlib stream to be cut into several IDAT chunks, so the pieces are joined
      // before they are inflated.
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  std::vector<uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height));
  // Goes in as the room available and comes out as the bytes inflated. A stream that gives fewer
  // than height full rows is refused, rather than leaving the rest as zeros.
  uLongf rawLength = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawLength, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawLength != raw.size())
    return false;
  rgb.assign(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = &raw[(rowBytes + 1) * static_cast<std::size_t>(y)];
    uint8_t* row = &rgb[rowBytes * static_cast<std::size_t>(y)];
    const uint8_t* up = y > 0 ? row - rowBytes : nullptr;
    const uint8_t filter = in[0];
    for (std::size_t x = 0; x < rowBytes; ++x) {
      // The neighbours are the same channel of the dot to the left, above, and above left; outside
      // the picture they count as 0. They are read from decoded output, so rows must be done top
      // to bottom and bytes left to right.
      const int a = x >= 3 ? row[x - 3] : 0, b = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          // Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b
          // = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is taken.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return false;
      }
      // The sum wraps modulo 256, as the filters require: 0xF0 + 0x20 gives 0x10.
      row[x] = static_cast<uint8_t>(in[1 + x] + predicted);
    }
  }
  return true;
}
