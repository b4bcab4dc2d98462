// SPDX-License-Identifier: MIT
// The SDL2 stream played through a real PulseAudio server: a private one with a null
// sink at the stream's own format, whose monitor parec records.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/platform.h"
#include "session/play_session.h"
#include "sound/audio_sdl.h"
#include "sound/tone.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const SinkName = "zantivar_test";

std::vector<std::pair<std::string, std::string>> Messages;
void CaptureMessage(const std::string& text, const std::string& caption) {
  Messages.emplace_back(text, caption);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Starts a program with its output into outPath (or nowhere); returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int RunProgramTo(const std::vector<std::string>& args, const std::string& outPath) {
  const pid_t pid = Spawn(args, outPath);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& args) { return RunProgramTo(args, "/dev/null"); }

// Ends a process that this test started, by its pid, and waits for it to go.
void EndProcess(pid_t pid, bool child) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    if (child ? waitpid(pid, nullptr, WNOHANG) == pid : kill(pid, 0) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  if (child) waitpid(pid, nullptr, 0);
}

// A PulseAudio server of the test's own, reached only through the variables it sets. It
// can be stopped and started again on the same socket.
class PulseServer {
 public:
  bool Start() {
    if (dir_.empty()) {
      char pattern[] = "/tmp/zantivar_pulse.XXXXXX";
      if (!mkdtemp(pattern)) return false;
      dir_ = pattern;
      std::filesystem::create_directories(dir_ + "/runtime");
      std::filesystem::create_directories(dir_ + "/state");
      setenv("HOME", dir_.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
      setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
      setenv("PULSE_COOKIE", (dir_ + "/cookie").c_str(), 1);
      setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
    }
    const int started = RunProgram({"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1",
                             "--system=false", "-n", "--log-target=file:" + dir_ + "/log",
                             "-L", "module-native-protocol-unix socket=" + dir_ + "/native",
                             "-L", std::string("module-null-sink sink_name=") + SinkName +
                                       " rate=65536 format=u8 channels=1"});
    std::ifstream pidFile(dir_ + "/runtime/pid");
    pid_ = 0;
    pidFile >> pid_;
    if (started != 0 || pid_ <= 0) return false;
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (RunProgram({"pactl", "info"}) != 0) {
      if (Clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Ends the server, as its user's session would, and waits until it has gone.
  void Stop() {
    EndProcess(pid_, false);
    pid_ = 0;
    std::filesystem::remove(dir_ + "/native");
  }
  ~PulseServer() {
    EndProcess(pid_, false);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  pid_t pid_ = 0;
};

// The monitor of the server's null sink, recorded raw into path by parec.
pid_t Record(const std::string& path) {
  return Spawn({"parec", "-d", std::string(SinkName) + ".monitor", "--raw", "--format=u8",
                "--rate=65536", "--channels=1", "--latency-msec=5"},
               path);
}

class PulseSoundTest : public ::testing::Test {
 protected:
  PulseSoundTest() : previous_(SetMessageOperation(CaptureMessage)) {
    session_->machine().TonePreset = TonePresetSilent;
    session_->machine().ToneVolume = 0;
    session_->machine().ToneIncrement = 0;
    session_->SoundEnabled = 1;
    sound_.TonePhase = 0;
    sound_.WritePosition = 0;
    Messages.clear();
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }
  ~PulseSoundTest() override {
    EndSound();
    SetMessageOperation(previous_);
  }
  void EndSound() {
    StopSound(sound_);
    stream_.reset();
  }

  // The session whose machine plays the tone.
  std::unique_ptr<PlaySession> session_ = std::make_unique<PlaySession>();
  SoundOutput sound_;
  std::unique_ptr<SdlAudioStream> stream_ = std::make_unique<SdlAudioStream>();
  MessageOperation previous_;
};

TEST_F(PulseSoundTest, NullSinkRecordsTheStreamAndItsLatency) {
  PulseServer server;
  ASSERT_TRUE(server.Start()) << "the private PulseAudio server did not start";
  const std::string recording = server.Dir() + "/monitor.raw";
  const pid_t recorder = Record(recording);
  ASSERT_GT(recorder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // An idle null sink sleeps and its monitor stays quiet until the sink is woken.
  RunProgram({"pactl", "suspend-sink", SinkName, "1"});
  RunProgram({"pactl", "suspend-sink", SinkName, "0"});

  StartSound(sound_, *session_, *stream_);
  EXPECT_TRUE(Messages.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));

  // The tone's latency: from the inputs' change to its first byte in the recording.
  const size_t quiet = ReadFile(recording).size();
  session_->machine().TonePreset = 0;
  session_->machine().ToneIncrement = 0x100;
  session_->machine().ToneVolume = 10;
  const auto changed = Clock::now();
  double latencyMs = -1;
  while (Clock::now() - changed < std::chrono::seconds(3)) {
    const std::vector<uint8_t> now = ReadFile(recording);
    bool heard = false;
    for (size_t i = quiet; i < now.size() && !heard; ++i) heard = now[i] == 0xD0;
    if (heard) {
      latencyMs = std::chrono::duration<double, std::milli>(Clock::now() - changed).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("latency from the tone's inputs to the sink's monitor: %.1f ms\n", latencyMs);
  RecordProperty("latency_ms", std::to_string(latencyMs));
  EXPECT_GT(latencyMs, 0) << "the tone never reached the sink";

  std::this_thread::sleep_for(std::chrono::seconds(1));
  EndSound();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EndProcess(recorder, true);

  // Silence first (the sink's own and the stream's), then the wave, unchanged by the
  // server since the sink takes the stream's format as it is.
  const std::vector<uint8_t> heard = ReadFile(recording);
  std::printf("recorded %zu bytes\n", heard.size());
  ASSERT_GT(heard.size(), 65536u);
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0x80) ++first;
  ASSERT_LT(first, heard.size());
  ASSERT_GE(first, 63u);
  EXPECT_GE(first, quiet);
  const size_t start = first - 63;
  const size_t span = 49152;  // three quarters of a second of the wave
  ASSERT_GE(heard.size(), start + span);
  size_t wrong = 0;
  for (size_t i = 0; i < span; ++i)
    wrong += heard[start + i] != ((((i + 1) >> 6) & 1) ? 0xD0 : 0x80);
  EXPECT_EQ(wrong, 0u) << "bytes off the square wave in the first " << span;
}

// Whether the server plays a stream of a client's: what the test sees of the output from
// outside, while the sound thread alone touches the stream.
bool ServerHasStream(const std::string& dir) {
  const std::string listing = dir + "/sink-inputs.txt";
  if (RunProgramTo({"pactl", "list", "short", "sink-inputs"}, listing) != 0) return false;
  const std::vector<uint8_t> text = ReadFile(listing);
  return std::find_if(text.begin(), text.end(), [](uint8_t c) { return c > ' '; }) != text.end();
}

TEST_F(PulseSoundTest, ServerThatGoesAwayLeavesTheThreadQuietAndItsReturnBringsSoundBack) {
  PulseServer server;
  ASSERT_TRUE(server.Start()) << "the private PulseAudio server did not start";
  StartSound(sound_, *session_, *stream_);
  ASSERT_TRUE(Messages.empty());
  auto waitFor = [](auto done, double seconds) {
    const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return ServerHasStream(server.Dir()); }, 5)) << "no stream on the server";

  // The server goes away: the thread says so once, and then waits rather than spins.
  testing::internal::CaptureStderr();
  server.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::clock_t cpuBefore = std::clock();
  const auto quietFrom = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  const double seconds = std::chrono::duration<double>(Clock::now() - quietFrom).count();
  const std::string said = testing::internal::GetCapturedStderr();
  std::printf("without a server: %.3f s of processor time in %.3f s\n", cpu, seconds);
  EXPECT_LT(cpu, seconds * 0.1);
  EXPECT_TRUE(Messages.empty());
  size_t lines = 0;
  for (size_t at = said.find("sound device"); at != std::string::npos; at = said.find("sound device", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << said;

  // The server returns: within two seconds the stream plays there again, and a tone set
  // now reaches its sink.
  ASSERT_TRUE(server.Start()) << "the server did not start again";
  const auto back = Clock::now();
  const bool playing = waitFor([&] { return ServerHasStream(server.Dir()); }, 4);
  const double resumed = std::chrono::duration<double>(Clock::now() - back).count();
  std::printf("sound back %.2f s after the server\n", resumed);
  ASSERT_TRUE(playing);
  EXPECT_LT(resumed, 2.0);

  const std::string recording = server.Dir() + "/after.raw";
  const pid_t recorder = Record(recording);
  ASSERT_GT(recorder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RunProgram({"pactl", "suspend-sink", SinkName, "0"});
  session_->machine().TonePreset = 0;
  session_->machine().ToneIncrement = 0x100;
  session_->machine().ToneVolume = 10;
  const bool heard = waitFor([&] {
    const std::vector<uint8_t> now = ReadFile(recording);
    return std::find(now.begin(), now.end(), 0xD0) != now.end();
  }, 3);
  EndSound();
  EndProcess(recorder, true);
  EXPECT_TRUE(heard) << "the tone never reached the returned server's sink";
}

TEST_F(PulseSoundTest, NoServerMeansNoSoundAndTheProgramGoesOn) {
  // SDL does not fall back to another driver: the open fails.
  setenv("PULSE_SERVER", "unix:/nonexistent/zantivar/native", 1);
  StartSound(sound_, *session_, *stream_);
  EXPECT_EQ(Messages, (std::vector<std::pair<std::string, std::string>>{{"Failed to Function Sound", ""}}));
  EXPECT_TRUE(SoundThreadEnded(sound_));
  StopSound(sound_);
  EXPECT_EQ(sound_.Staging, nullptr);
}

}  // namespace

// libpulse hands its packets between SDL's hot-plug thread and the caller through its own
// main loop, which the thread sanitizer cannot follow into the uninstrumented library, and
// it keeps a small allocation for the process's life. Neither is ours: both are silenced
// for libpulse's own frames only. SDL's audio started a second time in one process (the
// sound thread's reopening after the server's return) keeps a little of its first start.
extern "C" const char* __tsan_default_suppressions() { return "race:libpulsecommon\n"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\nleak:libSDL2-2.0.so\n"; }
