// SPDX-License-Identifier: MIT
// The memory search: what each search finds, and what each narrowing keeps.
#include <gtest/gtest.h>

#include <array>

#include "debug/memory_search.h"

namespace {

// A small address space the test changes between steps.
struct Memory {
  std::array<uint8_t, 0x40> bytes{};
  ByteReader reader() {
    // The reader holds a pointer to this Memory, so bytes changed later show up in the next read,
    // and it must not outlive the object. Addresses from 0x40 up read as 0 instead of indexing
    // past the array.
    return [this](uint32_t a) { return a < bytes.size() ? bytes[a] : uint8_t{0}; };
  }
};

std::vector<uint32_t> Addresses(const MemorySearch& s) {
  std::vector<uint32_t> out;
  for (const SearchResult& r : s.results()) out.push_back(r.address);
  return out;
}

TEST(MemorySearch, FindsBytesWordsTextAndEveryPlace) {
  Memory m;
  // The pairs 05 12 at $10 and $20 serve two searches: the byte 5, and the word 0x1205 stored low
  // byte first.
  m.bytes[0x10] = 5;
  m.bytes[0x11] = 0x12;
  m.bytes[0x20] = 5;
  m.bytes[0x21] = 0x12;
  m.bytes[0x30] = 'H', m.bytes[0x31] = 'i', m.bytes[0x32] = '!';
  MemorySearch s;
  std::string why;
  ASSERT_TRUE(s.Start(SearchKind::Byte, 5, 0, 0x3F, m.reader(), why));
  EXPECT_EQ(Addresses(s), (std::vector<uint32_t>{0x10, 0x20}));
  ASSERT_TRUE(s.Start(SearchKind::Word, 0x1205, 0, 0x3F, m.reader(), why));
  EXPECT_EQ(Addresses(s), (std::vector<uint32_t>{0x10, 0x20}));
  EXPECT_EQ(s.WatchText(s.results()[0]), "word [$00010]");
  // The pair at $10 is out as well, because it starts one below the range.
  ASSERT_TRUE(s.Start(SearchKind::Word, 0x1205, 0x11, 0x20, m.reader(), why));
  EXPECT_TRUE(s.results().empty());  // the word at $20 runs past the range
  ASSERT_TRUE(s.StartText("Hi!", 0, 0x3F, m.reader(), why));
  EXPECT_EQ(Addresses(s), (std::vector<uint32_t>{0x30}));
  // Without a value every address matches, and both ends count: $08 to $0F gives eight results.
  ASSERT_TRUE(s.Start(SearchKind::Byte, std::nullopt, 0x08, 0x0F, m.reader(), why));
  EXPECT_EQ(s.results().size(), 8u);
  EXPECT_EQ(s.WatchText(s.results()[0]), "[$00008]");

  EXPECT_FALSE(s.Start(SearchKind::Byte, 0x100, 0, 0x3F, m.reader(), why));
  EXPECT_EQ(why, "value out of range for a byte");
  EXPECT_FALSE(s.Start(SearchKind::Byte, 1, 0x20, 0x10, m.reader(), why));
  EXPECT_EQ(why, "bad range");
  // A search without a value over all 0x100000 addresses is refused; only the refusal is checked,
  // not its message.
  EXPECT_FALSE(s.Start(SearchKind::Byte, std::nullopt, 0, 0xFFFFF, m.reader(), why));
  EXPECT_FALSE(s.StartText("", 0, 0x3F, m.reader(), why));
}

TEST(MemorySearch, NarrowingKeepsWhatMovedAsAsked) {
  // Four places from 10: one goes up, one down, one stays, one becomes 7.
  struct Case {
    SearchNarrowing how;
    uint32_t value;
    std::vector<uint32_t> kept;
  };
  // After the change the places hold 11, 9, 10 and 7. Equal compares with the value given, not
  // with the earlier byte: 10 keeps place 2 alone, though all four began at 10.
  const Case cases[] = {
      {SearchNarrowing::Changed, 0, {0, 1, 3}},
      {SearchNarrowing::Unchanged, 0, {2}},
      {SearchNarrowing::Increased, 0, {0}},
      {SearchNarrowing::Decreased, 0, {1, 3}},
      {SearchNarrowing::Equal, 7, {3}},
      {SearchNarrowing::Equal, 10, {2}},
  };
  for (const Case& c : cases) {
    Memory m;
    for (int i = 0; i < 4; ++i) m.bytes[static_cast<std::size_t>(i)] = 10;
    MemorySearch s;
    std::string why;
    ASSERT_TRUE(s.Start(SearchKind::Byte, 10, 0, 0x3F, m.reader(), why));
    m.bytes[0] = 11, m.bytes[1] = 9, m.bytes[3] = 7;
    ASSERT_TRUE(s.Narrow(c.how, c.value, m.reader(), why)) << why;
    EXPECT_EQ(Addresses(s), c.kept) << static_cast<int>(c.how);
    EXPECT_EQ(s.countBefore(), 4u);
    // The results still carry the byte the first search saw, even where it has changed since.
    for (const SearchResult& r : s.results()) EXPECT_EQ(r.previous, 10u);
  }
}

TEST(MemorySearch, StepsCompareWithTheStepBeforeNotWithLooksInBetween) {
  Memory m;
  m.bytes[4] = 1;
  MemorySearch s;
  std::string why;
  // Every address from 0 is a result, so index 4 below is also address 4.
  ASSERT_TRUE(s.Start(SearchKind::Byte, std::nullopt, 0, 7, m.reader(), why));
  m.bytes[4] = 2;
  EXPECT_EQ(s.ResultsNow(m.reader(), 8)[4].now, 2u);  // a look changes nothing
  // The search saw 1 and the look saw 2. Had the look become the new base, 2 against 2 would not
  // count as increased.
  ASSERT_TRUE(s.Narrow(SearchNarrowing::Increased, 0, m.reader(), why));
  EXPECT_EQ(Addresses(s), (std::vector<uint32_t>{4}));
  ASSERT_TRUE(s.Narrow(SearchNarrowing::Unchanged, 0, m.reader(), why));  // 2 against 2
  EXPECT_EQ(Addresses(s), (std::vector<uint32_t>{4}));
  // A text narrows only by whether it is still there.
  m.bytes[0x10] = 'A';
  ASSERT_TRUE(s.StartText("A", 0x10, 0x10, m.reader(), why));
  // The refusal leaves the search intact: the narrowing by Changed below still works on its one
  // result.
  EXPECT_FALSE(s.Narrow(SearchNarrowing::Increased, 0, m.reader(), why));
  EXPECT_EQ(why, "a text search narrows only by changed or unchanged");
  m.bytes[0x10] = 'B';
  ASSERT_TRUE(s.Narrow(SearchNarrowing::Changed, 0, m.reader(), why));
  EXPECT_EQ(s.results().size(), 1u);
  s.Clear();
  // After Clear there is no search left to narrow, so this fails.
  EXPECT_FALSE(s.Narrow(SearchNarrowing::Changed, 0, m.reader(), why));
}

}  // namespace
