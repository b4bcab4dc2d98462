// SPDX-License-Identifier: MIT
// Qt key events to virtual-key numbers: Qt's key codes and the X keyboard's symbols on
// keymaps of several layouts.
#include "shell/input/qt/key_translate_qt.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QApplication>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "shell/qt_application.h"

#include <algorithm>
#include <array>


namespace {

// X event state bits.
constexpr uint32_t XShift = 0x01, XControl = 0x04, XAlt = 0x08, XNumLock = 0x10,
                   XAltGr = 0x80, XGroup2 = 1u << 13;

// A synthesised key event as Qt on X11 delivers it: the Qt key code and modifiers, the X
// keycode and the X state.
struct KeyCase {
  int key;
  Qt::KeyboardModifiers modifiers;
  uint32_t keycode;
  uint32_t state;
  uint16_t expected;
};

QKeyEvent MakeEvent(QEvent::Type type, const KeyCase& c, bool autoRepeat = false) {
  return QKeyEvent(type, c.key, c.modifiers, c.keycode, 0, c.state, QString(), autoRepeat);
}

constexpr Qt::KeyboardModifiers None = Qt::NoModifier, Shift = Qt::ShiftModifier,
                                Keypad = Qt::KeypadModifier;

// Every row gives the same code from Qt's key code (offscreen) and from the X keyboard's
// US keymap (under an X server), with and without modifiers.
const KeyCase UsKeyboard[] = {
    {Qt::Key_Z, None, 52, 0, 0x5A},
    {Qt::Key_Z, Shift, 52, XShift, 0x5A},
    {Qt::Key_Z, Qt::ControlModifier, 52, XControl, 0x5A},
    {Qt::Key_Z, Qt::AltModifier, 52, XAlt, 0x5A},
    {Qt::Key_A, None, 38, 0, 0x41},
    {Qt::Key_1, None, 10, 0, 0x31},
    {Qt::Key_Exclam, Shift, 10, XShift, 0x31},
    {Qt::Key_ParenRight, Shift, 19, XShift, 0x30},
    {Qt::Key_Left, None, 113, 0, 0x25},
    {Qt::Key_Up, None, 111, 0, 0x26},
    {Qt::Key_Right, Shift, 114, XShift, 0x27},
    {Qt::Key_Down, None, 116, 0, 0x28},
    {Qt::Key_Escape, None, 9, 0, 0x1B},
    {Qt::Key_Space, Shift, 65, XShift, 0x20},
    {Qt::Key_Return, None, 36, 0, 0x0D},
    {Qt::Key_Tab, None, 23, 0, 0x09},
    {Qt::Key_Backtab, Shift, 23, XShift, 0x09},
    {Qt::Key_Backspace, None, 22, 0, 0x08},
    {Qt::Key_Shift, None, 50, 0, 0x10},
    {Qt::Key_Control, None, 37, 0, 0x11},
    {Qt::Key_Alt, None, 64, 0, 0x12},
    {Qt::Key_F1, None, 67, 0, 0x70},
    {Qt::Key_F12, Shift, 96, XShift, 0x7B},
    {Qt::Key_Insert, None, 118, 0, 0x2D},
    {Qt::Key_Delete, None, 119, 0, 0x2E},
    {Qt::Key_Home, None, 110, 0, 0x24},
    {Qt::Key_End, None, 115, 0, 0x23},
    {Qt::Key_PageUp, None, 112, 0, 0x21},
    {Qt::Key_PageDown, None, 117, 0, 0x22},
    {Qt::Key_7, Keypad, 79, XNumLock, 0x67},
    {Qt::Key_Home, Keypad, 79, 0, 0x24},  // keypad 7 without NumLock
    {Qt::Key_0, Keypad, 90, XNumLock, 0x60},
    {Qt::Key_Period, Keypad, 91, XNumLock, 0x6E},
    {Qt::Key_Asterisk, Keypad, 63, 0, 0x6A},
    {Qt::Key_Plus, Keypad, 86, 0, 0x6B},
    {Qt::Key_Minus, Keypad, 82, 0, 0x6D},
    {Qt::Key_Slash, Keypad, 106, 0, 0x6F},
    {Qt::Key_Enter, Keypad, 104, 0, 0x0D},
    {Qt::Key_Semicolon, None, 47, 0, 0xBA},
    {Qt::Key_Colon, Shift, 47, XShift, 0xBA},
    {Qt::Key_Equal, None, 21, 0, 0xBB},
    {Qt::Key_Plus, Shift, 21, XShift, 0xBB},
    {Qt::Key_Comma, None, 59, 0, 0xBC},
    {Qt::Key_Less, Shift, 59, XShift, 0xBC},
    {Qt::Key_Minus, None, 20, 0, 0xBD},
    {Qt::Key_Underscore, Shift, 20, XShift, 0xBD},
    {Qt::Key_Period, None, 60, 0, 0xBE},
    {Qt::Key_Greater, Shift, 60, XShift, 0xBE},
    {Qt::Key_Slash, None, 61, 0, 0xBF},
    {Qt::Key_Question, Shift, 61, XShift, 0xBF},
    {Qt::Key_QuoteLeft, None, 49, 0, 0xC0},
    {Qt::Key_AsciiTilde, Shift, 49, XShift, 0xC0},
    {Qt::Key_BracketLeft, None, 34, 0, 0xDB},
    {Qt::Key_BraceLeft, Shift, 34, XShift, 0xDB},
    {Qt::Key_Backslash, None, 51, 0, 0xDC},
    {Qt::Key_Bar, Shift, 51, XShift, 0xDC},
    {Qt::Key_BracketRight, None, 35, 0, 0xDD},
    {Qt::Key_BraceRight, Shift, 35, XShift, 0xDD},
    {Qt::Key_Apostrophe, None, 48, 0, 0xDE},
    {Qt::Key_QuoteDbl, Shift, 48, XShift, 0xDE},
};

TEST(KeyTranslateTest, QtKeyCodesGiveTheKeysCode) {
  for (const KeyCase& c : UsKeyboard) {
    SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << c.key << " keycode " << std::dec
                                    << c.keycode);
    EXPECT_EQ(VirtualKeyFromQtKey(c.key, c.modifiers), c.expected);
  }
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_unknown, None), 0);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Eacute, None), 0);
}

// Whatever the platform: offscreen the events go through Qt's key codes, under an X server
// through its keymap (a US one on a bare Xvfb).
TEST(KeyTranslateTest, SynthesisedEventsGiveTheKeysCode) {
  EnsureApplication();
  for (const KeyCase& c : UsKeyboard) {
    SCOPED_TRACE(testing::Message() << "keycode " << c.keycode << " state " << c.state);
    EXPECT_EQ(VirtualKeyFromEvent(MakeEvent(QEvent::KeyPress, c)), c.expected);
    EXPECT_EQ(VirtualKeyFromEvent(MakeEvent(QEvent::KeyRelease, c)), c.expected);
  }
}

// The X keyboard's lookup on keymaps compiled from the system's layout files.
class XkbKeymapTest : public ::testing::Test {
 protected:
  static xkb_keymap* Keymap(const char* layouts) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names = {"evdev", "pc105", layouts, nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    return keymap;
  }
  void Check(const char* layouts, std::initializer_list<KeyCase> cases) {
    xkb_keymap* keymap = Keymap(layouts);
    ASSERT_NE(keymap, nullptr) << layouts;
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(testing::Message() << layouts << " keycode " << c.keycode << " state 0x"
                                      << std::hex << c.state);
      EXPECT_EQ(VirtualKeyFromXkb(keymap, c.keycode, c.state), c.expected);
    }
    xkb_keymap_unref(keymap);
  }
};

TEST_F(XkbKeymapTest, UsKeymapMatchesQtKeyCodes) {
  xkb_keymap* keymap = Keymap("us");
  ASSERT_NE(keymap, nullptr);
  for (const KeyCase& c : UsKeyboard) {
    SCOPED_TRACE(testing::Message() << "keycode " << c.keycode << " state " << c.state);
    EXPECT_EQ(VirtualKeyFromXkb(keymap, c.keycode, c.state), c.expected);
  }
  EXPECT_EQ(VirtualKeyFromXkb(keymap, 8, 0), 0);  // a keycode with no key
  xkb_keymap_unref(keymap);
}

// As on Windows, the letters follow the layout and the digit row stays the digits.
TEST_F(XkbKeymapTest, FrenchKeymapGivesTheMarkedLettersAndTheDigitRow) {
  Check("fr", {
                  {0, None, 24, 0, 0x41},       // marked A, where US has Q
                  {0, None, 24, XShift, 0x41},
                  {0, None, 38, 0, 0x51},       // marked Q
                  {0, None, 52, 0, 0x57},       // marked W
                  {0, None, 47, 0, 0x4D},       // marked M
                  {0, None, 10, 0, 0x31},       // marked & and 1
                  {0, None, 10, XShift, 0x31},
                  {0, None, 11, XAltGr, 0x32},  // marked é, 2 and ~
                  {0, None, 19, 0, 0x30},       // marked à and 0
                  {0, None, 58, 0, 0xBC},       // marked , and ?
                  {0, None, 21, 0, 0xBB},       // marked = and +
                  {0, None, 20, 0, 0xBD},       // marked ) and °: by its place
                  {0, None, 94, 0, 0xE2},       // marked < and >
              });
}

TEST_F(XkbKeymapTest, TheEventsLayoutGroupCounts) {
  Check("us,fr", {
                     {0, None, 24, 0, 0x51},
                     {0, None, 24, XGroup2, 0x41},
                     {0, None, 10, XGroup2 | XShift, 0x31},
                     {0, None, 61, 0, 0xBF},
                 });
  Check("de", {
                  {0, None, 29, 0, 0x5A},  // marked Z, where US has Y
                  {0, None, 52, XShift, 0x59},
                  {0, None, 20, 0, 0xBD},  // marked ß: by its place
              });
}

// Under an X server (QT_QPA_PLATFORM=xcb): events go by the server's own keymap, whatever
// Qt's key code says, and the layouts the server is set to give their letters.
TEST(KeyTranslateX11Test, EventsFollowTheServersKeymap) {
  EnsureApplication();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server";
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(
      context, connection, xkb_x11_get_core_keyboard_device_id(connection),
      XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  ASSERT_NE(keymap, nullptr);

  int known = 0;
  for (uint32_t keycode = 9; keycode < 136; ++keycode)
    for (uint32_t state : {0u, XShift, XShift | XControl}) {
      uint16_t code = VirtualKeyFromXkb(keymap, keycode, state);
      known += code != 0;
      EXPECT_EQ(VirtualKeyFromEvent(MakeEvent(QEvent::KeyPress, {Qt::Key_unknown, None, keycode,
                                                                 state, 0})),
                code)
          << keycode;
    }
  EXPECT_GT(known, 3 * 90);

  std::string layout = xkb_keymap_layout_get_name(keymap, 0);
  SCOPED_TRACE(layout);
  auto code = [](uint32_t keycode, uint32_t state) {
    return VirtualKeyFromEvent(
        MakeEvent(QEvent::KeyPress, {Qt::Key_unknown, None, keycode, state, 0}));
  };
  EXPECT_EQ(code(10, XShift), 0x31);
  if (layout.rfind("French", 0) == 0) {
    EXPECT_EQ(code(24, 0), 0x41);
    EXPECT_EQ(code(38, XShift), 0x51);
  } else if (layout.rfind("English (US)", 0) == 0) {
    EXPECT_EQ(code(38, 0), 0x41);
    EXPECT_EQ(code(24, XShift), 0x51);
  }
  xkb_keymap_unref(keymap);
}

}  // namespace
