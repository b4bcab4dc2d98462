// SPDX-License-Identifier: MIT
// Input movies in the main window: the File menu's "Record Movie...", "Play Movie..." and
// "Stop Movie", their hotkeys, and the title's word while a movie records or plays. The
// movie is the desktop session's one DesktopMovie; its commands are posted to the
// emulation thread's frame boundary, and a recording comes back through a mailbox to be
// written to its file on the window's thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class UiMailbox;

class MovieControls : public QObject {
  Q_OBJECT

 public:
  // window: the main window (the dialogs' owner). fileMenu: gets the three entries at its
  // end. settingsPath: the settings file, beside which the dialogs propose "movies/".
  // flash: shows a message in the title for a while ("Movie saved").
  MovieControls(QWidget* window, QMenu* fileMenu, std::string settingsPath,
                std::function<void(const QString&)> flash);

  QAction* RecordMovie;
  QAction* PlayMovie;
  QAction* StopMovie;

  // Asks for a movie file: save true for a recording's file (the proposed name
  // preselected), false for one to play. Gives the chosen path, or an empty one when
  // cancelled. Tests put their own choice here.
  std::function<QString(bool save, const QString& proposed)> ChooseMovieFile;

  // The commands, as the menu and the hotkeys call them. Record: a file chosen, the
  // machine goes back to power-on and the recording starts (one under way is saved
  // first). Play: a file chosen and read for the loaded cartridge; refused with its reason
  // and nothing changed, or played from its start. Stop: a recording is written to its
  // file, a playing movie ends.
  void Record();
  void Play();
  void Stop();

  // A cartridge was loaded: a recording or a movie of the last one ended with it (a
  // recording is written to its file).
  void CartridgeLoaded(const std::string& path);
  // The machine was changed other than by a frame (the Reset command): at the next frame
  // boundary a recording starts a new branch from there and a playing movie ends. A state
  // load does the same from its own frame-boundary task (DesktopMovie::MachineChanged).
  void MachineChanged();
  // The emulation thread has ended (the window closes): a recording is written now.
  void EmulationEnded();

  // " - Recording" while a movie records, " - Playing movie" while one plays, else empty:
  // the window puts it after whatever title it shows.
  static QString TitleSuffix();

  // Called on the window's thread when a command has finished its work (a recording
  // started, written or refused, a movie started or refused), with the movie's path (for
  // tests that wait for it).
  std::function<void(const std::string& path)> Finished;

 private:
  bool MachineRuns() const;
  // Ends what runs at the next frame boundary, then, on this thread, writes the
  // recording that ended (if any) to recordPath_ and runs then.
  void StopThen(std::function<void()> then);
  // Writes a recording's file (nothing for an empty one); tell: the title says so.
  void Write(const std::vector<uint8_t>& file, const std::string& path, bool tell = true);
  void Done(const std::string& path);

  QWidget* window_;
  std::string settingsPath_;
  std::function<void(const QString&)> flash_;
  std::string cartridge_;   // the loaded cartridge's path
  std::string recordPath_;  // the file of the recording under way; empty for none
  std::shared_ptr<UiMailbox> mailbox_;
};
