// SPDX-License-Identifier: MIT
// The static-storage check's fixture: one object of each kind of static storage that the
// check must find, and the read-only tables it must pass over. Compiled as the layers are
// (tests/layers/layer_objects.cmake) and never linked; nothing calls it.
#include <atomic>
#include <vector>

// Writable: each of these is a finding.
static int FileCounter;                      // zero-filled, internal
static int FileTotal = 4;                    // initialised, internal
int SharedCounter = 3;                       // initialised, external
namespace {
std::atomic<int> AnonymousFlag{0};
}  // namespace
thread_local int ThreadCounter;
struct Holder {
  static int Member;
};
int Holder::Member = 5;

// A function-local static built at run time, and its guard variable.
const std::vector<int>& DecodedOnce() {
  static const std::vector<int> table = {1, 2, 3};
  return table;
}
int CountCalls() {
  static int calls;
  return ++calls;
}
inline int InlineCounter() {
  static int count;
  return ++count;
}
int UseInlineCounter() { return InlineCounter(); }

// Read-only: tables of numbers, and tables of pointers that only relocation writes.
static const int Limits[4] = {1, 2, 3, 4};
constexpr int Steps[3] = {7, 8, 9};
static const char* const Names[] = {"one", "two"};

// Every object above used, so that no compiler leaves one out as unused.
int UseEverything(int i) {
  AnonymousFlag.fetch_add(1);
  ThreadCounter += i;
  return Limits[i & 3] + Steps[i % 3] + Names[i & 1][0] + FileCounter++ + FileTotal + SharedCounter +
         Holder::Member + DecodedOnce()[0] + CountCalls() + UseInlineCounter();
}
