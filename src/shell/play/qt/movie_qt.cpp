// SPDX-License-Identifier: MIT
// The movie entries of the main window's File menu: the desktop's one DesktopMovie driven
// from frame-boundary tasks, its recordings written here on the window's thread.
#include "shell/play/qt/movie_qt.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QWidget>

#include <mutex>
#include <utility>

#include "files/directories.h"
#include "machine/movie.h"
#include "machine/platform.h"
#include "shell/mailbox/qt/ui_mailbox_qt.h"
#include "shell/mailbox/ui_mailbox.h"
#include "shell/session/desktop_movie.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/play.h"

namespace {

// Shown and Bytes are each other's inverse between the byte paths of the file code and Qt's
// strings, using Qt's file-name encoding.
QString Shown(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A dialog of its own for each use, modal over window.
QString RunMovieDialog(QWidget* window, bool save, const QString& proposed) {
  QFileDialog dialog(window, QString(), QString(), QStringLiteral("Zantivar Movie (*.zmv)"));
  dialog.setObjectName(QStringLiteral("MovieDialog"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet; opening takes only a file that does.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("zmv"));
  dialog.selectFile(proposed);
  // exec runs an event loop of its own, so mailbox tasks and other window events can be handled
  // while the dialog is open. A cancelled dialog gives an empty string, which Record and Play take
  // as no choice.
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

MovieControls::MovieControls(QWidget* window, QMenu* fileMenu, std::string settingsPath,
                             std::function<void(const QString&)> flash)
    : QObject(window), window_(window), settingsPath_(std::move(settingsPath)), flash_(std::move(flash)),
      mailbox_(std::make_shared<UiMailbox>()) {
  setObjectName(QStringLiteral("MovieControls"));
  // Owned by this object through Qt's parent link. It opens the mailbox for this thread and closes
  // it when destroyed, which drops waiting tasks; those tasks hold a bare this pointer and must
  // not run later.
  new UiMailboxWake(mailbox_, this);
  ChooseMovieFile = [this](bool save, const QString& proposed) { return RunMovieDialog(window_, save, proposed); };
  // Adds one entry and connects it to its handler. The lambda captures by reference, which is
  // sound because it is called only inside this constructor.
  auto command = [&](const char* name, const char* text, int hotkey, void (MovieControls::*handler)()) {
    QString caption = QString::fromUtf8(text);
    // Qt menus show the text after a tab in the shortcut column; this only displays the hotkey and
    // registers no shortcut on the action.
    if (!HotkeyKeys[hotkey].empty()) caption += QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
    QAction* action = fileMenu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  fileMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
  RecordMovie = command("RecordMovie", "Record Movie...", HotkeyRecordMovie, &MovieControls::Record);
  PlayMovie = command("PlayMovie", "Play Movie...", HotkeyPlayMovie, &MovieControls::Play);
  StopMovie = command("StopMovie", "Stop Movie", HotkeyStopMovie, &MovieControls::Stop);
  // The entries are brought up to date each time the menu opens. StopMovie also looks at
  // recordPath_, because a recording just asked for has its path at once while the mode stays Off
  // until the frame-boundary task has run.
  connect(fileMenu, &QMenu::aboutToShow, this, [this] {
    const bool runs = MachineRuns();
    RecordMovie->setEnabled(runs);
    PlayMovie->setEnabled(runs);
    StopMovie->setEnabled(DesktopMovies().Mode() != MovieMode::Off || !recordPath_.empty());
  });
}

bool MovieControls::MachineRuns() const { return DesktopSession().Running.load() && !cartridge_.empty(); }

QString MovieControls::TitleSuffix() {
  switch (DesktopMovies().Mode()) {
    case MovieMode::Recording: return QStringLiteral(" - Recording");
    case MovieMode::Playing: return QStringLiteral(" - Playing movie");
    case MovieMode::Off: break;
  }
  return QString();
}

void MovieControls::Done(const std::string& path) {
  if (Finished) Finished(path);
}

// An empty file or path means nothing to save, so callers pass on whatever Stop returned without
// checking it. A failed write is always reported; tell governs only the success notice.
void MovieControls::Write(const std::vector<uint8_t>& file, const std::string& path, bool tell) {
  if (file.empty() || path.empty()) return;
  if (WriteMovieFile(path, file) != MovieError::None)
    ShowMessage("Unable to write to " + path, "Error");
  else if (tell && flash_)
    flash_(QStringLiteral("Movie saved"));
}

// The handler tests MachineRuns itself, since the enabled state of the menu entry dates from when
// the menu was last opened.
void MovieControls::Record() {
  if (!MachineRuns()) return;
  CreateDirectories(MoviesDirectory(settingsPath_));
  const QString chosen = ChooseMovieFile ? ChooseMovieFile(true, Shown(MoviePathFor(settingsPath_, cartridge_))) : QString();
  if (chosen.isEmpty()) return;
  const std::string path = Bytes(chosen);
  // The recording under way (if any) goes to its own file; the new one is this path's
  // from now on, whatever the window asks next.
  const std::string previous = std::exchange(recordPath_, path);
  // Shared by both tasks: the frame-boundary task fills it, and the mailbox task reads it on the
  // window's thread. The mailbox's lock orders the two.
  auto ended = std::make_shared<std::vector<uint8_t>>();
  // The mailbox is captured as a shared pointer, so it is still there if this object goes first;
  // Post then refuses the task. Until the mailbox task runs, this is only carried along and never
  // used.
  DesktopSession().PostAtFrameBoundary([mailbox = mailbox_, ended, this, previous, path] {
    *ended = DesktopMovies().Stop();
    // Stop and StartRecording share one task, so no frame falls between the two recordings. With
    // a.zmv being recorded and b.zmv chosen, the ended bytes go to a.zmv and Done gets b.zmv. For
    // a first recording previous is empty and Write does nothing.
    DesktopMovies().StartRecording();
    mailbox->Post([this, ended, previous, path] {
      Write(*ended, previous);
      Done(path);
    });
  });
}

void MovieControls::Play() {
  if (!MachineRuns()) return;
  const QString chosen = ChooseMovieFile ? ChooseMovieFile(false, Shown(MoviesDirectory(settingsPath_))) : QString();
  if (chosen.isEmpty()) return;
  const std::string path = Bytes(chosen);
  // The file is read and checked before anything is stopped, so a movie that cannot be used leaves
  // a recording under way untouched.
  auto movie = std::make_shared<Movie>();
  // CartridgeCrc is written on this thread only: it needs no lock here.
  if (MovieError error = ReadMovie(path, DesktopSession().machine().CartridgeCrc, *movie); error != MovieError::None) {
    ShowMessage(MovieErrorText(error), "Error");
    Done(path);
    return;
  }
  // Playing has no file to write at its end, so the path is left empty; previous keeps the name
  // for the recording that this playback ends.
  const std::string previous = std::exchange(recordPath_, std::string());
  auto ended = std::make_shared<std::vector<uint8_t>>();
  auto started = std::make_shared<MovieError>(MovieError::None);
  DesktopSession().PostAtFrameBoundary([mailbox = mailbox_, this, movie, ended, started, previous, path] {
    // Another cartridge may have been loaded since the file was read: then nothing changes.
    uint32_t loaded = 0;
    {
      // This task does not run on the thread that writes CartridgeCrc, so unlike the read in Play
      // above it takes the lock, and holds it just for the copy.
      std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
      loaded = DesktopSession().machine().CartridgeCrc;
    }
    if (movie->CartridgeCrc != loaded) {
      *started = MovieError::OtherCartridge;
    } else {
      *ended = DesktopMovies().Stop();
      *started = DesktopMovies().StartPlaying(std::move(*movie));
    }
    mailbox->Post([this, ended, started, previous, path] {
      // The ended recording is saved before any playback error is shown, so its bytes are written
      // without waiting for the message.
      Write(*ended, previous);
      if (*started != MovieError::None) ShowMessage(MovieErrorText(*started), "Error");
      Done(path);
    });
  });
}

// Ends the movie at the next frame boundary and returns at once; the file is written later, from
// the mailbox. then runs on the window's thread after the write, and may be empty.
void MovieControls::StopThen(std::function<void()> then) {
  const std::string previous = std::exchange(recordPath_, std::string());
  auto ended = std::make_shared<std::vector<uint8_t>>();
  DesktopSession().PostAtFrameBoundary([mailbox = mailbox_, this, ended, previous, then = std::move(then)] {
    *ended = DesktopMovies().Stop();
    mailbox->Post([this, ended, previous, then] {
      Write(*ended, previous);
      if (then) then();
    });
  });
}

void MovieControls::Stop() {
  if (DesktopMovies().Mode() == MovieMode::Off && recordPath_.empty()) return;
  // Copied first because StopThen empties recordPath_. When a movie was playing, the path is empty
  // and Done passes that on.
  const std::string path = recordPath_;
  StopThen([this, path] { Done(path); });
}

// A movie belongs to the cartridge it was made with, so loading another ends it. A recording is
// still saved under the path chosen for it, but Finished is not called.
void MovieControls::CartridgeLoaded(const std::string& path) {
  cartridge_ = path;
  if (DesktopMovies().Mode() != MovieMode::Off || !recordPath_.empty()) StopThen(nullptr);
}

// Posted rather than called directly, so that the movie learns of the change between frames, in
// order with the other posted steps.
void MovieControls::MachineChanged() {
  DesktopSession().PostAtFrameBoundary([] { DesktopMovies().MachineChanged(); });
}

// Call only once the emulation thread has ended: Stop is called here directly, with no frame
// boundary to wait for.
void MovieControls::EmulationEnded() {
  // No thread runs the session any more: this one may end the movie itself.
  // The window is closing (perhaps with its window system gone): no title to change.
  const std::vector<uint8_t> ended = DesktopMovies().Stop();
  // Written before returning, without the mailbox. Passing false leaves out the "Movie saved"
  // notice.
  Write(ended, std::exchange(recordPath_, std::string()), false);
}
