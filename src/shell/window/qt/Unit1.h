// SPDX-License-Identifier: MIT
// The main window of the desktop program, its pop-up menu and the program's lifecycle:
// start-up, the speed title, the frames handed over by the emulation thread, close and
// shutdown.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/tone.h"
#include "shell/window/qt/window_shape_qt.h"

class AudioStream;
class CartridgeReload;
class FullScreenMode;
class ScreenMessages;
class SdlGamepads;
class WindowOptions;
class DebuggerWindow;
class HotkeysWindow;
class PlayControls;
class RunningCopy;
class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class UiMailboxWake;

// The application's title, and the main window's caption.
constexpr char ProgramTitle[] = "Zantivar Emulator";

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // arguments: the command line after the program's name, as its own bytes
  // (ProgramArguments). settingsPath: the settings file; empty means the one
  // SettingsFilePath() names.
  explicit TForm1(const std::vector<std::string>& arguments, const QString& settingsPath = QString(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // The components.
  QLabel* Image1;        // the skin, an invisible picture holder
  QLabel* Image2;        // the shape mask, an invisible picture holder
  QFileDialog* OpenDialog1;  // made anew for each use of "Open .MIN"
  QMenu* PopupMenu1;
  QTimer* Timer1;
  // Polls the game pads: every 8 ms while one is connected, every 250 ms otherwise;
  // stopped when SDL has no game-controller support.
  QTimer* PadTimer;

  // The menu tree: submenus are QMenus, their items QActions. The rumble items hold their
  // strength and the zoom items their divisor as the action's data.
  QMenu* File1;
  QAction* OpenROM1;
  QAction* Reset1;
  QAction* StopEmulation1;
  QAction* N1;
  QAction* Exit1;
  QMenu* Options1;
  QAction* SoundEmulation1;
  QAction* GreyEmulation1;
  QMenu* RumbleStrengh1;
  QAction* NoRumble1;
  QAction* Weak1;
  QAction* Medium1;
  QAction* Strong1;
  QMenu* Zoom1;
  QAction* NormalZoom1;
  QAction* BigZoom1;
  QAction* KeysReconfiguration1;
  QAction* HotkeysEntry;  // Options > "Hotkeys...", after the form's own entries
  QAction* About1;
  QAction* Debugger1;
  QActionGroup* RumbleGroup;
  QActionGroup* ZoomGroup;

  // The play features' menu entries and hotkeys, after the File menu's own; made at
  // start-up, once the settings are read.
  PlayControls* Play = nullptr;
  // "Reload Cartridge" (after the play features' entries) and "Reload when the file
  // changes" (last in Options), and the watch behind it; made at start-up with Play.
  CartridgeReload* Reload = nullptr;
  QAction* ReloadCartridgeEntry = nullptr;
  QAction* ReloadOnChangeEntry = nullptr;

  // The short messages drawn over the picture, which anything may post to; and the
  // options after the Options menu's own (messages, inactive pause, fast-forward limit,
  // full screen). Made at start-up, with PlayControls.
  ScreenMessages* Messages = nullptr;
  WindowOptions* MoreOptions = nullptr;

  // Runs OpenDialog1 and gives the chosen path, or an empty one when cancelled. Tests
  // put their own choice here.
  std::function<QString()> ChooseCartridge;

  // The file the settings are read from at start-up and written to at shutdown.
  std::string SettingsPath;

 public slots:
  void OpenROM1Click();
  void Reset1Click();
  void StopEmulation1Click();
  void Exit1Click();
  void SoundEmulation1Click();
  void GreyEmulation1Click();
  // Any of the four rumble items: checks it and sets the shake's strength from its data.
  void RumbleItemClick(QAction* item);
  // Either zoom item: switches to the size its data names.
  void ZoomItemClick(QAction* item);
  void KeysReconfiguration1Click();
  // Opens the hotkeys window over this one (made on first use).
  void ShowHotkeys();
  void About1Click();
  // Opens the debugger window beside this one (or brings it up); while it is open the
  // machine runs under the debugging core.
  void Debugger1Click();
  void Timer1Timer();
  // Takes up what the emulation thread handed over: the last presented frame, copied once
  // into the picture that paint draws, and the window moves. Run from the window's
  // mailbox, where each first hand-over after the last take posts it.
  void TakeHandOvers();
  // One poll of the pads: what they hold into KeyState while this window takes input, and
  // each new press to PadPressed.
  void PadTimerTimer();

 signals:
  // The first of the pad inputs (a PadInput) that went down at the last poll.
  void PadPressed(int input);

 public:
  // Loads the cartridge at path (LoadCartridge) and, when it opened, tells the play
  // features (the recent list, the pause) and the debugger (the labels beside the image).
  // The menu, the command line, a drop and the recent list all open through it.
  bool OpenCartridge(const std::string& path);
  void FormKeyDown(uint16_t key);
  void FormKeyUp(uint16_t key);
  // Switches to zoom divisor 1 (Big, 500 x 600) or 2 (Normal, 250 x 300) about the
  // window's centre: size, shape, skin and check mark. The current divisor or any other
  // value changes nothing.
  void SetZoom(int divisor);
  // Full Screen (Alt+Return, F11, the Options menu): the handheld or the LCD alone on
  // the whole screen; again, the window at its old place.
  void ToggleFullScreen();
  bool FullScreenActive() const;
  // The frame now on the window, as painted.
  const QImage& ShownFrame() const { return shown_; }
  // True once the close sequence has ended both threads.
  bool Closed() const { return closed_; }
  // True once the emulation thread has ended, or when it never started; never waits.
  bool EmulationEnded() const { return emulationEnded_.load(); }
  // The debugger window while it is open, else null.
  DebuggerWindow* Debugger() const;
  // The hotkeys window once it has been opened, else null.
  HotkeysWindow* Hotkeys() const { return hotkeys_; }
  // The close and shutdown sequences for a process that is ending under the window, as
  // when the window system's connection broke and the toolkit called exit: both threads
  // stopped and joined without processing events, the settings written, any message on
  // stderr. Does nothing once the window has closed.
  void EndWithProcess();
  // Lets go of every button the keyboard holds: the window no longer gets the keys.
  void ReleaseHeldKeys();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab are keys of the machine's and of the hotkeys, not focus moves.
  bool focusNextPrevChild(bool) override { return false; }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // OpenDialog1 as each use makes it anew, starting in directory (empty: the working one).
  QFileDialog* MakeOpenDialog(const QString& directory);
  // Lets the dialog's file list watch its folder, or stop watching it.
  void WatchDialogFolder(bool watch);
  void BuildMenu();
  void FormCreate(const std::vector<std::string>& arguments);
  void FormClose();
  void FormDestroy();
  // Stops the pads' polling and both threads, running wait() between two looks at the
  // threads; then saves the exit state when that option is on.
  void EndThreads(const std::function<void()>& wait);
  // Moves the window to where it opens (window_place): the remembered place on a screen,
  // aside from the other running copies' windows.
  void PlaceAtStart();
  void SetClientSize(int width, int height);
  void StartEmulation();

  // Sees the window system's own focus-out of the window, which a quick round trip to
  // another window never turns into a deactivation.
  class FocusOutFilter : public QAbstractNativeEventFilter {
   public:
    explicit FocusOutFilter(TForm1* window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

   private:
    TForm1* window_;
  };

  // Carries out a hotkey of the window's own commands (full screen, open, reset, exit).
  void WindowHotkey(int hotkey);
  // Where the LCD lies in the shown frame, and the size its messages are written in.
  QRect LcdInFrame() const;
  // Paints the picture and the message over the whole screen in full screen.
  void PaintFullScreen(QPainter& painter, const QRect& area);

  QImage shown_;
  std::unique_ptr<FullScreenMode> fullScreen_;
  FocusOutFilter focusOutFilter_{this};
  WindowDrag drag_;
  // The emulation thread, and its end flag (set by the thread as its last act).
  std::thread emulation_;
  std::atomic<bool> emulationEnded_{true};
  // The sound output: made at start-up, released after the sound thread has ended.
  std::unique_ptr<AudioStream> audio_;
  // The sound thread and what it owns, over audio_.
  SoundOutput sound_;
  // The game pads: from start-up to the close.
  std::unique_ptr<SdlGamepads> pads_;
  // True when the sound output could not start: the program runs silent.
  bool soundUnavailable_ = false;
  bool closing_ = false;
  bool closed_ = false;
  // The image last loaded, whose .sym the debugger reads; the debugger window.
  std::string cartridgePath_;
  QPointer<DebuggerWindow> debugger_;
  HotkeysWindow* hotkeys_ = nullptr;  // parentless, so that this window's disabling leaves it be
  bool destroyed_ = false;
  // This copy's number among the running ones, from start-up to the end.
  std::unique_ptr<RunningCopy> runningCopy_;
  // Opens the window's mailbox, through which the other threads hand this one the frames'
  // wake-ups and their messages, from start-up to the close; null outside it.
  UiMailboxWake* mailWake_ = nullptr;
};

// The main window, from its creation to its destruction.
extern TForm1* Form1;

// Shows the About window and the key reconfiguration window; filled in by the windows
// that own them (nullptr: the command does nothing).
extern void (*ShowForm2)();
extern void (*ShowForm3)();

// The message operation of the desktop program: a modal box with the caption, the text
// and an OK button, shown by the user-interface thread; a caller on another thread waits
// for it.
void MessageBoxOperation(const std::string& text, const std::string& caption);
