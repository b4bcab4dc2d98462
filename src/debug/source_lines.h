// SPDX-License-Identifier: MIT
// The source line of each instruction, from the listing zantivar-asm writes (--listing):
// "AAAAA  BYTES...  SOURCE" for a line that puts bytes at AAAAA, blanks in place of the
// address for one that puts none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourceLine {
  uint32_t address = 0;
  uint32_t length = 0;    // bytes the line puts there
  int listingLine = 0;    // 1-based, in the listing: which line it is
  std::string text;       // the source as written, without the blanks around it
};

class SourceLines {
 public:
  SourceLines() = default;
  explicit SourceLines(std::vector<SourceLine> lines);

  // The line whose bytes start at address; null if none does.
  const SourceLine* At(uint32_t address) const;
  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  const std::vector<SourceLine>& lines() const { return lines_; }

 private:
  std::vector<SourceLine> lines_;  // by address; the first line at an address kept
};

// Reads a listing's text; lines that put no bytes (comments, labels, equates) are left out.
SourceLines ParseListing(std::string_view text);

// The listing that goes with an image: its name with the extension replaced by .lst.
std::string ListingBeside(const std::string& imagePath);
