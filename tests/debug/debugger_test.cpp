// SPDX-License-Identifier: MIT
// The debugging core: runs under it end exactly where plain runs end, however often they
// stop and resume; the stepping commands, conditions, hit counts and watchpoints stop
// where they should; the trace and the stack read what the CPU did.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "cpu/operands.h"
#include "debug/console.h"
#include "debug/debugger.h"
#include "loop_program.h"
#include "machine_fixture.h"

using namespace debug_test;

namespace {

std::vector<uint8_t> ReadCartridge(const std::string& name) {
  const std::string path = std::string(ZANTIVAR_CARTRIDGES) + "/" + name + ".min";
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  std::vector<uint8_t> bytes;
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Random bytes from the entry point on, over the low area, RAM and some cartridge space,
// so that the CPU runs whatever they decode as: every kind of instruction, I/O and jump.
std::vector<uint8_t> RandomImage(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> image(0x3000);
  for (uint8_t& b : image) b = static_cast<uint8_t>(random());
  return image;
}

struct Image {
  std::string name;
  std::vector<uint8_t> bytes;
  int frames;
};

std::vector<Image> Images() {
  std::vector<Image> out;
  for (const char* name : {"demo", "keys", "timers"}) out.push_back({name, ReadCartridge(name), 90});
  for (uint32_t seed = 1; seed <= 8; ++seed) out.push_back({"random " + std::to_string(seed), RandomImage(seed), 20});
  return out;
}

MachineSnapshot PlainRun(const Image& image) {
  LoadImage(image.bytes);
  RunPlainFrames(image.frames);
  return MachineSnapshot::Take();
}

// Runs frames under the debugger until `frames` have ended; every stop goes to onStop,
// which sets what the run does next.
void DebuggedRun(Debugger& d, uint64_t frames, const std::function<void(const StopEvent&)>& onStop,
                 const std::function<void()>& onFrameEnd = [] {}) {
  d.ResetPosition();
  d.Continue();
  while (d.position().frame < frames) {
    StopEvent event;
    if (d.Advance(event) != StopReason::None) onStop(event);
    if (d.frameEnded()) onFrameEnd();
  }
}

// A condition that can never hold: SC never goes above 0xFF.
Condition Never() {
  Condition c;
  c.reg = CpuRegister::SC;
  c.op = CompareOp::Greater;
  c.value = 0xFF;
  return c;
}

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override { UseQuietFrameSteps(); }
};

TEST_F(DebuggerTest, BreakpointsThatNeverHitEndAsAPlainRun) {
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.name);
    const MachineSnapshot plain = PlainRun(image);
    LoadImage(image.bytes);
    Debugger d(TestSession());
    // Checked at every instruction of the entry and the hottest code, never true; and one
    // where nothing runs on the bundled cartridges (their code is all below $4000).
    for (uint32_t address : {0x9Au, 0x9Bu, 0x9Cu, 0xA0u, 0xC9u, 0xCBu, 0xCDu}) d.AddBreakpoint(address, Never());
    if (image.name.rfind("random", 0) != 0) d.AddBreakpoint(0xF0000);
    int stops = 0;
    DebuggedRun(d, static_cast<uint64_t>(image.frames), [&](const StopEvent&) { ++stops; });
    EXPECT_EQ(stops, 0);
    for (const Breakpoint& b : d.breakpoints()) EXPECT_EQ(b.hits, 0u);
    EXPECT_EQ(MachineSnapshot::Take().Difference(plain), "");
  }
}

TEST_F(DebuggerTest, StoppingAnywhereAndResumingEndsAsAPlainRun) {
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.name);
    const MachineSnapshot plain = PlainRun(image);
    LoadImage(image.bytes);
    Debugger d(TestSession());
    d.SetTracing(true);
    d.AddBreakpoint(0x9A);
    d.AddBreakpoint(0xCF, std::nullopt, 3);  // from its third hit on
    d.AddWatchpoint(0x1F00, 0x1F0F, WatchKind::Both);
    d.AddWatchpoint(0x2080, 0x208F, WatchKind::Write);
    std::mt19937 random(7);
    int stops = 0;
    DebuggedRun(d, static_cast<uint64_t>(image.frames), [&](const StopEvent&) {
      ++stops;
      // Mostly steps of any length, so that the stops fall all over the slices and frames.
      const uint32_t pick = random() % 20;
      if (pick < 10) d.Step(1 + random() % 300);
      else if (pick < 13) d.StepOver();
      else if (pick < 15) d.RunFrames(1);
      else if (pick < 17) d.RunTo(0x9A + random() % 0x200);
      else if (pick < 19) d.StepOut();
      else d.Continue();
    }, [&] {
      // Goals that may never be reached give way to a pause now and then.
      if (random() % 2) d.RequestPause();
    });
    EXPECT_GT(stops, 10);
    EXPECT_EQ(MachineSnapshot::Take().Difference(plain), "");
  }
}

// ---- The stepping commands on a small program ----


struct StepCase {
  const char* name;
  std::function<void(Debugger&, const Program&)> setUp;  // breakpoints, and the run to the start
  std::function<void(Debugger&, const Program&)> command;
  StopReason reason;
  const char* pc;  // the label PC is at after the stop, plus pcOffset
  uint32_t pcOffset;
  int b;  // B after the stop, or -1
};

Condition ParseConditionOk(const char* text) {
  std::string error;
  std::optional<Condition> c = ParseCondition(text, nullptr, error);
  EXPECT_TRUE(c.has_value()) << text << ": " << error;
  return c.value_or(Condition{});
}

// Runs to the first stop, within ten frames.
StopReason RunToStop(Debugger& d, StopEvent& event) {
  for (int frames = 0; frames < 10; ++frames) {
    if (d.Advance(event) != StopReason::None) return event.reason;
  }
  return StopReason::None;
}

// Stops before the label, by a breakpoint that then goes.
void StopAt(Debugger& d, const Program& p, const char* label) {
  int id = d.AddBreakpoint(p[label]);
  d.Continue();
  StopEvent e;
  EXPECT_EQ(RunToStop(d, e), StopReason::Breakpoint) << label;
  d.Delete(id);
}

void StepOnce(Debugger& d) {
  d.Step();
  StopEvent e;
  EXPECT_EQ(RunToStop(d, e), StopReason::Step);
}

TEST_F(DebuggerTest, SteppingCommandsStopWhereTheyShould) {
  const Program p = AssembleProgram(Loop);
  ASSERT_FALSE(p.image.empty());
  using D = Debugger&;
  using P = const Program&;
  auto go = [](D d, P) { d.Continue(); };
  const StepCase cases[] = {
      {"step into a call", [](D d, P p) { StopAt(d, p, "loop"); StepOnce(d); }, [](D d, P) { d.Step(); },
       StopReason::Step, "sub", 0, 1},
      {"step over a call", [](D d, P p) { StopAt(d, p, "loop"); StepOnce(d); }, [](D d, P) { d.StepOver(); },
       StopReason::StepOver, "after", 0, 1},
      {"step over a plain instruction", [](D d, P p) { StopAt(d, p, "after"); }, [](D d, P) { d.StepOver(); },
       StopReason::Step, "after", 4, 1},
      {"step out of a routine", [](D d, P p) { StopAt(d, p, "sub"); StepOnce(d); }, [](D d, P) { d.StepOut(); },
       StopReason::StepOut, "after", 0, 1},
      {"step out of the inner routine", [](D d, P p) { StopAt(d, p, "inner"); }, [](D d, P) { d.StepOut(); },
       StopReason::StepOut, "back", 0, 1},
      {"step several", [](D d, P p) { StopAt(d, p, "start"); }, [](D d, P) { d.Step(4); }, StopReason::Step, "sub", 0, 1},
      {"run to an address", [](D d, P p) { StopAt(d, p, "start"); }, [](D d, P p) { d.RunTo(p["back"]); },
       StopReason::RunTo, "back", 0, 1},
      {"run to the address it stands at goes round once", [](D d, P p) { StopAt(d, p, "loop"); },
       [](D d, P p) { d.RunTo(p["loop"]); }, StopReason::RunTo, "loop", 0, 1},
      {"a breakpoint at the first instruction", [](D d, P p) { d.AddBreakpoint(p["start"]); }, go,
       StopReason::Breakpoint, "start", 0, 0},
      {"a condition on a register", [](D d, P p) { d.AddBreakpoint(p["sub"], ParseConditionOk("B==3")); }, go,
       StopReason::Breakpoint, "sub", 0, 3},
      {"a hit count", [](D d, P p) { d.AddBreakpoint(p["sub"], std::nullopt, 5); }, go, StopReason::Breakpoint, "sub", 0, 5},
      {"a condition on a byte", [](D d, P p) { d.AddBreakpoint(p["after"], ParseConditionOk("[$1800]==2")); }, go,
       StopReason::Breakpoint, "after", 0, 3},
      {"a condition and a hit count", [](D d, P p) { d.AddBreakpoint(p["sub"], ParseConditionOk("B>=2"), 3); }, go,
       StopReason::Breakpoint, "sub", 0, 4},
      {"a write watchpoint on RAM", [](D d, P) { d.AddWatchpoint(0x1800, 0x1800, WatchKind::Write); }, go,
       StopReason::Watchpoint, "after", 4, 1},
      {"a read watchpoint on RAM", [](D d, P) { d.AddWatchpoint(0x1801, 0x1801, WatchKind::Read); }, go,
       StopReason::Watchpoint, "after", 8, 1},
      {"a write watchpoint on I/O", [](D d, P) { d.AddWatchpoint(0x20FE, 0x20FE, WatchKind::Write); }, go,
       StopReason::Watchpoint, "after", 10, 1},
      {"a read watchpoint on an I/O range", [](D d, P) { d.AddWatchpoint(0x2080, 0x208F, WatchKind::Read); }, go,
       StopReason::Watchpoint, "after", 12, 1},
      {"a read watchpoint ignores writes", [](D d, P) { d.AddWatchpoint(0x1800, 0x1800, WatchKind::Read); },
       [](D d, P) { d.RunFrames(2); }, StopReason::Frames, nullptr, 0, -1},
      {"a write watchpoint sees a call's push", [](D d, P p) {
         StopAt(d, p, "sub");
         d.AddWatchpoint(0x1F00, 0x1FFF, WatchKind::Write);
       }, go, StopReason::Watchpoint, "inner", 0, 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadImage(p.image);
    Debugger d(TestSession());
    d.ResetPosition();
    c.setUp(d, p);
    c.command(d, p);
    StopEvent e;
    EXPECT_EQ(RunToStop(d, e), c.reason);
    if (c.pc) {
      EXPECT_EQ(TestMachine().Cpu.PC, p[c.pc] + c.pcOffset);
    }
    if (c.b >= 0) {
      EXPECT_EQ(static_cast<int>(RegB(TestMachine().Cpu)), c.b);
    }
  }
}

TEST_F(DebuggerTest, TraceKeepsTheRegistersBeforeEachInstruction) {
  const Program p = AssembleProgram(Loop);
  LoadImage(p.image);
  Debugger d(TestSession());
  d.SetSymbols(SymbolTable(p.labels));
  d.SetTracing(true);
  d.Step(6);
  StopEvent e;
  ASSERT_EQ(RunToStop(d, e), StopReason::Step);
  const TraceRing& ring = d.trace();
  ASSERT_EQ(ring.size(), 6u);
  const uint32_t pcs[] = {p["start"], p["start"] + 2, p["loop"], p["loop"] + 1, p["sub"], p["sub"] + 1};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ring[i].PC, pcs[i]) << i;
  EXPECT_EQ(ring[2].BA >> 8, 0u);  // INC B: B before it
  EXPECT_EQ(ring[3].BA >> 8, 1u);
  EXPECT_EQ(ring[4].SP, 0x1FFDu);  // inside sub, below the return address
  EXPECT_EQ(FormatTraceLine(ring[3], &d.symbols()),
            "     0   0 0009F  F2 0F 00     CARL sub                     BA=0100 HL=000000 IX=000000 IY=000000 SP=2000 BR=20 SC=00");
  EXPECT_EQ(FormatTraceLine(ring[4], &d.symbols()),
            "     0   0 000B0  41           sub: LD A,B                  BA=0100 HL=000000 IX=000000 IY=000000 SP=1FFD BR=20 SC=00");
}

TEST_F(DebuggerTest, TraceRingKeepsTheLastRecords) {
  TraceRing ring(4);
  for (uint32_t pc = 1; pc <= 10; ++pc) {
    TraceRecord r;
    r.PC = pc;
    ring.Add(r);
  }
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.total(), 10u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ring[i].PC, 7 + i);
}

TEST_F(DebuggerTest, TraceTextTakesItsFramesUpToItsLimit) {
  const Program p = AssembleProgram(Loop);
  struct Case {
    uint64_t first, last, limit, lines;
  };
  // A frame is 128 slices of 32 instructions.
  for (const Case& c : {Case{1, 1, 0, 4096}, Case{1, 2, 100, 100}, Case{0, 5, 5000, 5000}, Case{7, 9, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " limit " + std::to_string(c.limit));
    LoadImage(p.image);
    Debugger d(TestSession());
    TraceText text(c.first, c.last, c.limit);
    d.SetTraceText(&text);
    d.RunFrames(3);
    StopEvent e;
    while (d.Advance(e) == StopReason::None) {
    }
    EXPECT_EQ(text.lines(), c.lines);
    const std::string& t = text.Text();
    EXPECT_EQ(static_cast<uint64_t>(std::count(t.begin(), t.end(), '\n')), c.lines);
    if (c.lines) {
      EXPECT_EQ(std::stoull(t.substr(0, 6)), c.first);                        // the first line's frame
      EXPECT_EQ(t.substr(7, 3), "  0");                                        // and slice
      EXPECT_EQ(std::stoull(t.substr(t.rfind('\n', t.size() - 2) + 1, 6)),    // the last line's frame
                std::min<uint64_t>(c.last, c.first + (c.lines - 1) / 4096));
    }
  }
}

// Adding a breakpoint sets its bit and nothing more (before: each add rebuilt the whole
// map from every breakpoint, 17 s for 100,000 "b ADDR" commands, and 300,000 here took
// about 30 s); deleting or disabling one of two at an address keeps the other in force.
TEST_F(DebuggerTest, ManyBreakpointsEachCostTheirOwnSize) {
  const Program p = AssembleProgram(Loop);
  LoadImage(p.image);
  Debugger d(TestSession());
  DebugConsole console(d);
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < 300000; ++i) {
    std::string out, err;
    char command[32];
    std::snprintf(command, sizeof command, "b 0x%05X", 0x40000 + i);
    console.Execute(command, out, err);
    ASSERT_EQ(err, "") << command;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  ASSERT_EQ(d.breakpoints().size(), 300000u);

  const int first = d.AddBreakpoint(p["inner"]);
  const int second = d.AddBreakpoint(p["inner"]);
  auto stopsAtInner = [&] {
    d.Continue();
    StopEvent e;
    for (int frames = 0; frames < 2; ++frames) {
      if (d.Advance(e) == StopReason::Breakpoint) return TestMachine().Cpu.PC == p["inner"];
    }
    return false;
  };
  EXPECT_TRUE(d.Delete(first));
  EXPECT_TRUE(stopsAtInner());
  EXPECT_TRUE(d.EnableBreakpoint(second, false));
  EXPECT_FALSE(stopsAtInner());
  EXPECT_TRUE(d.EnableBreakpoint(second, true));
  EXPECT_TRUE(stopsAtInner());
  EXPECT_TRUE(d.Delete(second));
  EXPECT_FALSE(stopsAtInner());
}

TEST_F(DebuggerTest, BacktraceFindsTheReturnAddresses) {
  const Program p = AssembleProgram(Loop);
  LoadImage(p.image);
  Debugger d(TestSession());
  StopAt(d, p, "inner");
  const std::vector<StackReturn> frames = d.Backtrace();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].returnAddress, p["back"]);
  EXPECT_EQ(frames[0].callAddress, p["back"] - 3);
  EXPECT_EQ(frames[0].stackAddress, 0x1FFAu);
  EXPECT_EQ(frames[1].returnAddress, p["after"]);
  EXPECT_EQ(frames[1].stackAddress, 0x1FFDu);
}

}  // namespace

namespace {

// The loop program rebuilt with more code before sub and without inner (back's RET then
// ends sub): every label after start moves.
const char* const LoopRebuilt =
    "    .org $9A\n"
    "start:\n"
    "    LD BR,#$20\n"
    "    NOP\n"
    "    NOP\n"
    "    LD B,#0\n"
    "loop:\n"
    "    INC B\n"
    "    CARL sub\n"
    "after:\n"
    "    LD [$1800],A\n"
    "    JRS loop\n"
    "sub:\n"
    "    LD A,B\n"
    "back:\n"
    "    RET\n";

SymbolTable WithData(const Program& p) {
  std::vector<Symbol> symbols = p.labels;
  symbols.push_back({0x1800, "COUNT", SymbolKind::Data});
  return SymbolTable(symbols);
}

}  // namespace

// A load: breakpoints and watchpoints given by label follow their labels or go (with a
// line for each gone), those given by address stay, marked when the cartridge is another.
TEST_F(DebuggerTest, BreakpointsByLabelFollowALoad) {
  const Program before = AssembleProgram(Loop), after = AssembleProgram(LoopRebuilt);
  ASSERT_NE(before["sub"], after["sub"]);
  for (const CartridgeLoad load : {CartridgeLoad::Reload, CartridgeLoad::Other}) {
    SCOPED_TRACE(load == CartridgeLoad::Reload ? "reload" : "another cartridge");
    LoadImage(before.image);
    Debugger d(TestSession());
    d.SetSymbols(WithData(before));
    const int sub = d.AddBreakpoint(before["sub"], std::nullopt, 1, "sub");
    const int inner = d.AddBreakpoint(before["inner"], std::nullopt, 1, "inner");
    const int fixed = d.AddBreakpoint(0xF0000);
    const int afterId = d.AddBreakpoint(before["after"], std::nullopt, 1, "after");
    const int count = d.AddWatchpoint(0x1800, 0x1800, WatchKind::Write, "COUNT");
    std::string why;
    ASSERT_TRUE(d.watches().Add("[back]", d.symbolsOrNull(), why));
    d.ResetPosition();
    d.Continue();
    StopEvent e;
    ASSERT_EQ(RunToStop(d, e), StopReason::Breakpoint);

    LoadImage(after.image);
    d.CartridgeLoaded(WithData(after), SourceLines(), load);
    d.ResetPosition();
    std::map<int, const Breakpoint*> kept;
    for (const Breakpoint& b : d.breakpoints()) kept[b.id] = &b;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[sub]->address, after["sub"]);
    EXPECT_EQ(kept[sub]->hits, 0u);
    EXPECT_EQ(kept[afterId]->address, after["after"]);
    EXPECT_EQ(kept[fixed]->address, 0xF0000u);
    EXPECT_EQ(kept[fixed]->fromEarlierCartridge, load == CartridgeLoad::Other);
    EXPECT_FALSE(kept[sub]->fromEarlierCartridge);
    ASSERT_EQ(d.droppedPoints().size(), 1u);
    EXPECT_EQ(d.droppedPoints()[0].id, inner);
    EXPECT_EQ(d.droppedPoints()[0].label, "inner");
    ASSERT_EQ(d.watchpoints().size(), 1u);
    EXPECT_EQ(d.watchpoints()[0].id, count);
    // The watch list reads the new labels.
    d.watches().Refresh(TestMachine(), false);
    ASSERT_TRUE(d.watches().entries()[0].value);
    EXPECT_EQ(d.watches().entries()[0].address, after["back"]);
    // And the run stops where the label now is.
    d.Continue();
    ASSERT_EQ(RunToStop(d, e), StopReason::Breakpoint);
    EXPECT_EQ(e.id, sub);
    EXPECT_EQ(TestMachine().Cpu.PC, after["sub"]);
  }
}

// A condition's byte given by label follows it too, or takes the breakpoint with it.
TEST_F(DebuggerTest, AConditionsLabelFollowsALoad) {
  const Program p = AssembleProgram(Loop);
  LoadImage(p.image);
  Debugger d(TestSession());
  d.SetSymbols(WithData(p));
  std::string why;
  std::optional<Condition> c = ParseCondition("[COUNT]==2", d.symbolsOrNull(), why);
  ASSERT_TRUE(c) << why;
  EXPECT_EQ(c->addressLabel, "COUNT");
  const int id = d.AddBreakpoint(0xF0000, c);
  std::vector<Symbol> moved = p.labels;
  moved.push_back({0x1801, "COUNT", SymbolKind::Data});
  d.CartridgeLoaded(SymbolTable(moved), SourceLines(), CartridgeLoad::Reload);
  ASSERT_EQ(d.breakpoints().size(), 1u);
  EXPECT_EQ(d.breakpoints()[0].condition->address, 0x1801u);
  d.CartridgeLoaded(SymbolTable(p.labels), SourceLines(), CartridgeLoad::Reload);
  EXPECT_TRUE(d.breakpoints().empty());
  ASSERT_EQ(d.droppedPoints().size(), 1u);
  EXPECT_EQ(d.droppedPoints()[0].id, id);
  EXPECT_EQ(d.droppedPoints()[0].label, "COUNT");
}

// "step line" goes to the next source line: over a line that loops on itself in one go.
TEST_F(DebuggerTest, StepLineStopsAtTheNextSourceLine) {
  AsmResult r = Assemble("t.s", [](const std::string&, std::string& out) {
    out =
        "    .org $9A\n"
        "start:\n"
        "    LD B,#5\n"
        ".wait: DJR NZ,.wait\n"
        "    CARL sub\n"
        "    JRS start\n"
        "sub:\n"
        "    RET\n";
    return true;
  });
  ASSERT_TRUE(r.ok);
  LoadImage(r.image);
  Debugger d(TestSession());
  d.ResetPosition();
  EXPECT_FALSE(d.StepLine());  // no listing: nothing aimed
  d.SetSourceLines(ParseListing(r.listing));
  const uint32_t expected[] = {0x9C, 0x9E, 0xA3, 0xA1, 0x9A};  // the loop, the call, into sub, back, round
  StopEvent e;
  for (uint32_t pc : expected) {
    ASSERT_TRUE(d.StepLine());
    ASSERT_EQ(RunToStop(d, e), StopReason::StepLine);
    EXPECT_EQ(TestMachine().Cpu.PC, pc);
  }
  EXPECT_EQ(RegB(TestMachine().Cpu), 0u);  // DJR ran all five times in one step
}

// The registers a run changed, a pause asked for while stopped, and the profile's counts.
TEST_F(DebuggerTest, ChangedRegistersPauseAndProfile) {
  const Program p = AssembleProgram(Loop);
  LoadImage(p.image);
  Debugger d(TestSession());
  d.ResetPosition();
  StopAt(d, p, "sub");
  d.Step();  // LD A,B: A and nothing else (the flags stay)
  StopEvent e;
  ASSERT_EQ(RunToStop(d, e), StopReason::Step);
  EXPECT_EQ(d.changedRegisters(), (1u << static_cast<unsigned>(CpuRegister::A)) | (1u << static_cast<unsigned>(CpuRegister::BA)) |
                                      (1u << static_cast<unsigned>(CpuRegister::PC)));
  EXPECT_TRUE(RegisterChanged(d.changedRegisters(), CpuRegister::PC));
  EXPECT_FALSE(RegisterChanged(d.changedRegisters(), CpuRegister::B));

  // Stopped, a pause is asked for: the next run is not cut short by it.
  d.RequestPause();
  d.Step(3);
  ASSERT_EQ(RunToStop(d, e), StopReason::Step);

  const uint64_t before = d.instructions();
  d.profiler().SetFrames(2);
  d.RunFrames(3);
  ASSERT_EQ(RunToStop(d, e), StopReason::Frames);
  const ProfileReport report = BuildProfile(d.profiler().Counts(), d.profiler().framesHeld(), nullptr);
  EXPECT_EQ(report.frames, 2u);
  EXPECT_GT(report.total, 0u);
  EXPECT_LT(report.total, d.instructions() - before);  // the oldest frame has left
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].name, "$00000-$000FF");
  EXPECT_DOUBLE_EQ(report.rows[0].share, 1.0);
}
