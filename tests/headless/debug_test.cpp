// SPDX-License-Identifier: MIT
// zantivar-headless as a debugger: a program assembled here with its labels, commands fed
// through a pipe to --debug, the answers and errors read back; --break, --trace and the
// state at a stop.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "debug/loop_program.h"

namespace fs = std::filesystem;

namespace {

using debug_test::Loop;


// The status stays -1 unless a run fills it in, and Shell also gives -1 for a command that did not
// exit normally, so neither can pass for an expected exit code.
struct Answer {
  int status = -1;
  std::string out, err;
};

// Each test assembles Loop afresh into its own directory and runs the real executable through the
// shell. Debug adds the usual arguments to Headless, which gathers the exit status and both
// outputs.
class HeadlessDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart. A directory
    // left by an earlier process with the same id is removed before use.
    dir_ = fs::temp_directory_path() / ("zantivar-debug-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the assembler opens the file.
    std::ofstream(dir_ / "loop.s") << Loop;
    rom_ = (dir_ / "loop.min").string();
    ASSERT_EQ(Shell("'" ZANTIVAR_ASM "' '" + (dir_ / "loop.s").string() + "' -o '" + rom_ + "' --symbols '" +
                    (dir_ / "loop.sym").string() + "'"),
              0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static int Shell(const std::string& command) {
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. Only a normal exit has a code to
    // extract; a shell ended by a signal gives -1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Runs zantivar-headless with the arguments, the commands on standard input through a pipe.
  Answer Headless(const std::vector<std::string>& args, const std::string& commands = "") {
    std::ofstream(dir_ / "commands") << commands;
    // The status of a shell pipeline is that of its last command, so Shell returns the debugger's
    // exit code and not cat's. The redirections added below likewise apply only to the debugger.
    std::string command = "cat '" + (dir_ / "commands").string() + "' | '" ZANTIVAR_HEADLESS "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    Answer run;
    run.status = Shell(command);
    run.out = Slurp(dir_ / "stdout");
    run.err = Slurp(dir_ / "stderr");
    return run;
  }
  Answer Debug(const std::string& commands, std::vector<std::string> extra = {}) {
    // The five frames bound a session whose commands would otherwise let the endless loop run on.
    // Extra arguments come last, and a later --frames replaces this one, as the error test relies
    // on.
    std::vector<std::string> args = {rom_, "--debug", "--frames", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Headless(args, commands);
  }
  // The answer lines that start with PC=, cut to their first n characters.
  static std::vector<std::string> PcLines(const std::string& out, std::size_t n = 9) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      // rfind with position 0 can match only at the start of the line, so a PC= further along is
      // not counted.
      if (line.rfind("PC=", 0) == 0) lines.push_back(line.substr(0, n));
    }
    return lines;
  }

  fs::path dir_;
  std::string rom_;
};

TEST_F(HeadlessDebugTest, AnswersABreakpointStopInFull) {
  // The whole output is compared, so a prompt or an echo of the commands on a pipe would fail
  // here. BA=0100 holds B in its high byte: INC B has run, but LD A,B at the stop has not. SP is
  // $2000 less the three bytes the call pushed.
  Answer run = Debug("b sub\nc\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "breakpoint 1 at $000B0 (sub)\n"
            "PC=000B0 BA=0100 HL=0000 IX=0000 IY=0000 SP=1FFD BR=20 EP=00 XP=00 YP=00 SC=00 Z=0 C=0 V=0 N=0 frame=0 slice=0\n"
            "000B0  41           LD A,B\n"
            "breakpoint 1 at $000B0 (sub), hit 1\n");
}

TEST_F(HeadlessDebugTest, SteppingCommandsThroughAPipe) {
  struct Case {
    const char* name;
    const char* commands;
    std::vector<std::string> pcs;  // the start of each run command's PC= line
    const char* also;              // a line the answers hold, or ""
  };
  // The expected lines follow from walking through Loop. "s 4" runs LD BR, LD B, INC B and CARL,
  // and so stops at $B0. [0x1800] is 2 only after the second pass has stored it, so the stop at
  // after comes in the third, with B at 3. A watchpoint stops once the accessing instruction has
  // finished: the store at $A2 reports PC=000A6.
  const Case cases[] = {
      {"step into a call", "b loop\nc\ns\ns\n", {"PC=0009E", "PC=0009F", "PC=000B0"}, ""},
      {"step over a call", "b loop\nc\ns\nn\n", {"PC=0009E", "PC=0009F", "PC=000A2"}, ""},
      {"step several", "s 4\n", {"PC=000B0"}, ""},
      {"step out of a routine", "b sub\nc\nfinish\n", {"PC=000B0", "PC=000A2"}, ""},
      {"step out of a nested routine", "b inner\nc\nfinish\nfinish\n", {"PC=000B5", "PC=000B4", "PC=000A2"}, ""},
      {"run to an address", "until back\n", {"PC=000B4"}, ""},
      {"run to a hex address", "until $A2\n", {"PC=000A2"}, ""},
      {"a condition on a register", "b sub if B==3\nc\n", {"PC=000B0 BA=03"}, "breakpoint 1 at $000B0 (sub), hit 1"},
      {"a condition on a byte", "b after if [0x1800] == 2\nc\n", {"PC=000A2 BA=03"}, ""},
      {"a hit count", "b sub hits 5\nc\nc\n", {"PC=000B0 BA=05", "PC=000B0 BA=06"}, "breakpoint 1 at $000B0 (sub), hit 6"},
      {"a write watchpoint on RAM", "ww 0x1800\nc\n", {"PC=000A6"},
       "watchpoint 1: write of $01 to $01800 by $000A2 (after)"},
      {"a read watchpoint on RAM", "wr 0x1801\nc\n", {"PC=000AA"},
       "watchpoint 1: read of $00 from $01801 by $000A6 (after+$4)"},
      {"a write watchpoint on I/O", "ww $20FE\nc\n", {"PC=000AC"},
       "watchpoint 1: write of $00 to $020FE by $000AA (after+$8)"},
      {"a read watchpoint on an I/O range", "wr 0x2080-0x208F\nc\n", {"PC=000AE"},
       "watchpoint 1: read of $00 from $0208A by $000AC (after+$A)"},
      {"a watchpoint on reads and writes", "w 0x1800-0x1801\nc\nc\n", {"PC=000A6", "PC=000AA"}, ""},
      {"a deleted breakpoint", "b sub\nb inner\nd 1\nc\n", {"PC=000B5"}, "deleted 1"},
      {"a register edit", "b loop\nc\nset B 0x41\nb sub\nc\n", {"PC=0009E", "PC=0009E BA=4100", "PC=000B0 BA=42"}, ""},
      {"a run of frames", "frame 2\n", {"PC=000"}, "end of frame 1"},
      {"the end of the run", "c\nc\n", {"PC=000"}, "the run ended after 5 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh process, so breakpoint numbers start at 1 again and B counts from 0.
    Answer run = Debug(c.commands);
    EXPECT_EQ(run.status, 0);
    // Thirty characters reach past the BA field, so a case can check the registers as well. Each
    // expected string is compared only over its own length and may stop at the address, or at B
    // alone as in "BA=03".
    std::vector<std::string> pcs = PcLines(run.out, 30);
    // An ASSERT, because the loop below indexes both lists by the same i. It also catches a
    // command that stopped once too often or not at all.
    ASSERT_EQ(pcs.size(), c.pcs.size()) << run.out << run.err;
    for (std::size_t i = 0; i < pcs.size(); ++i) EXPECT_EQ(pcs[i].substr(0, c.pcs[i].size()), c.pcs[i]) << run.out;
    // Searching for an empty string always succeeds, so the cases without an extra line pass here.
    EXPECT_NE(run.out.find(c.also), std::string::npos) << run.out;
  }
}

TEST_F(HeadlessDebugTest, ErrorsGoToStandardErrorAndTheSessionGoesOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"b nowhere", "error: b: no label 'nowhere'"},
      {"b 9A", "error: b: write an address in hex as 0x9A or $9A, or give a label"},
      {"b sub if Q==1", "error: b: no register 'Q'"},
      {"b sub if A=1", "error: b: expected a comparison (== != < <= > >=) in 'A=1'"},
      {"b sub if A==256", "error: b: value out of range: 256"},
      {"b sub when", "error: b: expected 'if CONDITION' or 'hits N' after the address"},
      {"b $100000", "error: b: address out of range: $100000"},
      {"ww 0x1801-0x1800", "error: ww: the range ends before it starts"},
      {"d 9", "error: d: no breakpoint or watchpoint 9"},
      {"s 0", "error: s: bad count '0'"},
      {"s 1 2", "error: s: takes at most a count"},
      {"frame x", "error: frame: bad count 'x'"},
      {"n 2", "error: n: takes nothing"},
      {"continue 3", "error: continue: takes nothing"},
      {"finish now", "error: finish: takes nothing"},
      {"set A 0x100", "error: set: value out of range for A: 0x100"},
      {"set Q 1", "error: set: no register 'Q'"},
      {"set [0x4000] 1", "error: set: only RAM and the I/O registers can be changed"},
      {"x", "error: x: expected ADDR [LEN]"},
      {"until", "error: until: expected an address"},
      {"trace maybe", "error: trace: expected on or off"},
      {"frobnicate", "error: frobnicate: unknown command (help lists them)"},
  };
  // The commands go into one session and their errors are compared as one text. That shows that
  // each gives exactly one line, in order, and that none of them ends the session.
  std::string commands, expected;
  for (const auto& [command, error] : cases) {
    commands += std::string(command) + "\n";
    expected += std::string(error) + "\n";
  }
  Answer run = Debug(commands + "r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, expected);
  // The registers are still those of the start, so none of the refused commands, the bad set and
  // step ones included, ran or changed anything.
  EXPECT_EQ(run.out.rfind("PC=0009A BA=0000", 0), 0u) << run.out;  // r still answers
  // One frame replaces the default five. The first c uses it up, and the two run commands after it
  // are refused, in the singular: "1 frame".
  Answer ended = Debug("c\nc\ns\n", {"--frames", "1"});
  EXPECT_EQ(ended.err, "error: c: the run ended after 1 frame\nerror: s: the run ended after 1 frame\n");
}

TEST_F(HeadlessDebugTest, LooksAtTheMachine) {
  // At inner two calls are open, each with three bytes on the stack: the return to after at $1FFD
  // and the return to back at $1FFA. The dump from $1FF8 shows the same bytes, with B4 in its
  // third place and A2 in its sixth.
  Answer run = Debug("b inner\nc\nbt\ndis sub 3\nx 0x1FF8 8\nset [0x1800] 0x5A\nx 0x1800 2\ntrace on\ns 2\ntrace\nb\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Only these pieces are searched for, each as one unbroken text; the rest of the output and the
  // order between the pieces are left open. The two trace lines come from "s 2" while tracing is
  // on.
  for (const char* line : {
           "#0  $000B5 (inner)\n"
           "#1  $000B4 (back)  from the call at $000B1, on the stack at $01FFA\n"
           "#2  $000A2 (after)  from the call at $0009F, on the stack at $01FFD\n",
           "         sub:\n"
           "   000B0  41           LD A,B\n"
           "   000B1  F2 02 00     CARL inner\n"
           "         back:\n"
           "   000B4  F8           RET\n",
           "01FF8  00 00 B4 00 00 A2 00 00                          ........\n",
           "[$01800]=$5A\n01800  5A 00",
           "     0   0 000B5  FF           inner: NOP                   BA=0101",
           "     0   0 000B6  F8           RET                          BA=0101",
           "1  breakpoint $000B5 (inner), hit 1\n",
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n---\n" << run.out;
}

TEST_F(HeadlessDebugTest, StateAtAStopIsTheMachineBeforeTheInstructionAtPC) {
  const std::string viaBreak = (dir_ / "break.json").string(), viaPrompt = (dir_ / "prompt.json").string();
  Answer stopped = Headless({rom_, "--break", "after", "--state", viaBreak});
  // A stop by --break without a prompt ends the run with status 3, which tells it from a run that
  // used up its frames. The session below, stopped at the same place but ended by q, gives 0.
  EXPECT_EQ(stopped.status, 3);
  EXPECT_EQ(stopped.out.substr(0, 9), "PC=000A2 ");
  EXPECT_NE(stopped.out.find("breakpoint 1 at $000A2 (after), hit 1\n"), std::string::npos);
  Answer prompt = Debug("b after\nc\nq\n", {"--state", viaPrompt});
  EXPECT_EQ(prompt.status, 0);
  const std::string a = Slurp(viaBreak), b = Slurp(viaPrompt);
  // Both ways of stopping must write the same bytes, including the record of the stop, so the
  // prompt leaves no trace of its own in the state.
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("\"PC\":162,"), std::string::npos);  // $A2: the store there has not run
  EXPECT_NE(a.find(",\"stopped\":{\"frame\":0,\"slice\":0,\"reason\":\"breakpoint\",\"id\":1}}"), std::string::npos) << a;
  // A step: the stop is after the instruction, before the next.
  Answer stepped = Debug("s 5\nq\n", {"--state", viaPrompt});
  EXPECT_EQ(stepped.status, 0);
  // Five steps run LD BR, LD B, INC B, CARL and LD A,B. 177 is $B1, the address after the last of
  // them. This state replaces the one the earlier session wrote to the same file.
  EXPECT_NE(Slurp(viaPrompt).find("\"PC\":177,"), std::string::npos);  // $B1: LD A,B at $B0 has run
}

// The bundled cartridges and random images: with breakpoints that never hit, the dumps,
// the LCD pictures and the screenshots are those of plain runs. Random code may run
// anywhere, so its breakpoints sit on the entry and the code after it with a condition
// that cannot hold there; the bundled cartridges also get --break where nothing runs.
TEST_F(HeadlessDebugTest, BreakpointsThatNeverHitLeaveThePlainRunsOutputs) {
  std::vector<std::pair<std::string, std::string>> roms;
  for (const char* name : {"demo", "keys", "timers"}) roms.push_back({name, std::string(ZANTIVAR_CARTRIDGES) + "/" + name + ".min"});
  for (uint32_t seed = 11; seed <= 14; ++seed) {
    // Fixed seeds with mt19937, whose sequence the C++ standard defines, make the same images on
    // each run, so a failure can be repeated from the name in the trace.
    std::mt19937 random(seed);
    std::vector<char> bytes(0x3000);
    for (char& b : bytes) b = static_cast<char>(random());
    const fs::path p = dir_ / ("random" + std::to_string(seed) + ".min");
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    roms.push_back({p.filename().string(), p.string()});
  }
  for (const auto& [name, rom] : roms) {
    SCOPED_TRACE(name);
    std::vector<std::string> outputs[2];
    for (int debugged = 0; debugged < 2; ++debugged) {
      // The tag goes on the end of each output's name, so the debugged run cannot overwrite the
      // plain run's files, nor be compared with a stale one of them.
      const std::string tag = std::to_string(debugged);
      std::vector<std::string> args = {rom, "--frames", "45", "--hold", "A:10-20", "--state", (dir_ / ("s" + tag)).string(),
                                       "--lcd", (dir_ / ("l" + tag)).string(), "--screenshot", (dir_ / ("p" + tag)).string()};
      std::string commands;
      if (debugged) {
        if (name.rfind("random", 0) != 0) {
          for (const char* address : {"0xFFFFF", "0xFFFFE", "$F0000"}) {
            args.push_back("--break");
            args.push_back(address);
          }
        }
        args.push_back("--debug");
        // Sixteen breakpoints, on $9A to $A9. Each asks for PC to differ from its own address,
        // which is false whenever it is reached: the condition is evaluated but never stops the
        // run.
        for (uint32_t a = 0x9A; a < 0xAA; ++a) {
          char line[48];
          std::snprintf(line, sizeof line, "b 0x%X if PC!=0x%X\n", a, a);
          commands += line;
        }
        // One c must carry the run through all 45 frames. If a breakpoint did stop it, q would end
        // the session early and the outputs would differ from the plain run's.
        commands += "c\nq\n";
      }
      Answer run = Headless(args, commands);
      ASSERT_EQ(run.status, 0) << run.err;
      for (const char* out : {"s", "l", "p"}) outputs[debugged].push_back(Slurp(dir_ / (out + tag)));
    }
    // Guards the comparison below: two missing or empty files would also be equal. Index 0 is the
    // state dump, the first output gathered.
    EXPECT_GT(outputs[0][0].size(), 1000u);
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

TEST_F(HeadlessDebugTest, TraceFileKeepsItsFramesAndItsFirstLines) {
  const std::string trace = (dir_ / "trace.txt").string();
  // Frames count from 0 and the range includes both ends, so 1-1 is the second frame alone. The
  // first line of the file must therefore already carry frame 1.
  Answer all = Headless({rom_, "--frames", "3", "--trace", trace, "--trace-frames", "1-1"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::string text = Slurp(trace);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4096);  // one frame: 128 slices of 32
  EXPECT_EQ(text.substr(0, 11), "     1   0 ");
  // Masking leaves just the one bit to compare, so other permissions do not matter: the trace must
  // be readable by other users, not only by its owner.
  EXPECT_EQ(fs::status(trace).permissions() & fs::perms::others_read, fs::perms::others_read);

  // Written to the same path as before: the exact comparison shows that the file is replaced, not
  // added to. The registers are those before each instruction, so INC B still shows BA=0000 and
  // the CARL after it BA=0100.
  Answer limited = Headless({rom_, "--frames", "3", "--trace", trace, "--trace-limit", "4"});
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(Slurp(trace),
            "     0   0 0009A  B4 20        start: LD BR,#$20            BA=0000 HL=000000 IX=000000 IY=000000 SP=2000 BR=00 SC=00\n"
            "     0   0 0009C  B1 00        LD B,#$00                    BA=0000 HL=000000 IX=000000 IY=000000 SP=2000 BR=20 SC=00\n"
            "     0   0 0009E  81           loop: INC B                  BA=0000 HL=000000 IX=000000 IY=000000 SP=2000 BR=20 SC=00\n"
            "     0   0 0009F  F2 0F 00     CARL sub                     BA=0100 HL=000000 IX=000000 IY=000000 SP=2000 BR=20 SC=00\n");

  // Bad trace options are usage errors; a trace file that cannot be made fails the run.
  EXPECT_EQ(Headless({rom_, "--trace-limit", "4"}).status, 2);
  EXPECT_EQ(Headless({rom_, "--trace", trace, "--trace-frames", "3-1"}).status, 2);
  EXPECT_EQ(Headless({rom_, "--trace", trace, "--trace-limit", "0"}).status, 2);
  // The directory "none" is never made, so opening the file fails although the options are well
  // formed. That gives status 1, where bad usage gives 2.
  Answer nowhere = Headless({rom_, "--trace", (dir_ / "none" / "t.txt").string()});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "Unable to write to " + (dir_ / "none" / "t.txt").string() + "\n");
}

// The peak resident memory of one run of zantivar-headless, in KiB (its output thrown away).
long PeakKilobytes(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ZANTIVAR_HEADLESS};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Under the address sanitizer freed blocks wait in a quarantine of 256 MB before they
    // are reused, which a long run's many short-lived strings fill: without it the peak is
    // the program's own (the option means nothing to other builds).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// The trace streams to its file: a trace thirty times as long (600,000 lines, some 75 MB)
// takes no more memory than a short one (before: held whole until the end, 490 MB for
// 1,000 frames and std::bad_alloc further on).
TEST_F(HeadlessDebugTest, TraceMemoryDoesNotGrowWithItsLength) {
  const std::string trace = (dir_ / "trace.txt").string();
  const long shortRun = PeakKilobytes({rom_, "--frames", "5", "--trace", trace});
  ASSERT_GT(shortRun, 0);
  auto lines = [&] {
    const std::string text = Slurp(trace);
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(lines(), 5 * 4096);
  const long longRun = PeakKilobytes({rom_, "--frames", "150", "--trace", trace});
  ASSERT_GT(longRun, 0);
  EXPECT_EQ(lines(), 150 * 4096);
  EXPECT_LT(longRun - shortRun, 16 * 1024) << shortRun << " KiB for 5 frames, " << longRun << " KiB for 150";
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(HeadlessDebugTest, LabelsComeFromTheFileBesideOrTheOneNamed) {
  // Beside the image (loop.sym) by default; a file named instead; a bad one is an error.
  EXPECT_EQ(Headless({rom_, "--break", "inner"}).status, 3);
  std::ofstream(dir_ / "other.sym") << "0000A2 elsewhere\n";
  EXPECT_EQ(Headless({rom_, "--symbols", (dir_ / "other.sym").string(), "--break", "elsewhere"}).status, 3);
  // A named symbol file takes the place of loop.sym and is not merged with it, so inner is now
  // unknown. Only the start of the error output is compared, leaving open what follows that line.
  Answer missing = Headless({rom_, "--symbols", (dir_ / "other.sym").string(), "--break", "inner"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("zantivar-headless: --break inner: no label 'inner'\n", 0), 0u) << missing.err;
  std::ofstream(dir_ / "bad.sym") << "0000A2 fine\nnot a line\n";
  Answer bad = Headless({rom_, "--symbols", (dir_ / "bad.sym").string(), "--break", "fine"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "zantivar-headless: " + (dir_ / "bad.sym").string() +
                         ":2: error: expected a hex address at the start of the line\n");
  // No label is used here, so the missing file by itself must be what fails the run.
  Answer none = Headless({rom_, "--symbols", (dir_ / "none.sym").string()});
  EXPECT_EQ(none.status, 1);
}

}  // namespace

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The prompt, fed by a script that can wait: until the file `marker` exists (an "lcd"
// command's picture says the commands before it are done), then runs `between`.
struct Script {
  std::string before, between, after;
};

}  // namespace

// Runs the prompt on the loop program fed by a script: the commands `before`, then, once
// the "lcd" picture they end with exists (all before it answered), the shell commands
// `between`, then the commands `after`. Standard output and error back.
Answer ScriptedDebug(const fs::path& dir, const std::string& rom, const std::string& before, const std::string& between,
                     const std::string& after) {
  const std::string marker = (dir / "marker.png").string();
  fs::remove(marker);
  std::ofstream(dir / "script.sh") << "printf '" << before << "lcd " << marker << "\\n'\n"
                                   << "while [ ! -e '" << marker << "' ]; do sleep 0.05; done\n"
                                   << "{ " << between << "; } >&2\n"
                                   << "printf '" << after << "'\n";
  const std::string command = "sh '" + (dir / "script.sh").string() + "' | '" ZANTIVAR_HEADLESS "' '" + rom +
                              "' --debug --frames 5 >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
  Answer run;
  int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream o(dir / "stdout"), e(dir / "stderr");
  std::stringstream os, es;
  os << o.rdbuf();
  es << e.rdbuf();
  run.out = os.str();
  run.err = es.str();
  return run;
}

// "reload" after a rebuild: the labels moved, one went; breakpoints by label follow or
// are dropped with a line, those by address stay; the prompt said the files changed.
TEST_F(HeadlessDebugTest, ReloadAfterARebuildFollowsTheLabels) {
  const std::string rebuilt = Replaced(Replaced(Loop, "    LD B,#0\n", "    LD B,#0\n    NOP\n    NOP\n"), "inner", "deeper");
  std::ofstream(dir_ / "rebuilt.s") << rebuilt;
  const std::string assemble = "'" ZANTIVAR_ASM "' '" + (dir_ / "rebuilt.s").string() + "' -o '" + rom_ + "' --symbols '" +
                               (dir_ / "loop.sym").string() + "'";
  Answer run = ScriptedDebug(dir_, rom_, "b sub\\nb inner\\nb 0xF0000\\nc\\n", assemble, "b\\nreload\\nb\\nc\\nq\\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* line : {
           "breakpoint 1 at $000B0 (sub), hit 1\n",
           "the cartridge or its labels changed on disk ('reload' loads them)\n",
           "; before the first instruction at 0009A\nbreakpoint 1 at $000B2 (sub)\n"
           "breakpoint 2 dropped: no label 'inner' in the cartridge loaded\n",
           "1  breakpoint $000B2 (sub), hit 0\n3  breakpoint $F0000, hit 0\n"
           "2  breakpoint dropped: no label 'inner' in the cartridge loaded\n",
           "PC=000B2 BA=0100",
           "breakpoint 1 at $000B2 (sub), hit 1\n",
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n---\n" << run.out;

  // A reload that cannot read the labels is an error and changes nothing.
  Answer bad = ScriptedDebug(dir_, rom_, "b sub\\n", "echo nonsense > '" + (dir_ / "loop.sym").string() + "'",
                             "reload\\nb\\n");
  EXPECT_EQ(bad.status, 0);
  EXPECT_EQ(bad.err, "error: reload: " + (dir_ / "loop.sym").string() + ":1: error: expected a hex address at the start of the line\n");
  EXPECT_NE(bad.out.find("1  breakpoint $000B2 (sub), hit 0\n"), std::string::npos) << bad.out;
}

// find, watch, io, profile and line at the prompt, on a program with an equate that names
// RAM and its listing beside it.
TEST_F(HeadlessDebugTest, SearchWatchesIoProfileAndSourceLines) {
  const std::string source = "COUNT = $1800\n" + Replaced(Loop, "[$1800]", "[COUNT]");
  std::ofstream(dir_ / "loop.s") << source;
  ASSERT_EQ(Shell("'" ZANTIVAR_ASM "' '" + (dir_ / "loop.s").string() + "' -o '" + rom_ + "' --symbols '" +
                  (dir_ / "loop.sym").string() + "' --listing '" + (dir_ / "loop.lst").string() + "'"),
            0);
  EXPECT_NE(Slurp(dir_ / "loop.sym").find("001800 COUNT data\n"), std::string::npos);
  Answer run = Debug(
      "watch [COUNT]\nwatch B+1\nfind byte in $1800-$1801\nb after\nc\ns\nfind increased\nfind watch 1\n"
      "ww COUNT\nb\nio\nd 2\nd 1\nprofile 2\nline\ndis start 2\nx COUNT 2\nwatch set 1 7\nwatch del 2\nwatch\n"
      "find equal 9\nfind text nothing-here\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << run.out;
  for (const char* line : {
           "watch 1: [COUNT] = $00 (0)\n",
           "watch 2: B+1 = $0001 (1)\n",
           "2 results\n1  $01800 (COUNT)  $00 (0)\n2  $01801 (COUNT+$1)  $00 (0)\n",
           "PC=000A2",                                      // at after, before LD [COUNT],A
           "000A2  CE D4 00 18  LD [COUNT],A\n",
           "watch 1: [COUNT] = $01 (1) (was $00)\n",        // after the step
           "1 result (of 2)\n1  $01800 (COUNT)  $01 (1), was $00\n",
           "watch 3: [COUNT] = $01 (1)\n",                  // a result named by its data symbol
           "watchpoint 2: write $01800 (COUNT)\n",
           "2  watchpoint write $01800 (COUNT), hit 0\n",
           "$208A  DISPLAY_STATUS  $",
           "$2052  KEYS            $FF  keys            none held (active low) (read only)\n",
           "profile of 2 frames: ",
           "% ",
           "  loop\n",
           "         start:\n   0009A  B4 20        LD BR,#$20               | LD BR,#$20\n"
           "   0009C  B1 00        LD B,#$00                | LD B,#0\n",
           "..                0:COUNT\n",  // after the 16 columns of the bytes' text
           "1  [COUNT] = $07 (7) (was $AA)\n",
           "deleted watch 2\n",
           "0 results (of 1)\n",
           "0 results\n",
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n---\n" << run.out;
  // The run commands' answers: the breakpoint, the step, the profile's end and the line.
  EXPECT_EQ(PcLines(run.out).size(), 4u) << run.out;

  const std::pair<const char*, const char*> errors[] = {
      {"find changed", "error: find: no search to narrow (find byte, find word or find text first)"},
      {"find byte 256", "error: find: value out of range for a byte"},
      {"find sideways", "error: find: expected byte, word, text, changed, unchanged, increased, decreased, equal or watch"},
      {"find watch 1", "error: find: expected the number of a result (1 to 0)"},
      {"watch [nowhere]", "error: watch: no register or label 'nowhere'"},
      {"watch set 1 2", "error: watch: no watch 1"},
      {"io KEYS 1", "error: io: KEYS takes no write"},
      {"io NOPE 1", "error: io: no I/O register 'NOPE'"},
      {"profile", "error: profile: expected a count of frames (1 to 3600)"},
      {"reload now", "error: reload: takes nothing"},
  };
  std::string commands, expected;
  for (const auto& [command, error] : errors) {
    commands += std::string(command) + "\n";
    expected += std::string(error) + "\n";
  }
  EXPECT_EQ(Debug(commands).err, expected);
  // Without the listing, "line" has nothing to go by.
  fs::remove(dir_ / "loop.lst");
  EXPECT_EQ(Debug("line\n").err, "error: line: no source lines (the listing, .lst, beside the cartridge)\n");
}
