// SPDX-License-Identifier: MIT
// The play features in the main window: menu entries, hotkeys, states and screenshots. Work
// on the desktop session's machine is posted to the emulation thread's frame boundary; what
// it hands back (a captured state, a picture) comes through the window's mailbox and is
// written to files here, on the window's thread.
#include "shell/play/qt/play_qt.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMetaEnum>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "bus/keys.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "files/directories.h"
#include "files/png_writer.h"
#include "machine/cartridge.h"
#include "machine/platform.h"
#include "machine/rewind.h"
#include "machine/state.h"
#include "machine/state_dump.h"
#include "shell/play/qt/movie_qt.h"
#include "shell/session/desktop_movie.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "shell/input/qt/key_translate_qt.h"
#include "shell/settings/settings.h"
#include "shell/mailbox/qt/ui_mailbox_qt.h"

namespace {

constexpr char Title[] = "Zantivar Emulator";
constexpr int FlashMilliseconds = 2000;

Qt::Key KeyOfName(const QString& name) {
  const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
  if (sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown && sequence[0].keyboardModifiers() == Qt::NoModifier)
    return sequence[0].key();
  bool known = false;
  const int value =
      QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + name.toLatin1()).constData(), &known);
  return known ? static_cast<Qt::Key>(value) : Qt::Key_unknown;
}

// A path's bytes as text for a menu (the names' bytes are kept in the settings).
QString Shown(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Runs work on the emulation thread at the desktop session's next frame boundary, then
// hands thenHere to the window's thread through mailbox: whatever work made travels in
// thenHere's captures, ordered by the mailbox's lock.
void AtFrameBoundary(const std::shared_ptr<UiMailbox>& mailbox, std::function<void()> work, UiMailbox::Task thenHere) {
  DesktopSession().PostAtFrameBoundary(
      [mailbox, work = std::move(work), thenHere = std::move(thenHere)]() mutable {
        work();
        mailbox->Post(std::move(thenHere));
      });
}

}  // namespace

Qt::KeyboardModifiers HotkeyModifiers(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

std::optional<Hotkey> ParseHotkey(const std::string& name) {
  // Modifiers joined by '+', then the key; "Ctrl++" names the plus key.
  QString text = QString::fromStdString(name).trimmed();
  QString keyName;
  if (text == QLatin1String("+")) {
    keyName = text;
    text.clear();
  } else if (text.endsWith(QLatin1String("++"))) {
    keyName = QStringLiteral("+");
    text.chop(2);
    if (text.trimmed().isEmpty()) return std::nullopt;
  } else {
    const qsizetype plus = text.lastIndexOf(QLatin1Char('+'));
    keyName = text.mid(plus + 1).trimmed();
    text = plus < 0 ? QString() : text.left(plus);
    if (plus >= 0 && text.trimmed().isEmpty()) return std::nullopt;
  }
  if (keyName.isEmpty()) return std::nullopt;
  QStringList tokens;
  if (!text.isEmpty()) {
    for (const QString& part : text.split(QLatin1Char('+'))) {
      if (part.trimmed().isEmpty()) return std::nullopt;
      tokens.push_back(part.trimmed());
    }
  }
  tokens.push_back(keyName);
  Qt::KeyboardModifiers modifiers;
  for (int i = 0; i + 1 < tokens.size(); ++i) {
    const QString m = tokens[i].toLower();
    if (m == QLatin1String("ctrl"))
      modifiers |= Qt::ControlModifier;
    else if (m == QLatin1String("shift"))
      modifiers |= Qt::ShiftModifier;
    else if (m == QLatin1String("alt"))
      modifiers |= Qt::AltModifier;
    else if (m == QLatin1String("meta"))
      modifiers |= Qt::MetaModifier;
    else
      return std::nullopt;
  }
  const Qt::Key key = KeyOfName(tokens.last());
  if (key == Qt::Key_unknown) return std::nullopt;
  const uint16_t code = VirtualKeyFromQtKey(key, Qt::NoModifier);
  if (code == 0) return std::nullopt;
  return Hotkey{code, modifiers};
}

PlayControls::PlayControls(QWidget* window, QMenu* fileMenu, std::function<bool(const std::string&)> open,
                           std::string settingsPath)
    : QObject(window), window_(window), open_(std::move(open)), settingsPath_(std::move(settingsPath)),
      mailbox_(std::make_shared<UiMailbox>()) {
  setObjectName(QStringLiteral("PlayControls"));
  // What the emulation thread hands back is taken on this object's thread.
  new UiMailboxWake(mailbox_, this);
  for (int i = 0; i < HotkeyCount; ++i) hotkeys_[i] = ParseHotkey(HotkeyKeys[i]);
  auto caption = [](const char* text, int hotkey) {
    QString c = QString::fromUtf8(text);
    if (!HotkeyKeys[hotkey].empty()) c += QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
    return c;
  };
  auto command = [&](const char* name, const QString& text, void (PlayControls::*handler)()) {
    QAction* action = fileMenu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto submenu = [&](const char* name, const char* text) {
    QMenu* menu = fileMenu->addMenu(QString::fromUtf8(text));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
  };

  fileMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
  Pause1 = command("Pause1", caption("Pause", HotkeyPause), &PlayControls::TogglePause);
  Pause1->setCheckable(true);
  FrameAdvance1 = command("FrameAdvance1", caption("Frame Advance", HotkeyFrameAdvance), &PlayControls::AdvanceFrame);
  FastForward1 = command("FastForward1", caption("Fast Forward", HotkeyFastForwardToggle),
                         &PlayControls::ToggleFastForward);
  FastForward1->setCheckable(true);
  SaveState1 = submenu("SaveState1", "Save State");
  LoadState1 = submenu("LoadState1", "Load State");
  for (int i = 0; i < StateSlotCount; ++i) {
    SaveSlots[i] = SaveState1->addAction(QString());
    SaveSlots[i]->setObjectName(QStringLiteral("SaveSlot%1").arg(i + 1));
    connect(SaveSlots[i], &QAction::triggered, this, [this, i] { SaveState(i + 1); });
    LoadSlots[i] = LoadState1->addAction(QString());
    LoadSlots[i]->setObjectName(QStringLiteral("LoadSlot%1").arg(i + 1));
    connect(LoadSlots[i], &QAction::triggered, this, [this, i] { LoadState(i + 1); });
  }
  Screenshot1 = command("Screenshot1", caption("Screenshot", HotkeyScreenshot), &PlayControls::TakeScreenshot);
  Recent1 = submenu("Recent1", "Recent");
  Movies = new MovieControls(window, fileMenu, settingsPath_, [this](const QString& message) { Flash(message); });

  connect(fileMenu, &QMenu::aboutToShow, this, [this] {
    const bool runs = MachineRuns();
    Pause1->setEnabled(runs);
    FrameAdvance1->setEnabled(runs);
    SaveState1->menuAction()->setEnabled(runs);
    LoadState1->menuAction()->setEnabled(runs);
    UpdatePlayChecks();
    RefreshSlots();
  });
  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  connect(flashTimer_, &QTimer::timeout, this, [this] {
    flash_.clear();
    ShowTitle(QString::fromLatin1(::Title));
  });
  RefreshSlots();
  RefreshRecent();
}

bool PlayControls::MachineRuns() const { return DesktopSession().Running.load() && !cartridge_.empty(); }

void PlayControls::UpdatePlayChecks() {
  Pause1->setChecked(DesktopSession().Paused.load());
  FastForward1->setChecked(fastForwardToggled_);
}

QString PlayControls::Title() const {
  const QString title = QString::fromLatin1(::Title);
  const QString movie = MovieControls::TitleSuffix();
  if (!flash_.isEmpty()) return title + QStringLiteral(" - ") + flash_ + movie;
  if (!DesktopSession().Running.load()) return QString();
  if (DesktopSession().Rewinding.load()) return title + QStringLiteral(" - Rewinding") + movie;
  if (DesktopSession().Paused.load()) return title + QStringLiteral(" - Paused") + movie;
  return QString();
}

void PlayControls::ShowTitle(const QString& fallback) {
  const QString title = Title();
  window_->setWindowTitle(title.isEmpty() ? fallback + MovieControls::TitleSuffix() : title);
}

void PlayControls::Flash(const QString& message) {
  flash_ = message;
  flashTimer_->start(FlashMilliseconds);
  ShowTitle(QString::fromLatin1(::Title));
}

void PlayControls::Fail(const std::string& text) { ShowMessage(text, "Error"); }

// ---- Keys ----

bool PlayControls::KeyPress(const QKeyEvent& event, uint16_t key) {
  if (key == 0) return false;
  for (uint16_t mapped : KeyMap)
    if (mapped == key) return false;
  const Hotkey pressed{key, HotkeyModifiers(event.modifiers())};
  int command = -1;
  for (int i = 0; i < HotkeyCount && command < 0; ++i)
    if (hotkeys_[i] && *hotkeys_[i] == pressed) command = i;
  // A held key's repeats neither start it again nor toggle it.
  if (command < 0) return false;
  if (event.isAutoRepeat()) return true;
  switch (command) {
    case HotkeyPause: TogglePause(); break;
    case HotkeyFrameAdvance: AdvanceFrame(); break;
    case HotkeyFastForward:
      fastForwardHeld_ = true;
      fastForwardKey_ = key;
      SetFastForward();
      break;
    case HotkeyFastForwardToggle: ToggleFastForward(); break;
    case HotkeyRewind:
      // With the ring off (RewindSeconds=0) there is nothing to go back to.
      if (MachineRuns() && DesktopSession().RewindSeconds() > 0) {
        rewindKey_ = key;
        DesktopSession().Rewinding.store(true);
        ShowTitle(QString::fromLatin1(::Title));
      }
      break;
    case HotkeyScreenshot: TakeScreenshot(); break;
    case HotkeyRecordMovie: Movies->Record(); break;
    case HotkeyPlayMovie: Movies->Play(); break;
    case HotkeyStopMovie: Movies->Stop(); break;
    default:
      if (command >= HotkeySaveState1 && command < HotkeySaveState1 + StateSlotCount)
        SaveState(command - HotkeySaveState1 + 1);
      else if (command >= HotkeyLoadState1 && command < HotkeyLoadState1 + StateSlotCount)
        LoadState(command - HotkeyLoadState1 + 1);
      break;
  }
  return true;
}

void PlayControls::KeyRelease(uint16_t key) {
  if (key == 0) return;
  if (fastForwardHeld_ && key == fastForwardKey_) {
    fastForwardHeld_ = false;
    SetFastForward();
  }
  if (rewindKey_ != 0 && key == rewindKey_) {
    rewindKey_ = 0;
    DesktopSession().Rewinding.store(false);
    ShowTitle(QString::fromLatin1(::Title));
  }
}

void PlayControls::LetGo() {
  KeyRelease(fastForwardKey_);
  KeyRelease(rewindKey_);
}

// ---- Pause, frame advance, fast-forward ----

void PlayControls::TogglePause() {
  if (!MachineRuns() && !DesktopSession().Paused.load()) {
    UpdatePlayChecks();
    return;
  }
  const bool pause = !DesktopSession().Paused.load();
  DesktopSession().FrameAdvances.store(0);
  DesktopSession().Paused.store(pause);
  UpdatePlayChecks();
  ShowTitle(QString::fromLatin1(::Title));
}

void PlayControls::AdvanceFrame() {
  if (!MachineRuns()) return;
  // Running, the first press pauses at the next frame boundary; paused, each runs a frame.
  if (!DesktopSession().Paused.load()) {
    TogglePause();
    return;
  }
  DesktopSession().FrameAdvances.fetch_add(1);
}

void PlayControls::ToggleFastForward() {
  fastForwardToggled_ = !fastForwardToggled_;
  SetFastForward();
}

void PlayControls::SetFastForward() {
  DesktopSession().FastForward.store(fastForwardHeld_ || fastForwardToggled_);
  UpdatePlayChecks();
}

void PlayControls::EndPause() {
  DesktopSession().FrameAdvances.store(0);
  DesktopSession().Paused.store(false);
  UpdatePlayChecks();
  ShowTitle(QString::fromLatin1(::Title));
}

void PlayControls::CartridgeLoaded(const std::string& path) {
  cartridge_ = path;
  Movies->CartridgeLoaded(path);
  EndPause();
  RememberRecent(path);
  RefreshRecent();
  RefreshSlots();
}

// ---- States ----

void PlayControls::RefreshSlots() {
  for (int i = 0; i < StateSlotCount; ++i) {
    QString when = QStringLiteral("(empty)");
    bool saved = false;
    if (!cartridge_.empty()) {
      const std::string path = StateSlotPath(settingsPath_, cartridge_, i + 1);
      if (Exists(path)) {
        saved = true;
        when = QFileInfo(Shown(path)).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      }
    }
    const QString slot = QStringLiteral("Slot %1  %2").arg(i + 1).arg(when);
    auto withKey = [&](int hotkey) {
      return HotkeyKeys[hotkey].empty() ? slot : slot + QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
    };
    SaveSlots[i]->setText(withKey(HotkeySaveState1 + i));
    LoadSlots[i]->setText(withKey(HotkeyLoadState1 + i));
    LoadSlots[i]->setEnabled(saved);
  }
}

void PlayControls::SaveState(int slot) {
  if (!MachineRuns() || slot < 1 || slot > StateSlotCount) return;
  const std::string path = StateSlotPath(settingsPath_, cartridge_, slot);
  struct Captured {
    MachineState machine;
    uint32_t cartridgeCrc = 0;
    bool hasPicture = false;
    uint32_t picture[LcdDots] = {};
  };
  auto captured = std::make_shared<Captured>();
  AtFrameBoundary(mailbox_, [captured] {
    PlaySession& session = DesktopSession();
    {
      std::lock_guard<std::mutex> lock(session.SliceLock);
      CaptureMachineState(session.machine(), captured->machine);
      captured->cartridgeCrc = session.machine().CartridgeCrc;
    }
    captured->hasPicture =
        ReadLcdPicture(session.screen(), captured->picture, session.screen().ZoomDivisor.load());
  }, [this, captured, path, slot] {
    const std::vector<uint8_t> file = EncodeState(captured->machine, captured->cartridgeCrc,
                                                  captured->hasPicture ? captured->picture : nullptr);
    CreateDirectories(StatesDirectory(settingsPath_));
    if (WriteStateFile(path, file) != StateError::None) {
      Fail("Unable to write to " + path);
    } else {
      Flash(QStringLiteral("State %1 saved").arg(slot));
    }
    RefreshSlots();
    if (Finished) Finished(path);
  });
}

void PlayControls::LoadState(int slot) {
  if (!MachineRuns() || slot < 1 || slot > StateSlotCount) return;
  const std::string path = StateSlotPath(settingsPath_, cartridge_, slot);
  auto state = std::make_shared<DecodedState>();
  // CartridgeCrc is written on this thread only: it needs no lock here.
  const uint32_t cartridgeCrc = DesktopSession().machine().CartridgeCrc;
  if (StateError error = ReadState(path, cartridgeCrc, *state); error != StateError::None) {
    Fail(StateErrorText(error));
    if (Finished) Finished(path);
    return;
  }
  auto applied = std::make_shared<bool>(false);
  AtFrameBoundary(mailbox_, [state, cartridgeCrc, applied] {
    PlaySession& session = DesktopSession();
    {
      // Another cartridge may have been loaded since the file was read.
      std::lock_guard<std::mutex> lock(session.SliceLock);
      if (session.machine().CartridgeCrc == cartridgeCrc) {
        ApplyMachineState(*state->Machine, session.machine());
        *applied = true;
      }
    }
    if (*applied) {
      ShowStatePicture(session.screen(), *state);
      // A recording goes on from here as a new branch; a playing movie ends.
      DesktopMovies().MachineChanged();
    }
  }, [this, applied, path, slot] {
    if (*applied) Flash(QStringLiteral("State %1 loaded").arg(slot));
    if (Finished) Finished(path);
  });
}

// ---- Screenshots ----

void PlayControls::TakeScreenshot() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = cartridge_.empty() ? std::string("zantivar") : cartridge_;
  ScreenshotPaths paths = ScreenshotPathsFor(settingsPath_, name, local);
  // A second shot within the same second gets a number rather than replacing the first.
  for (int n = 2; Exists(paths.window) || Exists(paths.lcd) || paths.window == lastShot_; ++n)
    paths = ScreenshotPathsFor(settingsPath_, name, local, n);
  lastShot_ = paths.window;
  struct Shot {
    std::vector<uint8_t> window;
    int width = 0, height = 0;
    std::vector<uint8_t> lcd;
  };
  auto shot = std::make_shared<Shot>();
  AtFrameBoundary(mailbox_, [shot] {
    Screen& screen = DesktopSession().screen();
    const int zoom = screen.ZoomDivisor.load();
    shot->window = PresentedPicture(screen, zoom, shot->width, shot->height);
    shot->lcd = LcdColours(screen, zoom);
  }, [this, shot, paths] {
    CreateDirectories(ScreenshotsDirectory(settingsPath_));
    if (!WritePng(paths.window, shot->width, shot->height, shot->window)) {
      Fail("Unable to write to " + paths.window);
    } else if (!WritePng(paths.lcd, LcdWidth, LcdHeight, shot->lcd)) {
      Fail("Unable to write to " + paths.lcd);
    } else {
      Flash(QStringLiteral("Screenshot saved"));
    }
    if (Finished) Finished(paths.window);
  });
}

// ---- Recent cartridges ----

void PlayControls::RefreshRecent() {
  Recent1->clear();
  int shown = 0;
  for (int i = 0; i < RecentCount; ++i) {
    if (RecentCartridges[i].empty()) continue;
    QAction* entry = Recent1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(Shown(RecentCartridges[i])));
    entry->setObjectName(QStringLiteral("RecentCartridge%1").arg(i + 1));
    connect(entry, &QAction::triggered, this, [this, i] { OpenRecent(i); });
    ++shown;
  }
  Recent1->menuAction()->setEnabled(shown > 0);
}

void PlayControls::OpenRecent(int index) {
  if (index < 0 || index >= RecentCount || RecentCartridges[index].empty()) return;
  const std::string path = RecentCartridges[index];
  // The loader shows "Cant open file!" for a cartridge that has gone; it leaves the list.
  if (!open_(path)) {
    ForgetRecent(path);
    RefreshRecent();
  }
}
