// SPDX-License-Identifier: MIT
// The Python module's C++ below the bindings: the scripted machine (plain runs, hooks that
// end runs early and resume, states) and the batch's pool of threads. Built in every build,
// the sanitizers' included, where the module itself is not.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debug/symbols.h"
#include "files/files.h"
#include "machine/cartridge.h"
#include "python/scripted_machine.h"
#include "python/worker_pool.h"

namespace {

// Reports a failed read with EXPECT rather than ASSERT, since ASSERT can't be used in a function
// that returns a value; the caller then goes on with whatever the image holds.
std::string Image(const char* name) {
  std::string image;
  EXPECT_TRUE(ReadCartridgeImage((std::filesystem::path(ZANTIVAR_CARTRIDGES) / name).string(), image));
  return image;
}

std::unique_ptr<ScriptedMachine> Make(const char* name) {
  return std::make_unique<ScriptedMachine>(Image(name), SymbolTable());
}

// A callback's true lets the run go on, and false ends it before the hooked instruction.
bool GoOn(int) { return true; }

TEST(ScriptedMachine, RunsTheFramesAskedForAndStatesRoundTrip) {
  auto a = Make("demo.min");
  EXPECT_EQ(a->Run(90, GoOn), 90u);
  EXPECT_EQ(a->frame(), 90u);
  const std::vector<uint8_t> saved = a->SaveState();
  a->Run(40, GoOn);
  auto b = Make("demo.min");
  ASSERT_EQ(b->LoadState(saved.data(), saved.size()), StateError::None);
  b->Run(40, GoOn);
  EXPECT_EQ(a->SaveState(), b->SaveState());
}

TEST(ScriptedMachine, ARefusedStateLeavesTheMachine) {
  auto demo = Make("demo.min");
  auto keys = Make("keys.min");
  demo->Run(20, GoOn);
  keys->Run(5, GoOn);
  const std::vector<uint8_t> before = demo->SaveState();
  std::vector<uint8_t> other = keys->SaveState();
  // The bytes kept are demo's own, so the cartridge matches and only the missing rest can be the
  // reason for the refusal.
  std::vector<uint8_t> cut(before.begin(), before.begin() + 40);
  EXPECT_EQ(demo->LoadState(other.data(), other.size()), StateError::OtherCartridge);
  EXPECT_EQ(demo->LoadState(cut.data(), cut.size()), StateError::Truncated);
  EXPECT_EQ(demo->SaveState(), before);
}

TEST(ScriptedMachine, HooksThatEndRunsEarlyResumeToThePlainRun) {
  auto plain = Make("keys.min");
  plain->Run(12, GoOn);
  auto counted = Make("keys.min");
  counted->AddHook(0xA9);  // keys.min's "button": eight times each pass of its loop
  int all = 0;
  // The comma counts the call and then yields true, so the hook never ends this run and `all`
  // becomes the full number of calls in 12 frames.
  counted->Run(12, [&](int) { return ++all, true; });

  auto hooked = Make("keys.min");
  const int hook = hooked->AddHook(0xA9);
  int calls = 0;
  uint64_t frames = 0;
  int runs = 0;
  while (frames < 12) {
    // Run returns the frames it completed, so a run ended inside a frame asks for that frame again
    // next time, and the loop stops at exactly 12.
    frames += hooked->Run(12 - frames, [&](int handle) {
      EXPECT_EQ(handle, hook);
      EXPECT_EQ(hooked->machine().Cpu.PC, 0xA9u);
      // Calls 5, 10, 15 and so on return false and end the run there.
      return ++calls % 5 != 0;
    });
    ++runs;
    if (frames < 12) {
      EXPECT_TRUE(hooked->InsideFrame());
    }
  }
  EXPECT_GT(all, 12 * 8);
  // Resuming must neither repeat the call that ended a run nor miss one; a repeat would push
  // `calls` above `all`.
  EXPECT_EQ(calls, all);
  // Each fifth call ends a run and one last run completes the frames: 97 calls give 19 + 1 = 20
  // runs, and 100 give 20 + 1 = 21, as the frame cut by the last call still needs finishing.
  EXPECT_EQ(runs, all / 5 + 1);
  EXPECT_TRUE(hooked->RemoveHook(hook));
  EXPECT_FALSE(hooked->RemoveHook(hook));
  EXPECT_FALSE(hooked->InsideFrame());
  EXPECT_EQ(hooked->SaveState(), plain->SaveState());
}

TEST(ScriptedMachine, AHookThatThrowsLeavesTheRunBeforeItsInstruction) {
  auto counted = Make("keys.min");
  counted->AddHook(0xA2);  // "frame"
  int all = 0;
  counted->Run(3, [&](int) { return ++all, true; });

  auto m = Make("keys.min");
  m->AddHook(0xA2);
  // The lambda needs its `-> bool`, because a body that only throws would be deduced as void.
  EXPECT_THROW(m->Run(3, [](int) -> bool { throw std::runtime_error("out"); }), std::runtime_error);
  EXPECT_EQ(m->machine().Cpu.PC, 0xA2u);
  EXPECT_EQ(m->frame(), 0u);
  // The next run starts with that instruction, without calling the hook before it again.
  int rest = 0;
  EXPECT_EQ(m->Run(3, [&](int) { return ++rest, true; }), 3u);
  EXPECT_GT(all, 3);
  // The call that threw counts as the first, so the resumed run makes one fewer than the
  // uninterrupted one.
  EXPECT_EQ(rest + 1, all);
  EXPECT_EQ(m->SaveState(), counted->SaveState());
}

TEST(WorkerPool, EveryIndexOnceOnEveryRun) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    // One pool serves all the counts in turn, from no work at all, through fewer items than
    // threads, to many more.
    for (std::size_t count : {0u, 1u, 2u, 7u, 64u, 1000u}) {
      std::vector<std::atomic<int>> seen(count);
      // Relaxed increments are enough to count; the loads below rely on Run returning only after
      // every index is done.
      pool.Run(count, [&](std::size_t i) { seen[i].fetch_add(1, std::memory_order_relaxed); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << threads << " threads, " << count;
    }
  }
}

TEST(WorkerPool, MachinesOnThePoolEqualMachinesAlone) {
  constexpr int Count = 8;
  std::vector<std::unique_ptr<ScriptedMachine>> together, alone;
  for (int i = 0; i < Count; ++i) {
    together.push_back(Make(i % 2 ? "keys.min" : "demo.min"));
    alone.push_back(Make(i % 2 ? "keys.min" : "demo.min"));
  }
  WorkerPool pool(4);
  for (int step = 0; step < 6; ++step) {
    pool.Run(Count, [&](std::size_t i) {
      // Each task touches only machine i, so the key needs no lock; the held key moves on by one
      // each step, wrapping at KeyCount.
      together[i]->machine().KeyState[(i + step) % KeyCount].store(1, std::memory_order_relaxed);
      together[i]->Run(5, GoOn);
      together[i]->machine().KeyState[(i + step) % KeyCount].store(0, std::memory_order_relaxed);
    });
    // The same key script, one machine after another on this thread, gives the result to compare
    // with.
    for (int i = 0; i < Count; ++i) {
      alone[i]->machine().KeyState[(i + step) % KeyCount].store(1, std::memory_order_relaxed);
      alone[i]->Run(5, GoOn);
      alone[i]->machine().KeyState[(i + step) % KeyCount].store(0, std::memory_order_relaxed);
    }
  }
  for (int i = 0; i < Count; ++i) {
    EXPECT_EQ(together[i]->SaveState(), alone[i]->SaveState()) << i;
    EXPECT_EQ(std::memcmp(together[i]->machine().LcdPixels, alone[i]->machine().LcdPixels, LcdDots), 0) << i;
  }
}

}  // namespace
