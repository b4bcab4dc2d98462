// SPDX-License-Identifier: MIT
// The tone generator, the refill pass and the stream's set-up, over a fake stream whose
// play cursor the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/platform.h"
#include "session/play_session.h"
#include "sound/tone.h"

namespace {

// lead bytes of 0x80, then runs of `run` bytes, high and 0x80 in turn.
std::vector<uint8_t> Alternating(int lead, int run, uint8_t high, int count) {
  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i)
    bytes[i] = (i >= lead && ((i - lead) / run) % 2 == 0) ? high : 0x80;
  return bytes;
}

// The 512 Hz square wave from phase 0 with increment 0x100: 63 low bytes, then runs of 64.
std::vector<uint8_t> SquareFromZero(int count, uint8_t high) {
  return Alternating(63, 64, high, count);
}

constexpr StreamSteps OpenSteps =
    StepDevice | StepCooperativeLevel | StepPrimaryBuffer | StepPrimaryFormat | StepStreamBuffer;

// Set-up steps fail on request; the ring, the cursor and the state are the test's.
class FakeStream final : public AudioStream {
 public:
  StreamSteps failing = 0;

  StreamSteps Open(const StreamFormat& format, uint32_t bytes) override {
    Log("open " + std::to_string(bytes));
    std::lock_guard<std::mutex> hold(mutex);
    openedFormat = format;
    openTimes.push_back(std::chrono::steady_clock::now());
    if (failOpens > 0) {
      --failOpens;
      return StepDevice;
    }
    return failing & OpenSteps;
  }
  void Close() override {
    Log("close");
    std::lock_guard<std::mutex> hold(mutex);
    state = StreamState::Stopped;
    notifications.clear();
  }
  StreamSteps SetWakeUps(const StreamNotification* table, size_t count) override {
    Log("wake-ups " + std::to_string(count));
    std::lock_guard<std::mutex> hold(mutex);
    if (failing & ~OpenSteps) return failing & ~OpenSteps;
    notifications.assign(table, table + count);
    return 0;
  }
  void Start() override {
    Log("start");
    std::lock_guard<std::mutex> hold(mutex);
    state = StreamState::Playing;
  }

  StreamState State() override {
    std::lock_guard<std::mutex> hold(mutex);
    return state;
  }
  uint32_t PlayCursor() override {
    std::lock_guard<std::mutex> hold(mutex);
    return cursor;
  }
  bool Write(uint32_t offset, const uint8_t* data, uint32_t bytes) override {
    Log("write " + std::to_string(offset) + " " + std::to_string(bytes));
    std::lock_guard<std::mutex> hold(mutex);
    writeOffsets.push_back(offset);
    if (failWrites) return false;
    return CopyIntoRing(ring.data(), SoundStreamBytes, offset, data, bytes);
  }

  void Log(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }

  std::mutex mutex;
  StreamFormat openedFormat{};
  int failOpens = 0;  // Opens still to fail with the device, before `failing` counts
  std::vector<std::chrono::steady_clock::time_point> openTimes;
  std::vector<std::string> calls;
  std::vector<StreamNotification> notifications;
  StreamState state = StreamState::Stopped;
  uint32_t cursor = 0;
  bool failWrites = false;
  std::vector<uint32_t> writeOffsets;
  std::vector<uint8_t> ring = std::vector<uint8_t>(SoundStreamBytes, 0x11);
};

// Never signalled: every wait runs to its time-out, during which the test's script moves
// the play cursor to its next value.
class ScriptedWait final : public WakeEvent {
 public:
  ScriptedWait(FakeStream& stream, std::vector<uint32_t> cursors)
      : stream_(stream), cursors_(std::move(cursors)) {}
  void Signal() override {}
  bool Wait(uint32_t timeoutMs) override {
    timeouts.push_back(timeoutMs);
    if (timeouts.size() > cursors_.size()) {  // out of script: end the test's pass
      ADD_FAILURE() << "the pass waited more often than the script allows";
      std::lock_guard<std::mutex> hold(stream_.mutex);
      stream_.state = StreamState::Stopped;
      stream_.cursor = 0x7FFFFFFF;
      return false;
    }
    std::lock_guard<std::mutex> hold(stream_.mutex);
    stream_.cursor = cursors_[timeouts.size() - 1];
    return false;
  }
  std::vector<uint32_t> timeouts;

 private:
  FakeStream& stream_;
  std::vector<uint32_t> cursors_;
};

std::vector<std::pair<std::string, std::string>> Messages;
void CaptureMessage(const std::string& text, const std::string& caption) {
  Messages.emplace_back(text, caption);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine().TonePreset = TonePresetSilent;
    machine().ToneVolume = 0;
    session->SoundEnabled = 1;
    session->machine().ToneIncrement = 0;
    sound.TonePhase = 0;
    sound.WritePosition = 0;
    session->QuitRequested = false;
    Messages.clear();
    previous_ = SetMessageOperation(CaptureMessage);
  }
  void TearDown() override {
    StopSound(sound);
    session->QuitRequested = false;
    SetMessageOperation(previous_);
  }
  // Asks the thread to end and returns how long it took to end.
  std::chrono::steady_clock::duration EndThread() {
    const auto start = std::chrono::steady_clock::now();
    RequestSoundStop(sound);
    while (!SoundThreadEnded(sound) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(SoundThreadEnded(sound));
    return std::chrono::steady_clock::now() - start;
  }
  // The pass's staging area, as StartSound leaves it.
  void AllocateStaging() {
    sound.Staging = std::make_unique<uint8_t[]>(SoundStagingBytes);
    std::memset(sound.Staging.get(), 0x80, SoundStagingBytes);
  }
  // Streams live as long as the fixture, so that TearDown's StopSound finds them.
  FakeStream& NewStream() {
    streams_.push_back(std::make_unique<FakeStream>());
    return *streams_.back();
  }
  void SetSquare(uint32_t volume) {
    machine().TonePreset = 0;
    session->machine().ToneIncrement = 0x100;
    machine().ToneVolume = volume;
  }

  // The session whose machine plays the tone, made afresh for each test.
  Machine& machine() { return session->machine(); }

  MessageOperation previous_ = nullptr;
  std::vector<std::unique_ptr<FakeStream>> streams_;
  std::unique_ptr<PlaySession> session = std::make_unique<PlaySession>();
  SoundOutput sound;
};

TEST_F(SoundTest, GeneratorFollowsItsInputs) {
  struct Case {
    const char* name;
    uint32_t preset, increment, volume, phase;
    uint8_t enabled;
    std::vector<uint8_t> expected;  // the first 512 samples
  };
  const std::vector<uint8_t> Silence(512, 0x80);
  const Case cases[] = {
      {"rest values", TonePresetSilent, 0, 0, 0, 1, Silence},
      {"sound off", 0, 0x100, 10, 0, 0, Silence},
      {"silent preset", TonePresetSilent, 0x100, 10, 0, 1, Silence},
      {"512 Hz at volume 10", 0, 0x100, 10, 0, 1, SquareFromZero(512, 0xD0)},
      {"volume 32 wraps to the midpoint", 0, 0x100, 32, 0, 1, Silence},
      {"only the volume's low byte counts", 0, 0x100, 0x10A, 0, 1, SquareFromZero(512, 0xD0)},
      {"volume 16 wraps below the midpoint", 0, 0x100, 16, 0, 1, SquareFromZero(512, 0x00)},
      {"phase wraps at 2^32", 0, 0x100, 1, 0xFFFFFF00, 1, Alternating(64, 64, 0x88, 512)},
      {"high half from the first sample", 0, 0x2000, 1, 0x2000, 1, Alternating(0, 2, 0x88, 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine().TonePreset = c.preset;
    session->machine().ToneIncrement = c.increment;
    machine().ToneVolume = c.volume;
    session->SoundEnabled = c.enabled;
    sound.TonePhase = c.phase;
    std::vector<uint8_t> out(512, 0x55);
    GenerateTone(sound.TonePhase, *session, out.data(), 512);
    EXPECT_EQ(out, c.expected);
    // The phase runs on whether the samples sound or not.
    EXPECT_EQ(sound.TonePhase, c.phase + 512 * c.increment);
  }
}

// A paused, fast-forwarding or rewinding machine is silent; its tone's phase runs on.
TEST_F(SoundTest, TheGeneratorIsSilentWhilePausedFastForwardingOrRewinding) {
  std::atomic<bool>* const flags[] = {&session->Paused, &session->FastForward, &session->Rewinding};
  for (std::atomic<bool>* flag : flags) {
    machine().TonePreset = 0;
    session->machine().ToneIncrement = 0x100;
    machine().ToneVolume = 10;
    session->SoundEnabled = 1;
    sound.TonePhase = 0;
    std::vector<uint8_t> out(512, 0x55);
    flag->store(true);
    GenerateTone(sound.TonePhase, *session, out.data(), 512);
    flag->store(false);
    EXPECT_EQ(out, std::vector<uint8_t>(512, 0x80));
    EXPECT_EQ(sound.TonePhase, 512u * 0x100);
    GenerateTone(sound.TonePhase, *session, out.data(), 512);
    EXPECT_NE(out, std::vector<uint8_t>(512, 0x80)) << "sounding again once the flag is down";
  }
}

TEST_F(SoundTest, PassWaitsWhileTheCursorIsInTheBlockOrOnItsEnd) {
  struct Case {
    const char* name;
    uint32_t writePosition;
    uint32_t cursor;                 // when the pass starts
    std::vector<uint32_t> afterWait; // the cursor after each wait, in turn
    size_t waits;
  };
  const Case cases[] = {
      {"cursor on the block's start", 0, 0, {512, 1024, 1025}, 3},
      {"cursor on the block's end still waits", 0, 1024, {1025}, 1},
      {"cursor past the end", 0, 1025, {}, 0},
      {"cursor just before the block", 1024, 1023, {}, 0},
      {"cursor far ahead", 1024, 9000, {}, 0},
      {"last block, cursor on the ring's last byte", 15360, 16383, {0}, 1},
      {"last block, cursor wrapped to the start", 15360, 0, {}, 0},
      {"middle block", 4096, 5120, {5120, 5121}, 2},
  };
  AllocateStaging();
  SetSquare(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStream& stream = NewStream();
    stream.state = StreamState::Playing;
    stream.cursor = c.cursor;
    ScriptedWait event(stream, c.afterWait);
    sound.WritePosition = c.writePosition;
    sound.TonePhase = 0;
    SoundRefillPass(sound, *session, stream, event);
    EXPECT_EQ(event.timeouts, std::vector<uint32_t>(c.waits, SoundWaitMs));
    ASSERT_EQ(stream.writeOffsets, std::vector<uint32_t>{c.writePosition});
    EXPECT_EQ(sound.WritePosition, (c.writePosition + 1024) % 16384);
    const std::vector<uint8_t> block(stream.ring.begin() + c.writePosition,
                                     stream.ring.begin() + c.writePosition + 1024);
    EXPECT_EQ(block, SquareFromZero(1024, 0xD0));
  }
}

TEST_F(SoundTest, WithoutWakeUpsThePassRefillsAfterEachTimeOut) {
  // No notification ever fires: each wait lasts its full 250 ms, and the block is written
  // once a time-out finds the cursor gone.
  AllocateStaging();
  FakeStream& stream = NewStream();
  stream.state = StreamState::Playing;
  stream.cursor = 100;
  ScriptedWait event(stream, {700, 1024, 3000, 6000});
  for (int pass = 0; pass < 3; ++pass) SoundRefillPass(sound, *session, stream, event);
  EXPECT_EQ(event.timeouts, std::vector<uint32_t>(4, SoundWaitMs));
  EXPECT_EQ(stream.writeOffsets, (std::vector<uint32_t>{0, 1024, 2048}));
  EXPECT_EQ(sound.WritePosition, 3072u);
}

TEST_F(SoundTest, StoppedStreamIsWrittenWithoutWaiting) {
  AllocateStaging();
  FakeStream& stream = NewStream();
  stream.cursor = 0;  // inside the first block, yet a stopped stream does not wait
  ScriptedWait event(stream, {});
  for (int pass = 0; pass < 17; ++pass) SoundRefillPass(sound, *session, stream, event);
  std::vector<uint32_t> expected;
  for (int pass = 0; pass < 17; ++pass) expected.push_back(pass % 16 * 1024);
  EXPECT_EQ(stream.writeOffsets, expected);  // whole blocks, wrapping at 16,384
  EXPECT_EQ(sound.WritePosition, 1024u);
  EXPECT_TRUE(event.timeouts.empty());
  EXPECT_EQ(stream.ring, std::vector<uint8_t>(SoundStreamBytes, 0x80));
}

TEST_F(SoundTest, FailedWriteEndsThePassWithNothingGenerated) {
  AllocateStaging();
  SetSquare(10);
  FakeStream& stream = NewStream();
  stream.failWrites = true;
  sound.WritePosition = 2048;
  ScriptedWait event(stream, {0, 0});
  SoundRefillPass(sound, *session, stream, event);
  EXPECT_EQ(stream.writeOffsets, std::vector<uint32_t>{2048});
  EXPECT_EQ(sound.WritePosition, 2048u);
  EXPECT_EQ(sound.TonePhase, 0u);  // the phase went back
  // A pass that could not write waits out a time-out, so that the thread cannot spin.
  EXPECT_EQ(event.timeouts, std::vector<uint32_t>{SoundWaitMs});
  EXPECT_EQ(stream.ring, std::vector<uint8_t>(SoundStreamBytes, 0x11));

  stream.failWrites = false;
  SoundRefillPass(sound, *session, stream, event);
  EXPECT_EQ(event.timeouts.size(), 1u);
  EXPECT_EQ(stream.writeOffsets, (std::vector<uint32_t>{2048, 2048}));
  EXPECT_EQ(sound.WritePosition, 3072u);
  const std::vector<uint8_t> block(stream.ring.begin() + 2048, stream.ring.begin() + 3072);
  EXPECT_EQ(block, SquareFromZero(1024, 0xD0));  // the wave from its start
}

TEST_F(SoundTest, LostStreamIsNeitherWrittenNorWaitedOn) {
  AllocateStaging();
  SetSquare(10);
  FakeStream& stream = NewStream();
  stream.state = StreamState::Lost;
  ScriptedWait idle(stream, {});
  SoundRefillPass(sound, *session, stream, idle);
  EXPECT_TRUE(stream.writeOffsets.empty());
  EXPECT_TRUE(idle.timeouts.empty());
  EXPECT_EQ(sound.TonePhase, 0u);

  // Lost while the pass waits for the cursor: the pass ends after that wait.
  class LosingWait final : public WakeEvent {
   public:
    explicit LosingWait(FakeStream& s) : stream_(s) {}
    void Signal() override {}
    bool Wait(uint32_t) override {
      ++waits;
      std::lock_guard<std::mutex> hold(stream_.mutex);
      stream_.state = StreamState::Lost;
      return false;
    }
    int waits = 0;

   private:
    FakeStream& stream_;
  };
  stream.state = StreamState::Playing;
  stream.cursor = 10;  // inside the block at 0
  LosingWait losing(stream);
  SoundRefillPass(sound, *session, stream, losing);
  EXPECT_EQ(losing.waits, 1);
  EXPECT_TRUE(stream.writeOffsets.empty());
}

TEST_F(SoundTest, SetUpFailuresShowTheirMessagesAndEndOrGoOn) {
  const std::vector<std::string> full = {"open 16384", "write 0 16384", "wake-ups 16", "start"};
  struct Case {
    const char* name;
    StreamSteps failing;
    std::vector<std::string> messages;
    size_t callsMade;  // how far into `full` the set-up gets
    bool armed;        // the wake-ups handed to the stream
  };
  const Case cases[] = {
      {"no failure", 0, {}, 4, true},
      {"device", StepDevice, {"Failed to Function Sound"}, 1, false},
      {"cooperative level", StepCooperativeLevel, {"Failed SetCooperativeLevel"}, 4, true},
      {"primary buffer", StepPrimaryBuffer, {"Failed CreateSoundBuffer"}, 1, false},
      {"primary format", StepPrimaryFormat, {"Failed SetFormat"}, 4, true},
      {"ring", StepStreamBuffer, {"Failed CreateSoundBuffer 2"}, 1, false},
      {"wake-up interface", StepWakeUpInterface, {"Failed QueryInterface"}, 3, false},
      {"wake-up positions", StepWakeUpPositions, {"Failed SetNotificationPositions"}, 4, false},
      {"level and format, in order", StepPrimaryFormat | StepCooperativeLevel,
       {"Failed SetCooperativeLevel", "Failed SetFormat"}, 4, true},
      {"level, then the primary buffer ends it", StepCooperativeLevel | StepPrimaryBuffer,
       {"Failed SetCooperativeLevel", "Failed CreateSoundBuffer"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Messages.clear();
    FakeStream& stream = NewStream();
    stream.failing = c.failing;
    StartSound(sound, *session, stream);
    // The set-up's own calls; the thread, once started, may write blocks before the start.
    std::vector<std::string> calls = stream.Calls();
    std::erase_if(calls, [](const std::string& call) {
      return call.starts_with("write ") && call.ends_with(" 1024");
    });
    EXPECT_EQ(calls, std::vector<std::string>(full.begin(), full.begin() + c.callsMade));
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& m : c.messages) expected.emplace_back(m, "");
    EXPECT_EQ(Messages, expected);
    const bool threadStarts = c.callsMade == full.size();
    EXPECT_EQ(!SoundThreadEnded(sound), threadStarts);
    EXPECT_EQ(sound.Staging != nullptr, c.callsMade >= 2);
    EXPECT_EQ(sound.Event != nullptr, c.callsMade >= 3);

    if (threadStarts) {
      EXPECT_LT(EndThread(), std::chrono::milliseconds(200));
    }
    StopSound(sound);
    EXPECT_EQ(sound.Staging, nullptr);
    EXPECT_EQ(sound.Event, nullptr);
    EXPECT_EQ(sound.Notifications, nullptr);
    // StopSound touches the stream only to take back wake-ups that were handed to it.
    calls = stream.Calls();
    const bool tookBack = !calls.empty() && calls.back() == "wake-ups 0";
    EXPECT_EQ(tookBack, c.armed);
  }
}

TEST_F(SoundTest, StartSoundFillsWithSilenceAndArmsSixteenWakeUps) {
  FakeStream& stream = NewStream();
  StartSound(sound, *session, stream);
  EXPECT_EQ(stream.openedFormat.channels, 1);
  EXPECT_EQ(stream.openedFormat.samplesPerSecond, 65536u);
  EXPECT_EQ(stream.openedFormat.bitsPerSample, 8);
  EXPECT_EQ(stream.openedFormat.blockAlign, 1);
  EXPECT_EQ(stream.openedFormat.bytesPerSecond, 65536u);
  {
    std::lock_guard<std::mutex> hold(stream.mutex);
    ASSERT_EQ(stream.notifications.size(), 16u);
    for (uint32_t k = 0; k < 16; ++k) {
      EXPECT_EQ(stream.notifications[k].offset, 1024 * k + 1023);
      EXPECT_EQ(stream.notifications[k].event, sound.Event.get());
    }
    ASSERT_FALSE(stream.writeOffsets.empty());
    EXPECT_EQ(stream.writeOffsets.front(), 0u);  // the whole ring, from its start
    EXPECT_EQ(stream.calls.at(1), "write 0 16384");
    EXPECT_EQ(stream.ring, std::vector<uint8_t>(SoundStreamBytes, 0x80));
  }
  // Past the first block, which the thread rewrites, the staging area keeps its fill.
  for (int i = 1024; i < 0x4008; i += 997) EXPECT_EQ(sound.Staging[i], 0x80);
}

TEST_F(SoundTest, ThreadFollowsTheCursorAndEndsSoonAfterItsStop) {
  // The cursor moves a block at a time and signals the wake-up at each block's last byte;
  // the thread writes each block the cursor has left, and nothing else.
  FakeStream& stream = NewStream();
  SetSquare(10);
  StartSound(sound, *session, stream);
  auto waitFor = [&](auto done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // Until playing starts the thread may run round the ring unhindered; then it settles on
  // the block that holds the cursor, the first one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  size_t written;
  {
    std::lock_guard<std::mutex> hold(stream.mutex);
    written = stream.writeOffsets.size();
  }
  for (uint32_t block = 1; block <= 3; ++block) {
    {
      std::lock_guard<std::mutex> hold(stream.mutex);
      stream.cursor = block * 1024 + 1;
    }
    sound.Event->Signal();
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> hold(stream.mutex);
      return stream.writeOffsets.size() == written + block;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> hold(stream.mutex);
    EXPECT_EQ(stream.writeOffsets.size(), written + block);
    EXPECT_EQ(stream.writeOffsets.back(), (block - 1) * 1024);
  }

  // The program's quit flag is not the sound thread's: it goes on refilling.
  session->QuitRequested = true;
  {
    std::lock_guard<std::mutex> hold(stream.mutex);
    stream.cursor = 4 * 1024 + 1;
  }
  sound.Event->Signal();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(stream.mutex);
    return stream.writeOffsets.size() == written + 4;
  }));
  EXPECT_FALSE(SoundThreadEnded(sound));

  // Its stop wakes it from its wait at once, well inside the wait's 250 ms time-out.
  EXPECT_LT(EndThread(), std::chrono::milliseconds(200));
}

TEST_F(SoundTest, StalledDeviceDoesNotHoldUpTheStop) {
  // A device that went away: its cursor stands still and no wake-up comes.
  FakeStream& stream = NewStream();
  StartSound(sound, *session, stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting, time-out after time-out
  EXPECT_FALSE(SoundThreadEnded(sound));
  EXPECT_LT(EndThread(), std::chrono::milliseconds(200));
}

TEST_F(SoundTest, LostDeviceIsClosedAndOpenedAgainOnceASecondWithoutABox) {
  FakeStream& stream = NewStream();
  StartSound(sound, *session, stream);
  ASSERT_FALSE(SoundThreadEnded(sound));
  auto waitFor = [&](auto done, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  auto has = [&](const std::string& call) {
    const std::vector<std::string> calls = stream.Calls();
    return std::count(calls.begin(), calls.end(), call);
  };

  // The device goes away; the next open fails, the one after succeeds.
  testing::internal::CaptureStderr();
  const auto lost = std::chrono::steady_clock::now();
  const std::clock_t cpuBefore = std::clock();
  {
    std::lock_guard<std::mutex> hold(stream.mutex);
    stream.failOpens = 1;
    stream.state = StreamState::Lost;
  }
  sound.Event->Signal();
  ASSERT_TRUE(waitFor([&] { return has("close") == 1; }, 2));
  ASSERT_TRUE(waitFor([&] { return has("start") == 2; }, 5)) << "never started again";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
  const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  const std::string said = testing::internal::GetCapturedStderr();

  {
    std::lock_guard<std::mutex> hold(stream.mutex);
    // The first open at start-up, then two tries at least a second apart.
    ASSERT_EQ(stream.openTimes.size(), 3u);
    EXPECT_GE(stream.openTimes[2] - stream.openTimes[1], std::chrono::milliseconds(950));
    EXPECT_GE(stream.openTimes[1] - lost, std::chrono::milliseconds(950));
    EXPECT_EQ(stream.notifications.size(), 16u);  // armed again
  }
  EXPECT_TRUE(Messages.empty());  // no box: the program runs on silent
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("sound device"), std::string::npos) << said;
  // Closed, the thread waits rather than spins.
  EXPECT_LT(cpu, seconds * 0.2) << cpu << " s of processor time in " << seconds << " s";

  // The ring starts afresh, silent from its start, and the refill goes on from block 0.
  const std::vector<std::string> calls = stream.Calls();
  const auto reopened = std::find(calls.rbegin(), calls.rend(), "open 16384");
  ASSERT_NE(reopened, calls.rend());
  const std::vector<std::string> after(reopened.base(), calls.end());
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], "write 0 16384");
  EXPECT_EQ(SoundThreadEnded(sound), false);
  EXPECT_LT(EndThread(), std::chrono::milliseconds(200));
}

TEST(CopyIntoRingTest, WrapsAtTheEndAndRefusesWhatDoesNotFit) {
  struct Case {
    uint32_t offset, bytes;
    bool copies;
    std::vector<uint8_t> ring;  // an 8-byte ring of 0, after a copy of 1, 2, 3, ...
  };
  const Case cases[] = {
      {0, 8, true, {1, 2, 3, 4, 5, 6, 7, 8}},
      {5, 3, true, {0, 0, 0, 0, 0, 1, 2, 3}},
      {6, 4, true, {3, 4, 0, 0, 0, 0, 1, 2}},
      {7, 8, true, {2, 3, 4, 5, 6, 7, 8, 1}},
      {8, 1, false, std::vector<uint8_t>(8, 0)},
      {0, 9, false, std::vector<uint8_t>(8, 0)},
      {3, 0, false, std::vector<uint8_t>(8, 0)},
  };
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.bytes));
    std::vector<uint8_t> ring(8, 0);
    EXPECT_EQ(CopyIntoRing(ring.data(), 8, c.offset, data, c.bytes), c.copies);
    EXPECT_EQ(ring, c.ring);
  }
  EXPECT_FALSE(CopyIntoRing(nullptr, 0, 0, data, 1));
}

TEST(AutoResetEventTest, OneSignalReleasesOneWait) {
  AutoResetEvent event;
  EXPECT_FALSE(event.Wait(1));
  event.Signal();
  event.Signal();
  EXPECT_TRUE(event.Wait(1));
  EXPECT_FALSE(event.Wait(1));
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Signal();
  });
  EXPECT_TRUE(event.Wait(5000));
  other.join();
}

}  // namespace
