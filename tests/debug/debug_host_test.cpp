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

// Snapshots as they come from the emulation thread.
class Snapshots {
 public:
  void Add(std::shared_ptr<const DebugSnapshot> s) {
    std::lock_guard<std::mutex> lock(lock_);
    last_ = std::move(s);
    ++count_;
    signal_.notify_all();
  }
  // Waits (up to 10 s) for a snapshot after `after` that satisfies want.
  std::shared_ptr<const DebugSnapshot> WaitFor(uint64_t after, const std::function<bool(const DebugSnapshot&)>& want) {
    std::unique_lock<std::mutex> lock(lock_);
    signal_.wait_for(lock, std::chrono::seconds(10), [&] { return last_ && last_->serial > after && want(*last_); });
    return last_ && last_->serial > after && want(*last_) ? last_ : nullptr;
  }
  uint64_t LastSerial() {
    std::lock_guard<std::mutex> lock(lock_);
    return last_ ? last_->serial : 0;
  }

 private:
  std::mutex lock_;
  std::condition_variable signal_;
  std::shared_ptr<const DebugSnapshot> last_;
  uint64_t count_ = 0;
};

class DebugHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQuietFrameSteps();
    program_ = AssembleProgram(Loop);
    LoadImage(program_.image);
    host_ = std::make_shared<DebugHost>(std::make_shared<const SymbolTable>(program_.labels));
    host_->onSnapshot = [this](std::shared_ptr<const DebugSnapshot> s) { snapshots_.Add(std::move(s)); };
    QuitRequested.store(false);
    // The emulation thread: frames one after another until quit or detached, unpaced.
    thread_ = std::thread([this] {
      while (!QuitRequested.load() && !host_->Detached()) host_->RunFrame();
      framesAfter_ = 0;
      while (!QuitRequested.load() && framesAfter_ < 3) {
        RunFrame();
        ++framesAfter_;
      }
    });
  }
  void TearDown() override {
    QuitRequested.store(true);
    thread_.join();
    QuitRequested.store(false);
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
  host_->Post([](Debugger&) { WriteRegister(Cpu, CpuRegister::B, 0x33); });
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
  // TearDown sets QuitRequested and joins: a stopped host must let the thread end.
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
  auto host = std::make_shared<DebugHost>();
  Snapshots snapshots;
  host->onSnapshot = [&](std::shared_ptr<const DebugSnapshot> s) { snapshots.Add(std::move(s)); };
  DropFrameBoundaryTasks();
  ActiveFrameClock = SteadyFrameClock();
  InitFrameDriver();
  QuitRequested.store(false);
  DebugHost::Attach(host);
  std::thread emulation(EmulationThread);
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
  QuitRequested.store(true);
  emulation.join();
  QuitRequested.store(false);
}

}  // namespace
