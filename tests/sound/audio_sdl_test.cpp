// SPDX-License-Identifier: MIT
// The SDL2 audio stream, played for real through SDL's disk and dummy drivers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

std::vector<std::pair<std::string, std::string>> Messages;
void CaptureMessage(const std::string& text, const std::string& caption) {
  Messages.emplace_back(text, caption);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The byte the generator gives at sample i of a block-aligned run with increment 0x100
// and volume 10 from phase 0: 63 of 0x80, then runs of 64 of 0xD0 and of 0x80.
uint8_t Square(size_t i) { return (((i + 1) >> 6) & 1) ? 0xD0 : 0x80; }

class SdlSoundTest : public ::testing::Test {
 protected:
  SdlSoundTest() : previous_(SetMessageOperation(CaptureMessage)) {}
  ~SdlSoundTest() override { SetMessageOperation(previous_); }
  // Cases that run one after another in a test call TearDown and SetUp between them.
  void SetUp() override {
    session_->machine().TonePreset = TonePresetSilent;
    session_->machine().ToneVolume = 0;
    session_->machine().ToneIncrement = 0;
    session_->SoundEnabled = 1;
    sound_.TonePhase = 0;
    sound_.WritePosition = 0;
    Messages.clear();
    stream_ = std::make_unique<SdlAudioStream>();
    // The process's own name: test runs of other build trees on the machine use the same
    // temporary directory, and one run's file must not be another's.
    path_ = ::testing::TempDir() + "zantivar_sound_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
    std::remove(path_.c_str());
  }
  void TearDown() override {
    EndSound();
    std::remove(path_.c_str());
  }
  // Stops the sound thread, returns how long it took to end, and releases the sound.
  Clock::duration EndSound() {
    const auto start = Clock::now();
    RequestSoundStop(sound_);
    while (!SoundThreadEnded(sound_) && Clock::now() - start < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = Clock::now() - start;
    StopSound(sound_);
    stream_.reset();  // closes the device, which flushes the disk driver's file
    return took;
  }
  static void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

  // The session whose machine plays the tone.
  std::unique_ptr<PlaySession> session_ = std::make_unique<PlaySession>();
  SoundOutput sound_;
  std::unique_ptr<SdlAudioStream> stream_;
  std::string path_;
  MessageOperation previous_;
};

TEST_F(SdlSoundTest, DiskDriverRecordsWhatTheGeneratorMade) {
  struct Case {
    const char* name;
    bool square;
  };
  for (const Case c : {Case{"defaults", false}, Case{"512 Hz square wave", true}}) {
    SCOPED_TRACE(c.name);
    if (c.square) SetUp();
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    if (c.square) {
      session_->machine().TonePreset = 0;
      session_->machine().ToneIncrement = 0x100;
      session_->machine().ToneVolume = 10;
    }
    StartSound(sound_, *session_, *stream_);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(stream_->CallbackBytes(), 1024u);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(EndSound(), std::chrono::milliseconds(300));

    const std::vector<uint8_t> played = ReadFile(path_);
    // A second at 65,536 bytes a second; the driver paces itself at 15 ms a block.
    EXPECT_GT(played.size(), 50000u);
    EXPECT_LT(played.size(), 90000u);
    size_t first = 0;
    while (first < played.size() && played[first] == 0x80) ++first;
    if (!c.square) {
      EXPECT_EQ(first, played.size()) << "a byte other than 0x80 at " << first;
      TearDown();
      continue;
    }
    // Silence (what SDL wrote before the first callback, then the initial fill), then the
    // wave from its first sample on, without a gap or a repeat to the end.
    ASSERT_LT(first, played.size());
    ASSERT_GE(first, 63u);
    std::printf("disk driver: %zu bytes, the wave from byte %zu\n", played.size(), first - 63);
    const size_t start = first - 63;
    size_t mismatch = start;
    while (mismatch < played.size() && played[mismatch] == Square(mismatch - start)) ++mismatch;
    EXPECT_EQ(mismatch, played.size()) << "wave broken at " << mismatch << " of " << played.size();
    EXPECT_GT(played.size() - start, 16384u);
    TearDown();
  }
}

TEST_F(SdlSoundTest, StopEndsTheThreadSoonWhileItWaitsOnTheDevice) {
  UseDriver("dummy");
  StartSound(sound_, *session_, *stream_);
  EXPECT_TRUE(Messages.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(SoundThreadEnded(sound_));
  EXPECT_LT(EndSound(), std::chrono::milliseconds(300));
}

TEST_F(SdlSoundTest, DeviceThatCannotOpenLeavesNoSound) {
  UseDriver("no-such-driver");
  StartSound(sound_, *session_, *stream_);
  EXPECT_EQ(Messages, (std::vector<std::pair<std::string, std::string>>{{"Failed to Function Sound", ""}}));
  EXPECT_TRUE(SoundThreadEnded(sound_));
  EXPECT_EQ(sound_.Staging, nullptr);
  EXPECT_EQ(sound_.Event, nullptr);
  StopSound(sound_);
  EXPECT_EQ(stream_->State(), StreamState::Stopped);
  EXPECT_EQ(stream_->CallbackBytes(), 0u);
}

TEST_F(SdlSoundTest, RingWritesAndWakeUpsFollowTheCursor) {
  UseDriver("dummy");
  const uint8_t block[SoundStreamBytes + 1] = {};
  EXPECT_FALSE(stream_->Write(0, block, 1024));  // nothing to write before the set-up
  EXPECT_EQ(stream_->SetWakeUps(nullptr, 0), StepWakeUpInterface);  // no ring yet
  ASSERT_EQ(stream_->Open(SoundStreamFormat, SoundStreamBytes), 0u);
  EXPECT_EQ(stream_->Open(SoundStreamFormat, SoundStreamBytes), StepDevice);  // once only

  struct Case {
    uint32_t offset, bytes;
    bool writes;
  };
  const Case cases[] = {{0, 16384, true},  {15360, 1024, true}, {16383, 1024, true},
                        {16384, 1, false}, {0, 16385, false},   {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(stream_->Write(c.offset, block, c.bytes), c.writes);
  }

  // One wake-up at the last byte of the ring's first block.
  AutoResetEvent event;
  const StreamNotification bad{16384, &event};
  EXPECT_EQ(stream_->SetWakeUps(&bad, 1), StepWakeUpPositions);
  const StreamNotification end{1023, &event};
  ASSERT_EQ(stream_->SetWakeUps(&end, 1), 0u);
  EXPECT_EQ(stream_->State(), StreamState::Stopped);
  EXPECT_FALSE(event.Wait(50));  // not playing yet
  stream_->Start();
  EXPECT_EQ(stream_->State(), StreamState::Playing);
  EXPECT_TRUE(event.Wait(1000));
  const uint32_t cursor = stream_->PlayCursor();
  EXPECT_EQ(cursor % 1024, 0u);  // one callback is one block
  EXPECT_TRUE(event.Wait(1000));  // once a lap
  ASSERT_EQ(stream_->SetWakeUps(nullptr, 0), 0u);
  event.Wait(0);
  EXPECT_FALSE(event.Wait(600));  // more than two laps without a wake-up
}

}  // namespace
