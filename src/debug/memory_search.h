// SPDX-License-Identifier: MIT
// Memory search, as a cheat search goes: find a byte, a 16-bit value or a text in a range
// of the address space (or take every place, the value not yet known), then, after
// running, narrow the results by how each value moved since the last look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug/watch_list.h"

enum class SearchKind : uint8_t { Byte, Word, Text };
enum class SearchNarrowing : uint8_t { Changed, Unchanged, Increased, Decreased, Equal };

struct SearchResult {
  uint32_t address = 0;
  uint32_t value = 0;     // at the last step (the search or a narrowing; a text: its first byte)
  uint32_t previous = 0;  // at the step before
  uint32_t now = 0;       // filled by ResultsNow
};

class MemorySearch {
 public:
  // The most results kept: a search that finds more keeps none and says so (narrow the
  // range, or give a value).
  static constexpr std::size_t MaxResults = 1u << 17;

  // Every address of first..last (inclusive) where value lies (a byte, or a word low byte
  // first), or every address of the range with no value. False with why when the
  // range or the value is bad.
  bool Start(SearchKind kind, std::optional<uint32_t> value, uint32_t first, uint32_t last, const ByteReader& read,
             std::string& why);
  // Every address of first..last where text begins.
  bool StartText(const std::string& text, uint32_t first, uint32_t last, const ByteReader& read, std::string& why);
  // Keeps the results whose value now, against the one at the last look, has moved as
  // asked (Equal: is `value`); the value now becomes the last look. A text narrows only by
  // Changed (no longer there) and Unchanged.
  bool Narrow(SearchNarrowing how, uint32_t value, const ByteReader& read, std::string& why);
  // The first `most` results with their values now (the steps' values stay as they were).
  std::vector<SearchResult> ResultsNow(const ByteReader& read, std::size_t most) const;
  void Clear();

  bool active() const { return active_; }
  SearchKind kind() const { return kind_; }
  const std::vector<SearchResult>& results() const { return results_; }
  std::size_t countBefore() const { return countBefore_; }  // before the last narrowing
  const std::string& text() const { return text_; }

  // The watch expression for a result: "[$01F03]", "word [$01F10]" (a text: its first byte).
  std::string WatchText(const SearchResult& result) const;

 private:
  uint32_t ValueAt(uint32_t address, const ByteReader& read) const;
  bool TextAt(uint32_t address, const ByteReader& read) const;

  bool active_ = false;
  SearchKind kind_ = SearchKind::Byte;
  std::string text_;
  std::vector<SearchResult> results_;
  std::size_t countBefore_ = 0;
};

// "changed", "unchanged", "increased", "decreased", "equal".
std::optional<SearchNarrowing> FindNarrowing(std::string_view word);
