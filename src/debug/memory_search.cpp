// SPDX-License-Identifier: MIT
// Memory search.
#include "debug/memory_search.h"

#include <cstdio>

#include "bus/machine.h"

namespace {

// Searches memory through a reader that the caller supplies and keeps the matching places for
// later narrowing. Start or StartText makes the first result list, Narrow then filters it as often
// as wanted against the values of the last look, and ResultsNow reads fresh values into copies.
// The stored kind decides how a place is read throughout. A call that fails sets why and returns
// before changing any member, so the earlier search stays usable.
bool RangeOk(uint32_t first, uint32_t last, std::string& why) {
  if (first > last || last > AddressMask) {
    why = "bad range";
    return false;
  }
  return true;
}

}  // namespace

uint32_t MemorySearch::ValueAt(uint32_t address, const ByteReader& read) const {
  // The low byte comes first: $34 at address and $12 after it read as $1234.
  if (kind_ == SearchKind::Word) return read(address) | static_cast<uint32_t>(read(address + 1)) << 8;
  return read(address);
}

bool MemorySearch::TextAt(uint32_t address, const ByteReader& read) const {
  for (std::size_t i = 0; i < text_.size(); ++i) {
    // The cast keeps text bytes above $7F comparable where char is signed.
    if (read(address + static_cast<uint32_t>(i)) != static_cast<uint8_t>(text_[i])) return false;
  }
  return true;
}

bool MemorySearch::Start(SearchKind kind, std::optional<uint32_t> value, uint32_t first, uint32_t last,
                         const ByteReader& read, std::string& why) {
  if (kind == SearchKind::Text) {
    why = "a text search takes the text";
    return false;
  }
  if (!RangeOk(first, last, why)) return false;
  if (value && *value > (kind == SearchKind::Word ? 0xFFFFu : 0xFFu)) {
    why = std::string("value out of range for a ") + (kind == SearchKind::Word ? "word" : "byte");
    return false;
  }
  // Without a value every place matches, so the size of the range is checked before anything is
  // read: 131072 addresses pass, 131073 are refused.
  if (!value && static_cast<std::size_t>(last - first) + 1 > MaxResults) {
    why = "too many places: search a range of at most " + std::to_string(MaxResults) + " bytes";
    return false;
  }
  // This has to precede the scan, since ValueAt takes the width of its read from kind_.
  kind_ = kind;
  text_.clear();
  std::vector<SearchResult> found;
  for (uint32_t a = first;; ++a) {
    // A word must fit in the range, so $100..$103 tries $100 to $102. A range of one address is
    // still tried, taking its high byte from the address after it.
    if (kind != SearchKind::Word || a < last || first == last) {
      const uint32_t v = ValueAt(a, read);
      if (!value || v == *value) found.push_back({a, v, v, v});
    }
    // Leaving after the body makes last inclusive.
    if (a == last) break;
  }
  countBefore_ = found.size();
  results_ = std::move(found);
  active_ = true;
  return true;
}

bool MemorySearch::StartText(const std::string& text, uint32_t first, uint32_t last, const ByteReader& read,
                             std::string& why) {
  if (text.empty()) {
    why = "empty text";
    return false;
  }
  if (!RangeOk(first, last, why)) return false;
  kind_ = SearchKind::Text;
  // TextAt compares with text_, so it must be set before the loop below.
  text_ = text;
  results_.clear();
  // The text must end within the range: three characters in $100..$104 can start at $100 to $102.
  // Testing a <= last first keeps the subtraction from wrapping.
  for (uint32_t a = first; a <= last && last - a + 1 >= text.size(); ++a) {
    if (TextAt(a, read)) results_.push_back({a, read(a), read(a), read(a)});
  }
  countBefore_ = results_.size();
  active_ = true;
  return true;
}

bool MemorySearch::Narrow(SearchNarrowing how, uint32_t value, const ByteReader& read, std::string& why) {
  if (!active_) {
    why = "no search to narrow (find byte, find word or find text first)";
    return false;
  }
  if (kind_ == SearchKind::Text && how != SearchNarrowing::Changed && how != SearchNarrowing::Unchanged) {
    why = "a text search narrows only by changed or unchanged";
    return false;
  }
  countBefore_ = results_.size();
  std::vector<SearchResult> kept;
  for (SearchResult r : results_) {
    bool keep;
    if (kind_ == SearchKind::Text) {
      // Texts are compared with the text searched for, not with the last look. After narrowing by
      // Changed, Unchanged therefore keeps the places where the text has come back.
      const bool still = TextAt(r.address, read);
      keep = how == SearchNarrowing::Changed ? !still : still;
    } else {
      const uint32_t now = ValueAt(r.address, read);
      switch (how) {
        case SearchNarrowing::Changed: keep = now != r.value; break;
        case SearchNarrowing::Unchanged: keep = now == r.value; break;
        case SearchNarrowing::Increased: keep = now > r.value; break;
        case SearchNarrowing::Decreased: keep = now < r.value; break;
        default: keep = now == value; break;
      }
      // The old value must move to previous before it is overwritten. A place that went from 5 to
      // 3 passes Decreased with previous 5 and value 3, and the next narrowing compares with 3.
      r.previous = r.value;
      r.value = now;
      r.now = now;
    }
    if (keep) kept.push_back(r);
  }
  results_ = std::move(kept);
  return true;
}

std::vector<SearchResult> MemorySearch::ResultsNow(const ByteReader& read, std::size_t most) const {
  // most is clamped to the number of results, as an iterator past the end would be undefined.
  std::vector<SearchResult> out(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(std::min(most, results_.size())));
  for (SearchResult& r : out) r.now = kind_ == SearchKind::Text ? read(r.address) : ValueAt(r.address, read);
  return out;
}

void MemorySearch::Clear() {
  // kind_ keeps its last setting; it is active_ that makes Narrow refuse until a new search
  // starts.
  active_ = false;
  results_.clear();
  text_.clear();
  countBefore_ = 0;
}

std::string MemorySearch::WatchText(const SearchResult& r) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, kind_ == SearchKind::Word ? "word [$%05X]" : "[$%05X]", r.address);
  return buf;
}

std::optional<SearchNarrowing> FindNarrowing(std::string_view word) {
  static const std::pair<std::string_view, SearchNarrowing> Words[] = {
      {"changed", SearchNarrowing::Changed},     {"unchanged", SearchNarrowing::Unchanged},
      {"increased", SearchNarrowing::Increased}, {"decreased", SearchNarrowing::Decreased},
      {"equal", SearchNarrowing::Equal},
  };
  for (const auto& [name, how] : Words) {
    if (name == word) return how;
  }
  return std::nullopt;
}
