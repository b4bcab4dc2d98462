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
#include <QIcon>
#include <QImage>
#include <QMetaEnum>
#include <QPixmap>
#include <QProxyStyle>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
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
#include "shell/input/gamepad.h"
#include "shell/input/qt/key_translate_qt.h"
#include "shell/play/hotkey_bindings.h"
#include "shell/play/state_slots.h"
#include "shell/settings/settings.h"
#include "shell/mailbox/qt/ui_mailbox_qt.h"
#include "shell/play/qt/screen_messages_qt.h"

namespace {

// The class has a method of the same name, so the code below writes ::Title to reach this
// constant; inside a PlayControls method a plain Title would name the method.
constexpr char Title[] = "Zantivar Emulator";
constexpr int FlashMilliseconds = 2000;

// Tries two spellings. Qt's portable text comes first, accepted only when it gives exactly one key
// without modifiers. Otherwise the name is looked up as a Qt::Key enumerator without its prefix,
// so "Return" is also found as Key_Return. Key_unknown means that neither matched.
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

// lstat looks at the directory entry itself, so a symbolic link whose target is gone still counts
// as existing. An lstat that fails for another reason, such as an unreadable directory, reads as
// "not there".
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
        // The work must be finished before the Post: thenHere reads what the work stored in their
        // shared captures. The lambda is mutable because thenHere is moved out, which also makes
        // it good for one call only.
        work();
        mailbox->Post(std::move(thenHere));
      });
}

// The slot menus' icons are the slots' pictures at half the LCD's size (48 x 32, centred
// in a square of 48): the style's small icon size would shrink them to a blur.
constexpr int SlotIconSide = LcdWidth / 2;

class SlotMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Only the small icon size is changed; other metrics go on to the base style, so the menus
  // otherwise keep the application's look.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize) return SlotIconSide;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// A file without a readable picture gives a null icon, and the slot is then shown by its text
// alone.
QIcon SlotIcon(const std::string& path) {
  uint32_t picture[LcdDots];
  if (!SlotPicture(path, picture)) return QIcon();
  QImage image(LcdWidth, LcdHeight, QImage::Format_RGB32);
  for (int y = 0; y < LcdHeight; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // Format_RGB32 expects the top byte of each pixel to be 0xFF, so it is set here whatever the
    // stored dot holds there. Rows go through scanLine because QImage decides where each line
    // starts.
    for (int x = 0; x < LcdWidth; ++x) line[x] = picture[y * LcdWidth + x] | 0xFF000000u;
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Drops the modifiers a hotkey can't name, such as the keypad flag Qt adds to some keys. Without
// this, KeyPress's comparison for equality would miss a press that differs only in such a flag.
Qt::KeyboardModifiers HotkeyModifiers(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Splits the name at its last '+': "Ctrl+Shift+F5" gives the key "F5" and the rest "Ctrl+Shift",
// which is split again into two modifiers. Anything malformed gives nullopt rather than a partial
// hotkey: an unknown modifier, an empty part, a missing key, or a key without a virtual key code.
std::optional<Hotkey> ParseHotkey(const std::string& name) {
  // Modifiers joined by '+', then the key; "Ctrl++" names the plus key.
  QString text = QString::fromStdString(name).trimmed();
  QString keyName;
  if (text == QLatin1String("+")) {
    keyName = text;
    text.clear();
  } else if (text.endsWith(QLatin1String("++"))) {
    keyName = QStringLiteral("+");
    // Both plus signs go, the separator and the key: "Ctrl++" leaves "Ctrl". A bare "++" leaves
    // nothing and is refused, since it has a separator with no modifier before it.
    text.chop(2);
    if (text.trimmed().isEmpty()) return std::nullopt;
  } else {
    const qsizetype plus = text.lastIndexOf(QLatin1Char('+'));
    keyName = text.mid(plus + 1).trimmed();
    // Without a '+' the whole text was the key, so the modifier part must be emptied; otherwise
    // "F5" would be read as a modifier too. A leading '+', as in "+F5", leaves an empty modifier
    // part and is refused on the next line.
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
  // Stops before the last token, which is the key. Modifier names match in any case, and one given
  // twice has no further effect because the flags are combined with OR.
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
  // Hotkeys are kept as virtual key codes, the form in which KeyPress gets its keys. Zero stands
  // for no key there as well, so a key without a code can't become a hotkey.
  const uint16_t code = VirtualKeyFromQtKey(key, Qt::NoModifier);
  if (code == 0) return std::nullopt;
  return Hotkey{code, modifiers};
}

// The order matters: bad hotkey names are replaced first, then the menu entries are made without
// captions, and ReloadHotkeys at the end parses the names and fills the captions in. It writes to
// the actions and slot entries directly, so it can't run before they exist.
PlayControls::PlayControls(QWidget* window, QMenu* fileMenu, std::function<bool(const std::string&)> open,
                           std::string settingsPath)
    : QObject(window), window_(window), open_(std::move(open)), settingsPath_(std::move(settingsPath)),
      mailbox_(std::make_shared<UiMailbox>()) {
  setObjectName(QStringLiteral("PlayControls"));
  // What the emulation thread hands back is taken on this object's thread.
  new UiMailboxWake(mailbox_, this);
  // A name that is no key (nor a pad input) is reported once, here, and its default kept
  // in its place, so that the file gets the default back.
  for (int i = 0; i < HotkeyCount; ++i) {
    // An empty name is left as it is: it means that the command has no hotkey, and it isn't
    // replaced by the default.
    if (HotkeyKeys[i].empty() || ParseHotkey(HotkeyKeys[i]) || ParsePadHotkey(HotkeyKeys[i])) continue;
    std::fprintf(stderr, "zantivar: [Hotkeys] %s=%s is not a key; using %s\n", HotkeyNames[i],
                 HotkeyKeys[i].c_str(), DefaultHotkeys[i]);
    HotkeyKeys[i] = DefaultHotkeys[i];
  }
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
  Pause1 = command("Pause1", QString(), &PlayControls::TogglePause);
  Pause1->setCheckable(true);
  FrameAdvance1 = command("FrameAdvance1", QString(), &PlayControls::AdvanceFrame);
  FastForward1 = command("FastForward1", QString(), &PlayControls::ToggleFastForward);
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
  Screenshot1 = command("Screenshot1", QString(), &PlayControls::TakeScreenshot);
  Recent1 = submenu("Recent1", "Recent");
  UndoSaveStateAction = command("UndoSaveState", QString(), &PlayControls::UndoSaveState);
  UndoLoadStateAction = command("UndoLoadState", QString(), &PlayControls::UndoLoadState);
  // setStyle doesn't take ownership of a style, so each one is made a child of its menu and is
  // deleted with it.
  for (QMenu* slotMenu : {SaveState1, LoadState1}) {
    auto* style = new SlotMenuStyle();
    style->setParent(slotMenu);
    slotMenu->setStyle(style);
  }
  Movies = new MovieControls(window, fileMenu, settingsPath_, [this](const QString& message) { Tell(message); });

  // The entries are brought up to date just before the menu opens, since the machine may have
  // started, stopped or been paused since. Hotkeys don't pass through here, so disabling an entry
  // doesn't replace the checks in the handlers themselves.
  connect(fileMenu, &QMenu::aboutToShow, this, [this] {
    const bool runs = MachineRuns();
    Pause1->setEnabled(runs);
    FrameAdvance1->setEnabled(runs);
    SaveState1->menuAction()->setEnabled(runs);
    LoadState1->menuAction()->setEnabled(runs);
    UndoSaveStateAction->setEnabled(!lastSaved_.empty());
    UndoLoadStateAction->setEnabled(runs && beforeLoad_ != nullptr);
    UpdatePlayChecks();
    RefreshSlots();
  });
  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  // flash_ must be cleared before ShowTitle, because Title prefers a message that is still set and
  // would show it again with no timer left to remove it.
  connect(flashTimer_, &QTimer::timeout, this, [this] {
    flash_.clear();
    ShowTitle(QString::fromLatin1(::Title));
  });
  ReloadHotkeys();
  RefreshRecent();
}

// To be called after HotkeyKeys changes. Each name is tried both as a key and as a pad input; -1
// in padHotkeys_ means no pad input, and a name that is neither leaves its command without a
// hotkey. It reports no bad names and restores no defaults.
void PlayControls::ReloadHotkeys() {
  for (int i = 0; i < HotkeyCount; ++i) {
    hotkeys_[i] = ParseHotkey(HotkeyKeys[i]);
    const std::optional<PadInput> pad = ParsePadHotkey(HotkeyKeys[i]);
    padHotkeys_[i] = pad ? int(*pad) : -1;
  }
  RefreshCaptions();
}

void PlayControls::RefreshCaptions() {
  // Qt menus draw the text after a tab in the shortcut column. It is only a label: no shortcut is
  // set on the action, and the key press itself is matched in KeyPress.
  auto caption = [](const char* text, int hotkey) {
    QString c = QString::fromUtf8(text);
    if (!HotkeyKeys[hotkey].empty()) c += QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
    return c;
  };
  Pause1->setText(caption("Pause", HotkeyPause));
  FrameAdvance1->setText(caption("Frame Advance", HotkeyFrameAdvance));
  FastForward1->setText(caption("Fast Forward", HotkeyFastForwardToggle));
  Screenshot1->setText(caption("Screenshot", HotkeyScreenshot));
  UndoSaveStateAction->setText(caption("Undo Save State", HotkeyUndoSaveState));
  UndoLoadStateAction->setText(caption("Undo Load State", HotkeyUndoLoadState));
  RefreshSlots();
}

bool PlayControls::MachineRuns() const { return DesktopSession().Running.load() && !cartridge_.empty(); }

// Clicking a checkable action flips its mark before the handler runs, so the handlers call this to
// make the mark follow the real state again. setChecked doesn't emit triggered, so no handler is
// called back.
void PlayControls::UpdatePlayChecks() {
  Pause1->setChecked(DesktopSession().Paused.load());
  FastForward1->setChecked(fastForwardToggled_);
}

// Gives the title when this class has something to say, else an empty string, and the caller then
// uses its own. A message comes before "Rewinding", and that before "Paused". Without a running
// session only a message is shown, so a leftover pause flag doesn't appear.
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
  // Starting a timer that is already running restarts it, so a new message gets its full two
  // seconds even when it replaces an earlier one.
  flashTimer_->start(FlashMilliseconds);
  ShowTitle(QString::fromLatin1(::Title));
}

void PlayControls::Fail(const std::string& text) { ShowMessage(text, "Error"); }

// Shows the message in both places, the title and the screen. Flash and Say are used alone where
// only one is wanted or the two wordings differ, as for a screenshot.
void PlayControls::Tell(const QString& message) {
  Flash(message);
  Say(message);
}

void PlayControls::Say(const QString& message) {
  if (messages_ != nullptr) messages_->Post(message);
}

// ---- Keys ----

bool PlayControls::KeyPress(const QKeyEvent& event, uint16_t key) {
  if (key == 0) return false;
  // Keys mapped to the emulated machine's buttons win over hotkeys. The modifiers aren't looked at
  // here, so a mapped key pressed with Ctrl isn't taken as a hotkey either.
  for (uint16_t mapped : KeyMap)
    if (mapped == key) return false;
  const Hotkey pressed{key, HotkeyModifiers(event.modifiers())};
  int command = -1;
  // When two commands share a hotkey, the one with the lower index is carried out and the other
  // isn't reached.
  for (int i = 0; i < HotkeyCount && command < 0; ++i)
    if (hotkeys_[i] && *hotkeys_[i] == pressed) command = i;
  // A held key's repeats neither start it again nor toggle it.
  if (command < 0) return false;
  // A repeat is still reported as handled, so that the caller doesn't treat the held hotkey as an
  // ordinary key.
  if (event.isAutoRepeat()) return true;
  Carry(command, key, -1);
  return true;
}

// Ends the held commands first and then starts new ones, so an input that went up and another that
// went down in the same call are both honoured. Inputs are bits: pressed holds those that just
// went down, held those that are down now.
void PlayControls::PadInputs(uint32_t pressed, uint32_t held) {
  if (fastForwardPad_ >= 0 && !(held & PadBit(PadInput(fastForwardPad_)))) {
    fastForwardPad_ = -1;
    fastForwardHeld_ = false;
    SetFastForward();
  }
  if (rewindPad_ >= 0 && !(held & PadBit(PadInput(rewindPad_)))) {
    rewindPad_ = -1;
    DesktopSession().Rewinding.store(false);
    ShowTitle(QString::fromLatin1(::Title));
  }
  for (int input = 0; input < PadInputCount; ++input) {
    // An input assigned to a button of the emulated machine is not a hotkey, the same precedence
    // KeyPress gives to mapped keys. For the others, the first command with that input is carried
    // out and the search stops.
    if (!(pressed & PadBit(PadInput(input))) || ButtonWithPadInput(PadInput(input)) >= 0) continue;
    for (int i = 0; i < HotkeyCount; ++i)
      if (padHotkeys_[i] == input) {
        Carry(i, 0, input);
        break;
      }
  }
}

// Carries out a command for either source: a keyboard press passes its key and -1 as the pad
// input, a pad press passes key 0 and its input. The held commands store both, so that the
// matching release, in KeyRelease or PadInputs, can end them.
void PlayControls::Carry(int command, uint16_t key, int padInput) {
  switch (command) {
    case HotkeyPause: TogglePause(); break;
    case HotkeyFrameAdvance: AdvanceFrame(); break;
    case HotkeyFastForward:
      fastForwardHeld_ = true;
      fastForwardKey_ = key;
      fastForwardPad_ = padInput;
      SetFastForward();
      break;
    case HotkeyFastForwardToggle: ToggleFastForward(); break;
    case HotkeyRewind:
      // With the ring off (RewindSeconds=0) there is nothing to go back to.
      if (MachineRuns() && DesktopSession().RewindSeconds() > 0) {
        rewindKey_ = key;
        rewindPad_ = padInput;
        DesktopSession().Rewinding.store(true);
        ShowTitle(QString::fromLatin1(::Title));
        Say(QStringLiteral("Rewinding"));
      }
      break;
    case HotkeyScreenshot: TakeScreenshot(); break;
    case HotkeyUndoSaveState: UndoSaveState(); break;
    case HotkeyUndoLoadState: UndoLoadState(); break;
    case HotkeyRecordMovie: Movies->Record(); break;
    case HotkeyPlayMovie: Movies->Play(); break;
    case HotkeyStopMovie: Movies->Stop(); break;
    default:
      // The slot commands are ranges of consecutive indices: HotkeySaveState1 + 2 gives slot 3. A
      // command outside both ranges goes to the window's own handler, if one is set.
      if (command >= HotkeySaveState1 && command < HotkeySaveState1 + StateSlotCount)
        SaveState(command - HotkeySaveState1 + 1);
      else if (command >= HotkeyLoadState1 && command < HotkeyLoadState1 + StateSlotCount)
        LoadState(command - HotkeyLoadState1 + 1);
      else if (WindowCommand)
        WindowCommand(command);
      break;
  }
}

// Compares the key only, not the modifiers, so that letting go of Ctrl before the letter still
// ends a held command. Key 0 is ignored because it marks a hold begun from the pad, which
// PadInputs ends.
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

// Acts as if all held hotkeys were released: the stored keys are passed as releases, and then an
// empty pad state ends holds from the pad. Fast-forward switched on by its toggle goes on, since
// SetFastForward still sees that flag.
void PlayControls::LetGo() {
  KeyRelease(fastForwardKey_);
  KeyRelease(rewindKey_);
  PadInputs(0, 0);
}

// ---- Pause, frame advance, fast-forward ----

void PlayControls::TogglePause() {
  // Pausing needs a running machine, but an existing pause can be ended without one. On refusal
  // the check mark is still refreshed, because a click on the entry has already flipped it.
  if (!MachineRuns() && !DesktopSession().Paused.load()) {
    UpdatePlayChecks();
    return;
  }
  const bool pause = !DesktopSession().Paused.load();
  // Frame advances that were asked for but not yet run are dropped, so they don't carry over this
  // change or into a later pause.
  DesktopSession().FrameAdvances.store(0);
  DesktopSession().Paused.store(pause);
  UpdatePlayChecks();
  ShowTitle(QString::fromLatin1(::Title));
  Say(pause ? QStringLiteral("Paused") : QStringLiteral("Running"));
}

void PlayControls::AdvanceFrame() {
  if (!MachineRuns()) return;
  // Running, the first press pauses at the next frame boundary; paused, each runs a frame.
  if (!DesktopSession().Paused.load()) {
    TogglePause();
    return;
  }
  // The presses are counted rather than flagged, so two quick ones before the emulation thread
  // looks ask for two frames.
  DesktopSession().FrameAdvances.fetch_add(1);
}

void PlayControls::ToggleFastForward() {
  fastForwardToggled_ = !fastForwardToggled_;
  SetFastForward();
  Say(fastForwardToggled_ ? QStringLiteral("Fast forward") : QStringLiteral("Normal speed"));
}

void PlayControls::SetFastForward() {
  // The held key and the toggle are separate flags, and either is enough. Releasing the key while
  // the toggle is on therefore leaves fast-forward running.
  DesktopSession().FastForward.store(fastForwardHeld_ || fastForwardToggled_);
  UpdatePlayChecks();
}

// Unlike TogglePause it sets a fixed state, does nothing harmful when there is no pause, and posts
// no "Running" message; a cartridge load uses it for a machine that starts afresh.
void PlayControls::EndPause() {
  DesktopSession().FrameAdvances.store(0);
  DesktopSession().Paused.store(false);
  UpdatePlayChecks();
  ShowTitle(QString::fromLatin1(::Title));
}

// The new path is stored first, because the slots and the resume file are found through it.
// Resuming comes last, after the old cartridge's undo state, movie and pause are done with, so a
// resumed state can itself be undone with UndoLoadState.
void PlayControls::CartridgeLoaded(const std::string& path) {
  cartridge_ = path;
  // The machine before the last load was another cartridge's, or this one's before a
  // fresh start: neither is to be gone back to.
  beforeLoad_.reset();
  Movies->CartridgeLoaded(path);
  EndPause();
  RememberRecent(path);
  RefreshRecent();
  RefreshSlots();
  // The first load of a cartridge in this run resumes where the last run left it.
  const uint32_t crc = DesktopSession().machine().CartridgeCrc;
  // The insert comes first in the condition, so the cartridge is noted as loaded even with the
  // option off. Switching the option on and loading the same cartridge again in this run then
  // starts it fresh instead of resuming.
  if (loadedCrcs_.insert(crc).second && SaveStateOnExit.load() != 0) {
    const std::string resume = ExitStatePath(settingsPath_, cartridge_, crc);
    // A cartridge with no exit state yet is normal, so its absence is checked here; LoadStateFile
    // would report the unreadable file as an error.
    if (Exists(resume)) LoadStateFile(resume, QStringLiteral("State resumed"));
  }
}

void PlayControls::AddOptions(QMenu* optionsMenu) {
  AutoSaveStateAction = optionsMenu->addAction(QStringLiteral("Auto Save State"));
  AutoSaveStateAction->setObjectName(QStringLiteral("AutoSaveState"));
  AutoSaveStateAction->setCheckable(true);
  AutoSaveStateAction->setChecked(SaveStateOnExit.load() != 0);
  connect(AutoSaveStateAction, &QAction::triggered, this, &PlayControls::ToggleAutoSaveState);
}

void PlayControls::ToggleAutoSaveState() {
  SaveStateOnExit.store(SaveStateOnExit.load() != 0 ? 0 : 1);
  // The action exists only once AddOptions has been called, hence the null check. The setting is
  // the authority and the mark is set from it.
  if (AutoSaveStateAction != nullptr) AutoSaveStateAction->setChecked(SaveStateOnExit.load() != 0);
}

// To be called only after the emulation thread has ended. No frame boundary would come any more to
// run posted work, so the state is encoded and written directly, without the slice lock.
void PlayControls::SaveStateForExit() {
  if (SaveStateOnExit.load() == 0 || cartridge_.empty()) return;
  // The emulation thread has ended: the machine is this thread's alone.
  PlaySession& session = DesktopSession();
  const std::string path = ExitStatePath(settingsPath_, cartridge_, session.machine().CartridgeCrc);
  CreateDirectories(StatesDirectory(settingsPath_));
  if (WriteStateFile(path, EncodeLiveState(session.machine(), session.screen())) != StateError::None)
    Fail("Unable to write to " + path);
}

// ---- States ----

void PlayControls::RefreshSlots() {
  const uint32_t crc = DesktopSession().machine().CartridgeCrc;
  for (int i = 0; i < StateSlotCount; ++i) {
    QString when = QStringLiteral("(empty)");
    QIcon picture;
    bool saved = false;
    if (!cartridge_.empty()) {
      const std::string path = SlotFileToLoad(settingsPath_, cartridge_, crc, i + 1);
      if (Exists(path)) {
        saved = true;
        when = QFileInfo(Shown(path)).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        picture = SlotIcon(path);
      }
    }
    const QString slot = QStringLiteral("Slot %1  %2").arg(i + 1).arg(when);
    auto withKey = [&](int hotkey) {
      return HotkeyKeys[hotkey].empty() ? slot : slot + QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
    };
    SaveSlots[i]->setText(withKey(HotkeySaveState1 + i));
    LoadSlots[i]->setText(withKey(HotkeyLoadState1 + i));
    SaveSlots[i]->setIcon(picture);
    LoadSlots[i]->setIcon(picture);
    // An empty slot can be saved to but not loaded from, so only the load entry is disabled.
    LoadSlots[i]->setEnabled(saved);
  }
}

// Works in two halves: the machine is copied on the emulation thread, then encoded and written on
// the window's thread, so that slow file work doesn't hold up a frame. The shared Captured object
// carries the copy between them.
void PlayControls::SaveState(int slot) {
  if (!MachineRuns() || slot < 1 || slot > StateSlotCount) return;
  // Never over another cartridge's state of the same file name: that one keeps its file.
  const std::string path = SlotFileToSave(settingsPath_, cartridge_, DesktopSession().machine().CartridgeCrc, slot);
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
    // The slot's previous file is kept for UndoSaveState before it is replaced.
    if (!KeepForUndo(path)) {
      Fail("Unable to write to " + UndoSavePath(path));
    } else if (WriteStateFile(path, file) != StateError::None) {
      Fail("Unable to write to " + path);
    } else {
      // Remembered only after the write succeeded, so that a failed save doesn't change which file
      // UndoSaveState acts on.
      lastSaved_ = path;
      lastSavedSlot_ = slot;
      Tell(QStringLiteral("State %1 saved").arg(slot));
    }
    RefreshSlots();
    if (Finished) Finished(path);
  });
}

void PlayControls::LoadState(int slot) {
  if (!MachineRuns() || slot < 1 || slot > StateSlotCount) return;
  const std::string path = SlotFileToLoad(settingsPath_, cartridge_, DesktopSession().machine().CartridgeCrc, slot);
  LoadStateFile(path, QStringLiteral("State %1 loaded").arg(slot));
}

// The file is read and checked against the cartridge's CRC before anything is posted, so a damaged
// or foreign file is reported with the running machine untouched. Only then does ApplyState swap
// the machine, and the replaced one is kept for UndoLoadState.
void PlayControls::LoadStateFile(const std::string& path, const QString& done) {
  auto state = std::make_shared<DecodedState>();
  // CartridgeCrc is written on this thread only: it needs no lock here.
  const uint32_t cartridgeCrc = DesktopSession().machine().CartridgeCrc;
  if (StateError error = ReadState(path, cartridgeCrc, *state); error != StateError::None) {
    Fail(StateErrorText(error));
    if (Finished) Finished(path);
    return;
  }
  ApplyState(state, cartridgeCrc, [this, cartridgeCrc, done](std::shared_ptr<DecodedState> before) {
    beforeLoad_ = std::move(before);
    beforeLoadCrc_ = cartridgeCrc;
    Tell(done);
  }, path);
}

// Swaps state into the machine at a frame boundary and gives the replaced machine to applied, on
// the window's thread. If the cartridge has changed by then, nothing is touched and applied isn't
// called, but Finished still is, so that a waiting caller isn't left hanging.
void PlayControls::ApplyState(std::shared_ptr<DecodedState> state, uint32_t cartridgeCrc,
                              std::function<void(std::shared_ptr<DecodedState> before)> applied,
                              const std::string& path) {
  auto before = std::make_shared<DecodedState>();
  auto done = std::make_shared<bool>(false);
  AtFrameBoundary(mailbox_, [state, cartridgeCrc, before, done] {
    PlaySession& session = DesktopSession();
    {
      // Another cartridge may have been loaded since the file was read.
      std::lock_guard<std::mutex> lock(session.SliceLock);
      if (session.machine().CartridgeCrc == cartridgeCrc) {
        CaptureMachineState(session.machine(), *before->Machine);
        ApplyMachineState(*state->Machine, session.machine());
        *done = true;
      }
    }
    if (!*done) return;
    // The picture shown until now goes with the machine it belongs to.
    before->HasPicture = ReadLcdPicture(session.screen(), before->Picture, session.screen().ZoomDivisor.load());
    ShowStatePicture(session.screen(), *state);
    // A recording goes on from here as a new branch; a playing movie ends.
    DesktopMovies().MachineChanged();
  }, [this, before, done, applied = std::move(applied), path] {
    if (*done) applied(before);
    if (Finished) Finished(path);
  });
}

void PlayControls::UndoLoadState() {
  if (!MachineRuns() || beforeLoad_ == nullptr || beforeLoadCrc_ != DesktopSession().machine().CartridgeCrc) {
    Tell(QStringLiteral("Nothing to undo"));
    return;
  }
  // Taken now, so that a second press before this one is carried out finds nothing.
  std::shared_ptr<DecodedState> back = std::move(beforeLoad_);
  const uint32_t cartridgeCrc = beforeLoadCrc_;
  // The machine left by the undo becomes the new undo state, so once this has been carried out,
  // another undo returns to the loaded state. The two can be swapped back and forth.
  ApplyState(back, cartridgeCrc, [this, cartridgeCrc](std::shared_ptr<DecodedState> before) {
    beforeLoad_ = std::move(before);
    beforeLoadCrc_ = cartridgeCrc;
    Tell(QStringLiteral("Load State undone"));
  }, std::string());
}

void PlayControls::UndoSaveState() {
  if (lastSaved_.empty()) {
    Tell(QStringLiteral("Nothing to undo"));
    return;
  }
  if (StateError error = UndoSave(lastSaved_); error != StateError::None) {
    Fail(error == StateError::WriteFailed ? "Unable to write to " + lastSaved_ : StateErrorText(error));
  } else {
    Tell(QStringLiteral("Save State %1 undone").arg(lastSavedSlot_));
  }
  RefreshSlots();
  if (Finished) Finished(lastSaved_);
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
  // Stored at once because the file is written only after the next frame boundary. Until then
  // Exists can't see it, and a second press in the same second would otherwise get the same name.
  lastShot_ = paths.window;
  struct Shot {
    std::vector<uint8_t> window;
    int width = 0, height = 0;
    std::vector<uint8_t> lcd;
  };
  auto shot = std::make_shared<Shot>();
  AtFrameBoundary(mailbox_, [shot] {
    Screen& screen = DesktopSession().screen();
    // Read once, so that both pictures are made with the same zoom even if the setting changes in
    // between.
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
      // The title keeps its words; the screen says where the pictures went.
      Say(QStringLiteral("Screenshot saved in\n%1").arg(Shown(ScreenshotsDirectory(settingsPath_))));
    }
    if (Finished) Finished(paths.window);
  });
}

// ---- Recent cartridges ----

void PlayControls::RefreshRecent() {
  // clear also deletes the entries the menu owns, and their connections go with them, so the list
  // can be rebuilt as often as needed.
  Recent1->clear();
  int shown = 0;
  for (int i = 0; i < RecentCount; ++i) {
    if (RecentCartridges[i].empty()) continue;
    // The number is the place in RecentCartridges, not in the menu, so gaps leave numbers out and
    // OpenRecent gets the right index. The path is inserted last because a later arg call would
    // replace a "%1" inside it.
    QAction* entry = Recent1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(Shown(RecentCartridges[i])));
    entry->setObjectName(QStringLiteral("RecentCartridge%1").arg(i + 1));
    connect(entry, &QAction::triggered, this, [this, i] { OpenRecent(i); });
    ++shown;
  }
  Recent1->menuAction()->setEnabled(shown > 0);
}

void PlayControls::OpenRecent(int index) {
  if (index < 0 || index >= RecentCount || RecentCartridges[index].empty()) return;
  // A copy, not a reference: opening a cartridge can lead to RememberRecent changing the list, and
  // ForgetRecent must still get the path that was chosen.
  const std::string path = RecentCartridges[index];
  // The loader shows "Cant open file!" for a cartridge that has gone; it leaves the list.
  if (!open_(path)) {
    ForgetRecent(path);
    RefreshRecent();
  }
}
