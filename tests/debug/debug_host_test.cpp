// SPDX-License-Identifier: MIT
// The debugging core on an emulation thread of its own, driven from the test's thread as
// the debugger window drives it: stops, steps, edits, snapshots, and the way back to a
// plain run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cpu/operands.h"
#include "debug/debug_host.h"
#include "machine_fixture.h"

using namespace debug_test;

namespace {

const char* const Loop =
    "    .org $9A\n"
    "start:\n"
    "    LD B,#0\n"
    "loop:\n"
    "    INC B\n"
    "    CARL sub\n"
    "after:\n"
    "    JRS loop\n"
    "sub:\n"
    "    LD A,B\n"
    "    RET\n";

// The looking thread's side, as the debugger window has it: woken by the host, it takes
// the newest snapshot. No polling: a wake-up the host fails to give times a wait out.
class Snapshots {
 public:
  void Watch(DebugHost& host) {
    host_ = &host;
    host.onSnapshotReady = [this] {
      std::lock_guard<std::mutex> lock(lock_);
      ++wakes_;
      signal_.notify_all();
    };
  }
  // Waits (up to 10 s) for a snapshot after `after` that satisfies want.
  std::shared_ptr<const DebugSnapshot> WaitFor(uint64_t after, const std::function<bool(const DebugSnapshot&)>& want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const uint64_t wakes = Wakes();
      if (std::shared_ptr<const DebugSnapshot> s = host_->TakeSnapshot()) last_ = std::move(s);
      if (last_ && last_->serial > after && want(*last_)) return last_;
      std::unique_lock<std::mutex> lock(lock_);
      if (!signal_.wait_until(lock, deadline, [&] { return wakes_ > wakes; })) return nullptr;
    }
  }
  uint64_t LastSerial() {
    if (std::shared_ptr<const DebugSnapshot> s = host_->TakeSnapshot()) last_ = std::move(s);
    return last_ ? last_->serial : 0;
  }
  uint64_t Wakes() {
    std::lock_guard<std::mutex> lock(lock_);
    return wakes_;
  }

 private:
  DebugHost* host_ = nullptr;
  std::mutex lock_;
  std::condition_variable signal_;
  uint64_t wakes_ = 0;                       // under lock_
  std::shared_ptr<const DebugSnapshot> last_;  // the looking thread's
};

class DebugHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQuietFrameSteps();
    program_ = AssembleProgram(Loop);
    LoadImage(program_.image);
    host_ = std::make_shared<DebugHost>(TestSession(), std::make_shared<const SymbolTable>(program_.labels));
    snapshots_.Watch(*host_);
    TestSession().QuitRequested.store(false);
    // The emulation thread: frames one after another until quit or detached, unpaced.
    thread_ = std::thread([this] {
      while (!TestSession().QuitRequested.load() && !host_->Detached()) host_->RunFrame();
      framesAfter_ = 0;
      while (!TestSession().QuitRequested.load() && framesAfter_ < 3) {
        TestSession().RunFrame();
        ++framesAfter_;
      }
    });
  }
  void TearDown() override {
    TestSession().QuitRequested.store(true);
    thread_.join();
    TestSession().QuitRequested.store(false);
  }

  Program program_;
  std::shared_ptr<DebugHost> host_;
  Snapshots snapshots_;
  std::thread thread_;
  std::atomic<int> framesAfter_{0};
};

TEST_F(DebugHostTest, StopsStepsTakesEditsAndGoesOn) {
  const uint32_t sub = program_["sub"];
  uint64_t seen = snapshots_.LastSerial();
  host_->ToggleBreakpoint(sub);
  auto at = snapshots_.WaitFor(seen, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub; });
  ASSERT_TRUE(at);
  EXPECT_EQ(at->event.reason, StopReason::Breakpoint);
  EXPECT_EQ(at->stopText, "breakpoint 1 at $000A2 (sub), hit 1");
  ASSERT_EQ(at->breakpoints.size(), 1u);
  ASSERT_EQ(at->stack.size(), 1u);
  EXPECT_EQ(at->stack[0].returnAddress, program_["after"]);
  EXPECT_EQ(at->memory.size(), EmuMemorySize);
  EXPECT_EQ(at->memory[sub], 0x41);  // LD A,B

  // While it stands still, the machine does not move: a snapshot asked for shows the same.
  seen = at->serial;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  host_->RequestSnapshot();
  auto still = snapshots_.WaitFor(seen, [](const DebugSnapshot&) { return true; });
  ASSERT_TRUE(still);
  EXPECT_EQ(still->instructions, at->instructions);

  // An edit, then a step: LD A,B takes the B set here.
  host_->Post([](Debugger&) { WriteRegister(TestMachine().Cpu, CpuRegister::B, 0x33); });
  host_->Step();
  auto stepped = snapshots_.WaitFor(still->serial, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub + 1; });
  ASSERT_TRUE(stepped);
  EXPECT_EQ(RegA(stepped->cpu), 0x33u);
  EXPECT_EQ(stepped->event.reason, StopReason::Step);

  // On to the breakpoint again: one more time round the loop.
  host_->Continue();
  auto again = snapshots_.WaitFor(stepped->serial, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub; });
  ASSERT_TRUE(again);
  EXPECT_EQ(RegB(again->cpu), 0x34u);
  EXPECT_EQ(again->breakpoints[0].hits, 2u);

  // Away with the breakpoint; a pause stops it wherever it is.
  host_->ToggleBreakpoint(sub);
  host_->Continue();
  auto running = snapshots_.WaitFor(again->serial, [](const DebugSnapshot& s) { return !s.stopped; });
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->breakpoints.empty());
  host_->Pause();
  auto paused = snapshots_.WaitFor(running->serial, [](const DebugSnapshot& s) { return s.stopped; });
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->event.reason, StopReason::Pause);
  EXPECT_EQ(paused->stopText, "paused");

  // Detached, the machine runs on by itself from where it stood.
  host_->Detach();
  for (int i = 0; i < 500 && framesAfter_.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(host_->Detached());
  EXPECT_EQ(framesAfter_.load(), 3);
}

TEST_F(DebugHostTest, QuitEndsAStoppedHost) {
  uint64_t seen = snapshots_.LastSerial();
  host_->ToggleBreakpoint(program_["sub"]);
  ASSERT_TRUE(snapshots_.WaitFor(seen, [](const DebugSnapshot& s) { return s.stopped; }));
  // TearDown sets TestSession().QuitRequested and joins: a stopped host must let the thread end.
}

// Snapshots made while the looking thread is busy wake it once; its take gets the newest,
// and the next snapshot wakes it again.
TEST_F(DebugHostTest, SnapshotsBeforeATakeWakeOnceAndTheTakeGetsTheNewest) {
  uint64_t seen = snapshots_.LastSerial();
  host_->Pause();
  auto paused = snapshots_.WaitFor(seen, [](const DebugSnapshot& s) { return s.stopped; });
  ASSERT_TRUE(paused);
  const uint64_t wakes = snapshots_.Wakes();

  // Each edit is a batch of its own (the one before has run, and its snapshot is made
  // before the host takes the next): five snapshots, and a sixth after the last command.
  std::mutex lock;
  std::condition_variable ran;
  int done = 0;
  auto post = [&](int n, bool edit) {
    host_->Post([&, n, edit](Debugger&) {
      if (edit) WriteRegister(TestMachine().Cpu, CpuRegister::B, static_cast<uint32_t>(n));
      std::lock_guard<std::mutex> g(lock);
      done = n;
      ran.notify_all();
    });
    std::unique_lock<std::mutex> g(lock);
    ASSERT_TRUE(ran.wait_for(g, std::chrono::seconds(10), [&] { return done == n; }));
  };
  for (int n = 1; n <= 5; ++n) post(n, true);
  post(6, false);
  EXPECT_EQ(snapshots_.Wakes(), wakes + 1);
  auto newest = snapshots_.WaitFor(paused->serial, [](const DebugSnapshot&) { return true; });
  ASSERT_TRUE(newest);
  EXPECT_GE(newest->serial, paused->serial + 5);
  EXPECT_EQ(RegB(newest->cpu), 5u);

  // The sixth was the one taken, or wakes the looking thread again; then nothing waits
  // while the machine stands still.
  auto sixth = snapshots_.WaitFor(paused->serial + 5, [](const DebugSnapshot&) { return true; });
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->serial, paused->serial + 6);
  EXPECT_EQ(snapshots_.Wakes(), wakes + (newest->serial == sixth->serial ? 1 : 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(host_->TakeSnapshot());
}

TEST_F(DebugHostTest, FrameRunsOneWholeFrame) {
  uint64_t seen = snapshots_.LastSerial();
  host_->Pause();
  auto paused = snapshots_.WaitFor(seen, [](const DebugSnapshot& s) { return s.stopped; });
  ASSERT_TRUE(paused);
  host_->RunFrame1();
  auto framed = snapshots_.WaitFor(paused->serial, [&](const DebugSnapshot& s) { return s.stopped && s.stops > paused->stops; });
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->event.reason, StopReason::Frames);
  EXPECT_EQ(framed->position.frame, paused->position.frame + 1);
  EXPECT_FALSE(framed->position.inSlice);
}

// Through the frame driver's own thread, paced: attached at a frame boundary, and
// RunFrame back in its place once detached.
TEST(DebugHostAttach, TakesTheDriversFramesAndGivesThemBack) {
  UseQuietFrameSteps();
  const Program program = AssembleProgram(Loop);
  LoadImage(program.image);
  auto host = std::make_shared<DebugHost>(TestSession());
  Snapshots snapshots;
  snapshots.Watch(*host);
  TestSession().DropFrameBoundaryTasks();
  TestSession().Clock = SteadyFrameClock();
  TestSession().InitFrameDriver();
  TestSession().QuitRequested.store(false);
  DebugHost::Attach(host);
  std::thread emulation([] { TestSession().EmulationThread(); });
  EXPECT_TRUE(snapshots.WaitFor(0, [](const DebugSnapshot& s) { return !s.stopped && s.position.frame > 0; }));
  host->Pause();
  auto paused = snapshots.WaitFor(0, [](const DebugSnapshot& s) { return s.stopped; });
  ASSERT_TRUE(paused);
  host->Detach();
  for (int i = 0; i < 500 && !host->Detached(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(host->Detached());
  // The frames go on without it: no snapshot comes any more, and the host is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t last = snapshots.LastSerial();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(snapshots.LastSerial(), last);
  EXPECT_EQ(host.use_count(), 1);
  TestSession().QuitRequested.store(true);
  emulation.join();
  TestSession().QuitRequested.store(false);
}

}  // namespace

// A Pause pressed while the machine already stands still does nothing: the next Continue
// runs on to the breakpoint, rather than one instruction and a stop "paused".
TEST_F(DebugHostTest, APauseWhileStoppedIsForgotten) {
  const uint32_t sub = program_["sub"];
  uint64_t seen = snapshots_.LastSerial();
  host_->ToggleBreakpoint(sub);
  auto at = snapshots_.WaitFor(seen, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub; });
  ASSERT_TRUE(at);
  host_->Pause();
  host_->RequestSnapshot();
  auto still = snapshots_.WaitFor(at->serial, [](const DebugSnapshot&) { return true; });
  ASSERT_TRUE(still);
  EXPECT_EQ(still->cpu.PC, sub);
  host_->Continue();
  auto next = snapshots_.WaitFor(still->serial, [](const DebugSnapshot& s) { return s.stopped; });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->event.reason, StopReason::Breakpoint) << next->stopText;
  EXPECT_EQ(next->cpu.PC, sub);
  EXPECT_EQ(next->breakpoints[0].hits, 2u);
}

// What the window will show comes in the snapshots: the registers the run changed, the
// watch list, the search's results, the profile, the I/O registers, the points a load
// dropped and the source lines; "step line" runs from the window's side too.
TEST_F(DebugHostTest, SnapshotsCarryWhatTheViewsShow) {
  const uint32_t sub = program_["sub"];
  uint64_t seen = snapshots_.LastSerial();
  host_->Post([sub](Debugger& d) { d.AddBreakpoint(sub, std::nullopt, 1, "sub"); });
  auto at = snapshots_.WaitFor(seen, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub; });
  ASSERT_TRUE(at);
  host_->Post([](Debugger& d) {
    std::string why;
    d.watches().Add("A", nullptr, why);
    d.watches().Add("[SP]", nullptr, why);
    const Machine& m = d.machine();
    d.search().Start(SearchKind::Byte, std::nullopt, 0x1FF0, 0x1FFF, [&m](uint32_t a) { return ReadMemory(m, a); }, why);
    d.profiler().SetFrames(1);
  });
  host_->Continue();
  auto first = snapshots_.WaitFor(at->serial, [&](const DebugSnapshot& s) { return s.stopped && s.stops > at->stops; });
  ASSERT_TRUE(first);
  ASSERT_EQ(first->watches.size(), 2u);
  // Added while stopped: the value then counts as that stop's.
  ASSERT_TRUE(first->watches[0].previous);
  EXPECT_TRUE(first->watches[0].changed());
  host_->Continue();
  auto next = snapshots_.WaitFor(first->serial, [&](const DebugSnapshot& s) { return s.stopped && s.stops > first->stops; });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->cpu.PC, sub);
  // Once round the loop: B and A moved, PC and SP are back where they were.
  EXPECT_TRUE(RegisterChanged(next->changedRegisters, CpuRegister::A));
  EXPECT_TRUE(RegisterChanged(next->changedRegisters, CpuRegister::B));
  EXPECT_FALSE(RegisterChanged(next->changedRegisters, CpuRegister::PC));
  EXPECT_FALSE(RegisterChanged(next->changedRegisters, CpuRegister::SP));
  ASSERT_EQ(next->watches.size(), 2u);
  EXPECT_TRUE(next->watches[0].changed());
  EXPECT_EQ(*next->watches[0].value, RegA(next->cpu));
  EXPECT_TRUE(next->watches[1].namesMemory);
  EXPECT_TRUE(next->searching);
  EXPECT_EQ(next->searchCount, 16u);
  EXPECT_EQ(next->searchResults.size(), 16u);
  EXPECT_TRUE(next->profiling);
  EXPECT_GT(next->profile.total, 0u);
  EXPECT_EQ(next->io.size(), IoRegisters().size());

  // A reload whose labels lack sub: its breakpoint goes, with a line for the list.
  AsmResult built = Assemble("loop.s", [](const std::string&, std::string& out) {
    out = Loop;
    return true;
  });
  ASSERT_TRUE(built.ok);
  std::vector<Symbol> without;
  for (const Symbol& s : built.labels) {
    if (s.name != "sub") without.push_back(s);
  }
  host_->CartridgeLoaded(std::make_shared<const SymbolTable>(without),
                         std::make_shared<const SourceLines>(ParseListing(built.listing)), CartridgeLoad::Reload);
  host_->RequestSnapshot();
  auto loaded = snapshots_.WaitFor(next->serial, [](const DebugSnapshot& s) { return !s.droppedPoints.empty(); });
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->breakpoints.empty());
  EXPECT_EQ(loaded->droppedPoints[0].label, "sub");
  ASSERT_TRUE(loaded->sourceLines);
  EXPECT_NE(loaded->sourceLines->At(sub), nullptr);
  EXPECT_FALSE(loaded->searching);  // another machine's values

  host_->StepLine();
  auto stepped = snapshots_.WaitFor(loaded->serial, [&](const DebugSnapshot& s) { return s.stopped && s.stops > next->stops; });
  ASSERT_TRUE(stepped);
  EXPECT_EQ(stepped->event.reason, StopReason::StepLine);
  EXPECT_EQ(stepped->cpu.PC, sub + 1);
}

namespace {

// A line of the command line carried out for a view: its answer or its error comes with
// the next snapshot, counted; a run command runs the machine; the holding is told.
TEST_F(DebugHostTest, ExecuteCarriesOutACommandLineForTheViewsAndTellsTheHolding) {
  const uint32_t sub = program_["sub"];
  uint64_t seen = snapshots_.LastSerial();
  host_->ToggleBreakpoint(sub);
  auto at = snapshots_.WaitFor(seen, [&](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == sub; });
  ASSERT_TRUE(at);
  EXPECT_TRUE(host_->HoldsStopped());
  const uint64_t before = at->commandSerial;
  host_->Execute("watch B");
  auto watched = snapshots_.WaitFor(at->serial, [&](const DebugSnapshot& s) { return s.commandSerial == before + 1; });
  ASSERT_TRUE(watched);
  EXPECT_EQ(watched->commandLine, "watch B");
  EXPECT_EQ(watched->commandAnswer.rfind("watch 1: B = ", 0), 0u) << watched->commandAnswer;
  EXPECT_EQ(watched->commandError, "");
  ASSERT_EQ(watched->watches.size(), 1u);
  host_->Execute("find nothing");
  auto refused = snapshots_.WaitFor(watched->serial, [&](const DebugSnapshot& s) { return s.commandSerial == before + 2; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->commandAnswer, "");
  EXPECT_EQ(refused->commandError.rfind("error: find: ", 0), 0u) << refused->commandError;
  // "c" aims the machine and it runs, to the breakpoint again.
  host_->Execute("c");
  auto again = snapshots_.WaitFor(refused->serial, [&](const DebugSnapshot& s) { return s.stopped && s.stops > refused->stops; });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cpu.PC, sub);
  // Running, it no longer holds the machine.
  host_->ToggleBreakpoint(sub);
  host_->Continue();
  ASSERT_TRUE(snapshots_.WaitFor(again->serial, [](const DebugSnapshot& s) { return !s.stopped; }));
  EXPECT_FALSE(host_->HoldsStopped());
}

}  // namespace
