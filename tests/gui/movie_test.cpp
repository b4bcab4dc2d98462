// SPDX-License-Identifier: MIT
// Input movies in the main window offscreen, with the real emulation thread: a recording
// made with keys, a rewind, a frame advance and a state load plays back, on a session of
// the test's own, to the very machine the window stopped at; the title says what goes on;
// a refused movie says why and changes nothing; the host's keys leave a playing movie be.
#include "shell/play/qt/movie_qt.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "machine/movie.h"
#include "machine/platform.h"
#include "machine/state_dump.h"
#include "session/movie_session.h"
#include "session/play_session.h"
#include "shell/play/qt/play_qt.h"
#include "shell/session/desktop_movie.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/play.h"
#include "shell/window/qt/Unit1.h"
#include "gui/key_events.h"
#include "gui/main_window_test.h"
#include "gui/recorded_messages.h"

namespace fs = std::filesystem;

namespace {


// The state dump of a machine (its screen's LCD included), as zantivar-headless writes it.
std::string Dump(PlaySession& session) { return MachineStateJson(session.machine(), session.screen(), 0, 2); }

// Adds to the main window fixture a scripted movie dialog, waits on the movie's mode and frame,
// and the two dumps the tests compare: PausedDump takes the window's machine, Replayed runs the
// written file on a separate session. Both go through Dump, so their strings can be compared
// directly.
class MovieFormTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The base goes first: it sets folder_, from which the movie's path is built.
    MainWindowTest::SetUp();
    movie_ = folder_ + "run.zmv";
  }
  TForm1& Make(const std::vector<std::string>& arguments) {
    MakeWindow(arguments);
    // The hooks go in after MakeWindow, as form_ holds no window before it. Movie commands report
    // into the same finished_ as states and screenshots, so WaitFinished counts both kinds
    // together.
    form_->Play->Movies->Finished = [this](const std::string& path) { finished_.push_back(path); };
    // Stands in for the file dialog. It reads choice_ at the time of the call, so a test can
    // change the answer between commands; an empty choice_ is a cancelled dialog.
    form_->Play->Movies->ChooseMovieFile = [this](bool save, const QString&) {
      chosenForSave_.push_back(save);
      return QString::fromStdString(choice_);
    };
    return *form_;
  }
  // Generous bounds: a sanitizer build runs the machine many times slower.
  bool WaitMode(MovieMode mode) {
    return QTest::qWaitFor([&] { return DesktopMovies().Mode() == mode; }, 30000);
  }
  bool WaitMovieFrames(uint64_t frames) {
    // At least, not exactly: the emulation thread runs on while the loop polls. Frame() can also
    // fall, in a rewind for instance, so a wait after one has to count from the lowered value.
    return QTest::qWaitFor([&] { return DesktopMovies().Frame() >= frames; }, 30000);
  }
  // Runs fn on the emulation thread at its next frame boundary, and waits for it.
  bool AtBoundary(std::function<void()> fn) {
    // The flag is shared because the posted function may still run after a wait that timed out,
    // when this call's locals are gone. It is set after fn, so a true flag means fn has finished.
    auto done = std::make_shared<std::atomic<bool>>(false);
    DesktopSession().PostAtFrameBoundary([done, fn] {
      fn();
      done->store(true);
    });
    return QTest::qWaitFor([&] { return done->load(); }, 30000);
  }
  // The desktop's machine at a frame boundary, paused: its dump.
  std::string PausedDump() {
    std::string dump;
    // EXPECT, not ASSERT, here and in Replayed: a fatal assertion returns without a value, which a
    // function returning a string cannot do. The caller pauses first, or the dump is of whichever
    // frame came by.
    EXPECT_TRUE(AtBoundary([&] {
      std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
      dump = Dump(DesktopSession());
    }));
    return dump;
  }
  // Plays the movie at path on a session of the test's own, as the headless runner does.
  std::string Replayed(const char* cartridge, uint64_t* frames = nullptr) {
    PlaySession session;
    // Dump takes in the LCD, so a session without a window needs a frame buffer of its own. It is
    // freed at the end, after the dump has read it.
    EXPECT_TRUE(CreateFrameBuffer(session.screen(), FrameWidth, FrameHeight));
    EXPECT_TRUE(session.LoadCartridge(Cartridge(cartridge)));
    Movie movie;
    // The cartridge is loaded before this, as the file is checked against the checksum of the
    // cartridge in the session.
    EXPECT_EQ(ReadMovie(movie_, session.machine().CartridgeCrc, movie), MovieError::None);
    MovieSession player(session);
    EXPECT_EQ(player.StartPlaying(std::move(movie)), MovieError::None);
    const uint64_t length = player.Length();
    for (uint64_t i = 0; i < length; ++i) {
      // One BeforeFrame ahead of each RunFrame, Length() times. No emulation thread takes part, so
      // the result does not hang on the wall time.
      player.BeforeFrame();
      session.RunFrame();
    }
    if (frames != nullptr) *frames = length;
    std::string dump = Dump(session);
    FreeFrameBuffer(session.screen());
    return dump;
  }

  std::string movie_;
  // The answer the scripted dialog gives, for saving and opening alike.
  std::string choice_;
  // One entry for each dialog asked for, true for saving and false for opening; its size therefore
  // also tells how many dialogs came up.
  std::vector<bool> chosenForSave_;
};

// The frames at which the keys land differ from run to run, so nothing is compared with fixed
// numbers: the replay is held against the dump and the frame count the window itself stopped at.
TEST_F(MovieFormTest, ARecordingWithKeysARewindAndFrameAdvancesPlaysBackToTheMachineItStoppedAt) {
  TForm1& f = Make({Cartridge("keys.min")});
  choice_ = movie_;
  QTest::qWait(200);  // the machine runs a while before the recording puts it at power-on
  Press(&f, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  // The start of a recording is reported as finished too: the first report is the start, the
  // second, further down, the saved file.
  ASSERT_TRUE(WaitFinished(1));
  ASSERT_EQ(chosenForSave_, std::vector<bool>{true}) << "a file to save into was asked for";
  ASSERT_EQ(DesktopMovies().Mode(), MovieMode::Recording);

  // Keys held over some frames, a step back through the ring while one is held, more keys.
  ASSERT_TRUE(WaitMovieFrames(10));
  Press(&f, Qt::Key_Z);
  Press(&f, Qt::Key_Left);
  ASSERT_TRUE(WaitMovieFrames(40));
  Release(&f, Qt::Key_Left);
  ASSERT_TRUE(WaitMovieFrames(60));
  Press(&f, Qt::Key_QuoteLeft);
  const uint64_t before = DesktopMovies().Frame();
  // The 15 is added on the left because the counts are unsigned, and a subtraction could wrap
  // below zero. With before at 62, the wait ends once the count is 47 or less.
  ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopMovies().Frame() + 15 <= before; }, 30000))
      << "the rewind takes the recording back with it";
  Release(&f, Qt::Key_QuoteLeft);
  // The key held through the rewind is let go and another pressed, so the new frames differ from
  // those taken back; a movie that kept the old ones would replay to another machine.
  Release(&f, Qt::Key_Z);
  Press(&f, Qt::Key_X);
  // Counted from the rewound frame: if it is 45, the wait is for 65. A fixed number might already
  // be behind.
  const uint64_t resumed = DesktopMovies().Frame();
  ASSERT_TRUE(WaitMovieFrames(resumed + 20));

  // Paused, a frame advance records exactly one frame each.
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  // An empty function is enough: once it has run, the frame under way at the pause has ended and
  // the count stands still.
  ASSERT_TRUE(AtBoundary([] {}));
  const uint64_t paused = DesktopMovies().Frame();
  // The title is brought up to date by calling the timer's handler, not by waiting for its tick.
  f.Timer1Timer();
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Paused - Recording");
  // The keys change during the pause, so that the advanced frames carry keys unlike those before
  // them.
  Release(&f, Qt::Key_X);
  Press(&f, Qt::Key_C);
  f.Play->FrameAdvance1->trigger();
  ASSERT_TRUE(WaitMovieFrames(paused + 1));
  f.Play->FrameAdvance1->trigger();
  ASSERT_TRUE(WaitMovieFrames(paused + 2));
  // The waits above show only that two frames were reached; one more boundary comes before the
  // exact count is checked.
  ASSERT_TRUE(AtBoundary([] {}));
  EXPECT_EQ(DesktopMovies().Frame(), paused + 2);
  Release(&f, Qt::Key_C);
  // Dump and count are both taken before the recording is stopped and while the machine is paused,
  // so they describe the same moment.
  const std::string stoppedAt = PausedDump();
  const uint64_t recorded = DesktopMovies().Frame();

  Press(&f, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Off);
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Movie saved");
  ASSERT_TRUE(fs::is_regular_file(movie_));
  Movie movie;
  ASSERT_EQ(ReadMovie(movie_, DesktopSession().machine().CartridgeCrc, movie), MovieError::None);
  EXPECT_EQ(movie.Start, nullptr) << "from power-on";
  // A run is a stretch of frames with the same keys. Even if the rewind took back all of Z held
  // alone, there remain no keys, Z with Left, X, and the advanced frames: four.
  EXPECT_GT(movie.Keys.Runs().size(), 3u) << "the keys held are in it";

  uint64_t frames = 0;
  EXPECT_EQ(Replayed("keys.min", &frames), stoppedAt);
  EXPECT_EQ(frames, recorded);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(MovieFormTest, AStateLoadWhileRecordingStartsANewBranchFromThatState) {
  TForm1& f = Make({Cartridge("timers.min")});
  choice_ = movie_;
  QTest::qWait(100);
  Press(&f, Qt::Key_F1, Qt::ShiftModifier);  // a state saved before the recording
  // The reports counted in this test are the state saved (1), the recording started (2), the state
  // loaded (3) and the movie written (4).
  ASSERT_TRUE(WaitFinished(1));
  f.Play->Movies->RecordMovie->trigger();
  ASSERT_TRUE(WaitFinished(2));
  ASSERT_TRUE(WaitMovieFrames(30));
  Press(&f, Qt::Key_F1);
  ASSERT_TRUE(WaitFinished(3));
  Press(&f, Qt::Key_Z);
  // Fewer than the 30 above, as the movie is expected to begin at the loaded state: the 20 frames
  // are those of the new branch.
  ASSERT_TRUE(WaitMovieFrames(20));
  Release(&f, Qt::Key_Z);
  // The pause stays on until the movie is stopped, so no frame is recorded after the one dumped.
  f.Play->TogglePause();
  const std::string stoppedAt = PausedDump();
  f.Play->Movies->StopMovie->trigger();
  ASSERT_TRUE(WaitFinished(4));

  Movie movie;
  ASSERT_EQ(ReadMovie(movie_, DesktopSession().machine().CartridgeCrc, movie), MovieError::None);
  ASSERT_NE(movie.Start, nullptr) << "the movie starts from the loaded state";
  EXPECT_EQ(Replayed("timers.min"), stoppedAt);
}

TEST_F(MovieFormTest, APlayingMovieDrivesTheMachineTheTitleSaysSoAndTheHostsKeysWaitTillItEnds) {
  // A movie of keys.min: A held for frames 10-209, then nothing for 300 frames.
  {
    // A session without a window, used just for the cartridge's checksum, which the movie has to
    // carry to be accepted.
    PlaySession probe;
    ASSERT_TRUE(probe.LoadCartridge(Cartridge("keys.min")));
    MovieKeys keys;
    // The runs follow one another: 10 + 200 + 300 frames make the length of 510 checked below. The
    // keys are a mask with one bit for each button.
    ASSERT_TRUE(keys.AppendRun(0, 10));
    ASSERT_TRUE(keys.AppendRun(1u << KeyA, 200));
    ASSERT_TRUE(keys.AppendRun(0, 300));
    ASSERT_EQ(WriteMovieFile(movie_, EncodeMovie(probe.machine().CartridgeCrc, {}, keys)), MovieError::None);
  }
  TForm1& f = Make({Cartridge("keys.min")});
  choice_ = movie_;
  QMenu* file = f.File1;
  // The signal a menu sends before it opens, emitted by hand because the test opens no menu.
  emit file->aboutToShow();
  EXPECT_FALSE(f.Play->Movies->StopMovie->isEnabled()) << "no movie to stop";
  EXPECT_TRUE(f.Play->Movies->PlayMovie->isEnabled());
  Press(&f, Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(WaitFinished(1));
  ASSERT_EQ(chosenForSave_, std::vector<bool>{false});
  ASSERT_EQ(DesktopMovies().Mode(), MovieMode::Playing);
  EXPECT_EQ(DesktopMovies().Length(), 510u);
  f.Timer1Timer();
  // The speed depends on the host, so any number passes; the anchors still rule out any other text
  // around it.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zantivar Emulator - \\d+% - Playing movie$"))
                  .match(f.windowTitle())
                  .hasMatch())
      << f.windowTitle().toStdString();
  emit file->aboutToShow();
  EXPECT_TRUE(f.Play->Movies->StopMovie->isEnabled());

  // B pressed on the keyboard while the movie plays does not reach the machine.
  Press(&f, Qt::Key_X);
  // Frame 15 is past the ten empty frames and well before frame 210, where A is let go, which
  // leaves time for the check at the next boundary.
  ASSERT_TRUE(WaitMovieFrames(15));
  // The whole mask is compared, so a B that came through from the keyboard would fail it just as a
  // missing A would.
  ASSERT_TRUE(AtBoundary([] {
    EXPECT_EQ(ReadHeldKeys(DesktopSession().machine()), 1u << KeyA) << "the movie's keys, not the host's";
  }));
  // Stopped, the host's keys are the machine's again: B is still held.
  f.Play->Movies->Stop();
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Off);
  ASSERT_TRUE(AtBoundary([] { EXPECT_EQ(ReadHeldKeys(DesktopSession().machine()), 1u << KeyB); }));
  Release(&f, Qt::Key_X);
  EXPECT_EQ(ReadHeldKeys(DesktopSession().machine()), 0u);
  f.Timer1Timer();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zantivar Emulator - \\d+%$")).match(f.windowTitle()).hasMatch())
      << f.windowTitle().toStdString();
  EXPECT_TRUE(Messages.empty());
}

TEST_F(MovieFormTest, ARefusedMovieSaysWhyAndChangesNothing) {
  uint32_t keysCrc = 0;
  {
    // The checksum is needed before the window exists, as the movies below are built from it.
    PlaySession probe;
    ASSERT_TRUE(probe.LoadCartridge(Cartridge("keys.min")));
    keysCrc = probe.machine().CartridgeCrc;
  }
  MovieKeys keys;
  ASSERT_TRUE(keys.AppendRun(1u << KeyA, 50));
  ASSERT_TRUE(keys.AppendRun(0, 50));
  const std::vector<uint8_t> good = EncodeMovie(keysCrc, {}, keys);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
  std::vector<uint8_t> corrupt = good;
  corrupt[MovieHeaderBytes + 2] ^= 0x01;  // a run's frame count
  std::vector<uint8_t> otherVersion = good;
  otherVersion[8] = 2;
  // The first four rows each differ from the good movie in one respect, so each reaches its own
  // refusal. A checksum XORed with a mask that is not zero cannot equal the original.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"truncated", truncated, "This movie is truncated."},
      {"corrupt", corrupt, "This movie is corrupt."},
      {"other version", otherVersion, "This movie was recorded by another version."},
      {"other cartridge", EncodeMovie(keysCrc ^ 0x5A5A5A5Au, {}, keys), "This movie belongs to another cartridge."},
      {"not a movie", std::vector<uint8_t>(64, 'x'), "This file is not a movie."},
  };

  TForm1& f = Make({Cartridge("keys.min")});
  choice_ = movie_;
  // Refused while a recording runs: the recording goes on, untouched.
  f.Play->Movies->Record();
  ASSERT_TRUE(WaitFinished(1));
  // A refused movie counts as finished too: the recording's start is 1, the five cases are 2 to 6,
  // and the movie gone from its place is 7.
  std::size_t done = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This is also the path chosen for the running recording. Its file is not written while it
    // runs, so the bad bytes can lie there in the meantime.
    ASSERT_EQ(WriteMovieFile(movie_, c.bytes), MovieError::None);
    // Cleared for each case, so that comparing with a single entry also shows that just one box
    // came up.
    Messages.clear();
    const uint64_t frame = DesktopMovies().Frame();
    f.Play->Movies->PlayMovie->trigger();
    ASSERT_TRUE(WaitFinished(++done));
    EXPECT_EQ(Messages, std::vector<std::string>{c.message});
    EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Recording);
    ASSERT_TRUE(WaitMovieFrames(frame + 2)) << "the recording runs on";
  }
  // A movie gone since it was chosen.
  fs::remove(movie_);
  Messages.clear();
  f.Play->Movies->Play();
  ASSERT_TRUE(WaitFinished(++done));
  EXPECT_EQ(Messages, std::vector<std::string>{"No movie has been recorded here."});
  EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Recording);
  EXPECT_FALSE(fs::exists(movie_)) << "nothing was written over the chosen file";
}

TEST_F(MovieFormTest, WithoutACartridgeTheMovieEntriesAreOffAndACancelledDialogChangesNothing) {
  TForm1& f = Make({});
  emit f.File1->aboutToShow();
  EXPECT_FALSE(f.Play->Movies->RecordMovie->isEnabled());
  EXPECT_FALSE(f.Play->Movies->PlayMovie->isEnabled());
  EXPECT_FALSE(f.Play->Movies->StopMovie->isEnabled());
  f.Play->Movies->Record();
  EXPECT_TRUE(chosenForSave_.empty()) << "no dialog without a cartridge";

  ASSERT_TRUE(f.OpenCartridge(Cartridge("keys.min")));
  choice_.clear();  // the dialog cancelled
  f.Play->Movies->Record();
  f.Play->Movies->Play();
  // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(chosenForSave_, (std::vector<bool>{true, false}));
  // A cancelled command reports nothing to wait for, so a movie started by mistake is given a
  // moment to show itself.
  QTest::qWait(100);
  EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Off);
  EXPECT_TRUE(finished_.empty());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(MovieFormTest, ClosingTheWindowWritesTheRecordingAndLoadingACartridgeEndsIt) {
  TForm1& f = Make({Cartridge("keys.min")});
  choice_ = movie_;
  f.Play->Movies->Record();
  ASSERT_TRUE(WaitFinished(1));
  ASSERT_TRUE(WaitMovieFrames(5));
  // No stop command is given: the load itself has to end the recording.
  ASSERT_TRUE(f.OpenCartridge(Cartridge("timers.min")));
  ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists(fs::path(ZANTIVAR_CARTRIDGES)); }, 100));
  // The mode and the file are waited for separately, as the one does not show that the other is
  // done.
  ASSERT_TRUE(WaitMode(MovieMode::Off));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_regular_file(movie_); }, 30000)) << "written at the load";
  Movie movie;
  // The window runs timers.min by now, so the checksum the movie was recorded under comes from a
  // session with keys.min.
  PlaySession probe;
  ASSERT_TRUE(probe.LoadCartridge(Cartridge("keys.min")));
  EXPECT_EQ(ReadMovie(movie_, probe.machine().CartridgeCrc, movie), MovieError::None) << "keys.min's movie";
  fs::remove(movie_);

  // A name of its own, so that a file found there can come only from the recording the close ends.
  const std::string second = dir_.filePath("closing.zmv").toStdString();
  choice_ = second;
  f.Play->Movies->Record();
  ASSERT_TRUE(WaitFinished(2));
  ASSERT_TRUE(WaitMovieFrames(5));
  f.close();
  ASSERT_TRUE(f.Closed());
  EXPECT_EQ(DesktopMovies().Mode(), MovieMode::Off);
  // Checked without a wait, unlike the file written at the load: it has to be complete when
  // close() returns.
  ASSERT_TRUE(fs::is_regular_file(second)) << "written as the window closed";
  PlaySession timers;
  ASSERT_TRUE(timers.LoadCartridge(Cartridge("timers.min")));
  Movie closing;
  EXPECT_EQ(ReadMovie(second, timers.machine().CartridgeCrc, closing), MovieError::None);
  // Five were waited for; more may have been recorded before the window closed.
  EXPECT_GE(closing.Keys.FrameCount(), 5u);
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
