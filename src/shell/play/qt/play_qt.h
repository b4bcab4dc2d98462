// SPDX-License-Identifier: MIT
// The play features in the main window: the File menu's entries after its own (pause,
// frame advance, fast-forward, the save-state slots, the screenshot and the recent
// cartridges), the hotkeys, and the title while paused or after a screenshot.
#pragma once

#include <QObject>
#include <QString>
#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/settings/play.h"

class MovieControls;
class QAction;
class ScreenMessages;
struct DecodedState;
class UiMailbox;
class QKeyEvent;
class QMenu;
class QTimer;
class QWidget;

// A hotkey as the key events see it: the key's virtual-key number (as the key map holds
// keys) and the modifiers that must be down with it, no more and no fewer.
struct Hotkey {
  uint16_t key = 0;
  Qt::KeyboardModifiers modifiers;
  bool operator==(const Hotkey& other) const { return key == other.key && modifiers == other.modifiers; }
};

// A key name as Qt writes it, with modifiers ("Ctrl+P", "Shift+F1", "Tab"), or a name of
// Qt's key list without its "Key_" ("QuoteLeft"); nothing for an empty or unknown name.
std::optional<Hotkey> ParseHotkey(const std::string& name);

// The modifiers of an event that a hotkey names: Shift, Ctrl, Alt and Meta.
Qt::KeyboardModifiers HotkeyModifiers(Qt::KeyboardModifiers modifiers);

class PlayControls : public QObject {
  Q_OBJECT

 public:
  // window: the main window (its title, the owner of the message boxes). fileMenu: the
  // File menu, which gets the play entries after its own. open: loads a cartridge as
  // the window's "Open .MIN" does (and tells this object through CartridgeLoaded); false
  // when it could not be opened. The hotkeys are read from HotkeyKeys now.
  // settingsPath: the settings file, beside which the states and screenshots are kept.
  PlayControls(QWidget* window, QMenu* fileMenu, std::function<bool(const std::string&)> open,
               std::string settingsPath);

  // The menu entries, named as the window's own are.
  QAction* Pause1;
  QAction* FrameAdvance1;
  QAction* FastForward1;
  QMenu* SaveState1;
  QMenu* LoadState1;
  QAction* Screenshot1;
  QMenu* Recent1;
  std::array<QAction*, StateSlotCount> SaveSlots{};
  std::array<QAction*, StateSlotCount> LoadSlots{};
  // After "Recent": the undo of the last save and of the last load.
  QAction* UndoSaveStateAction;
  QAction* UndoLoadStateAction;
  // Options' check entry for [AutoState] SaveOnExit (AddOptions); null before.
  QAction* AutoSaveStateAction = nullptr;

  // Adds the play features' entries to the Options menu, after its own.
  void AddOptions(QMenu* optionsMenu);
  // The movie entries, after the others, and their commands.
  MovieControls* Movies;

  // A key pressed in the window, with its virtual-key number: true when it was a hotkey
  // and has been carried out. A key that the key map gives to a button is never a hotkey.
  bool KeyPress(const QKeyEvent& event, uint16_t key);
  // A key let go: ends the held fast-forward or rewind it drives.
  void KeyRelease(uint16_t key);
  // The window lost the keyboard: held hotkeys count as let go.
  void LetGo();
  // One poll of the pads while the window takes input: each input newly pressed that no
  // button's pad layout has runs the hotkey bound to it ("Pad:start"); a held fast-forward
  // or rewind ends when its input is no longer held.
  void PadInputs(uint32_t pressed, uint32_t held);

  // Reads HotkeyKeys again after a change (the hotkeys window) and shows the new keys in
  // the menu's captions.
  void ReloadHotkeys();

  // A cartridge was loaded from path: it heads the recent list, and the pause ends.
  void CartridgeLoaded(const std::string& path);
  // Reset and Stop end the pause (the machine starts or stops afresh).
  void EndPause();

  // The title the window shows instead of the speed's, or an empty string for none:
  // "Zantivar Emulator - Paused" while paused, a message for two seconds after a
  // screenshot or a state; while a movie records or plays, followed by its word
  // (MovieControls::TitleSuffix).
  QString Title() const;

  // The commands, as the menu and the hotkeys call them.
  void TogglePause();
  void AdvanceFrame();
  void ToggleFastForward();
  void SaveState(int slot);  // 1..9
  void LoadState(int slot);
  void TakeScreenshot();
  void OpenRecent(int index);
  // The last save's slot file gets back what it held before (and a second undo redoes).
  void UndoSaveState();
  // The machine goes back to the moment before the last load (a slot, or the resumed
  // state), kept in memory; a second undo goes forward to the loaded state again.
  void UndoLoadState();
  void ToggleAutoSaveState();
  // At the end of the program, once the emulation thread has ended: with [AutoState]
  // SaveOnExit on and a cartridge running, its state goes into ExitStatePath.
  void SaveStateForExit();

  // The recent list's entries, after each change and at start-up.
  void RefreshRecent();
  // The slots' captions with the times their files were saved, and their pictures as the
  // entries' icons; empty ones greyed in Load.
  void RefreshSlots();

  // Where the play features say what they did ("Paused", "State 1 saved", where the
  // screenshots went), over the picture; null: nowhere but the title.
  void SetScreenMessages(ScreenMessages* messages) { messages_ = messages; }
  // Carries out a hotkey of the window's own (full screen, open, reset, exit, reload):
  // every one that is not the play features'; the window sets it. A key that the key map gives to a button never reaches it.
  std::function<void(int hotkey)> WindowCommand;

  // Called on the window's thread when a state, a load or a screenshot has finished, with
  // the path written or read (for tests that wait for it).
  std::function<void(const std::string& path)> Finished;

 private:
  void ShowTitle(const QString& title);  // now, and kept by Title() while it lasts
  void Flash(const QString& message);    // " - message" for two seconds
  void UpdatePlayChecks();
  void SetFastForward();
  bool MachineRuns() const;
  void Fail(const std::string& text);
  // Carries out command, pressed on key (0 for a pad) or on padInput (-1 for a key).
  void Carry(int command, uint16_t key, int padInput);
  void RefreshCaptions();
  void Say(const QString& message);  // on the screen, when there is a place for it
  void Tell(const QString& message);  // both: in the title for two seconds and on the screen
  // Reads the state file at path for the loaded cartridge and puts it into the machine at
  // the next frame boundary, keeping the machine as it was for UndoLoadState; flashes done.
  void LoadStateFile(const std::string& path, const QString& done);
  // Puts state into the machine at the next frame boundary if the cartridge whose CRC is
  // cartridgeCrc is still loaded; then, here, applied(the machine as it was before).
  void ApplyState(std::shared_ptr<DecodedState> state, uint32_t cartridgeCrc,
                  std::function<void(std::shared_ptr<DecodedState> before)> applied, const std::string& path);

  QWidget* window_;
  std::function<bool(const std::string&)> open_;
  std::string settingsPath_;
  std::string cartridge_;  // the loaded cartridge's path; empty before the first load
  std::array<std::optional<Hotkey>, HotkeyCount> hotkeys_{};
  std::array<int, HotkeyCount> padHotkeys_{};  // the pad input of each, -1 for none
  int fastForwardPad_ = -1;                     // the pad input that holds it, until let go
  int rewindPad_ = -1;
  bool fastForwardHeld_ = false;
  bool fastForwardToggled_ = false;
  uint16_t fastForwardKey_ = 0;  // the key that holds it, until let go
  uint16_t rewindKey_ = 0;
  std::string lastShot_;  // the last screenshot's name, taken even before its file is written
  // The slot file of this run's last save, for UndoSaveState, and its slot; empty before.
  std::string lastSaved_;
  int lastSavedSlot_ = 0;
  // The machine before the last load, of the cartridge whose CRC is beforeLoadCrc_; null
  // when there is none (no load yet, or another cartridge loaded since).
  std::shared_ptr<DecodedState> beforeLoad_;
  uint32_t beforeLoadCrc_ = 0;
  // The cartridges (by CRC) loaded in this run: the exit state resumes at the first load.
  std::set<uint32_t> loadedCrcs_;
  QString flash_;
  QTimer* flashTimer_;
  // What the emulation thread hands back after a state or a screenshot, taken on this
  // object's thread.
  std::shared_ptr<UiMailbox> mailbox_;
  ScreenMessages* messages_ = nullptr;
};
