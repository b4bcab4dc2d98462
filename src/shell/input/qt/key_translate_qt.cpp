// SPDX-License-Identifier: MIT
// From Qt key events to Windows virtual-key numbers: through xkbcommon on X11, through
// Qt's key codes elsewhere.
#include "shell/input/qt/key_translate_qt.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/qguiapplication_platform.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

namespace {

// Finds the Windows virtual-key code of the key behind a Qt key event, aiming at the same code
// whatever modifiers are held. VirtualKeyFromEvent tries the X server's keymap first: the key's
// symbol without Shift and the like, then its place on the keyboard. If that yields nothing it
// falls back to Qt's own key code. Throughout, 0 means no code was found, and that is what moves
// the search on to the next step. The keymap is a static that is loaded once and kept.
bool IsLetterOrDigit(xkb_keysym_t sym) {
  return (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) || (sym >= XKB_KEY_a && sym <= XKB_KEY_z) ||
         (sym >= XKB_KEY_A && sym <= XKB_KEY_Z);
}

// Letters of either case give the capital's ASCII code, which is also the virtual-key code, as it
// is for the digits. A symbol not listed gives 0, so that the caller can go by the key's place
// instead.
uint16_t VirtualKeyFromKeysym(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return uint16_t(sym - XKB_KEY_a + 'A');
  if ((sym >= XKB_KEY_A && sym <= XKB_KEY_Z) || (sym >= XKB_KEY_0 && sym <= XKB_KEY_9))
    return uint16_t(sym);
  // The keypad digits have codes of their own, from 0x60: XKB_KEY_KP_5 gives 0x65, while the 5 of
  // the main row gives 0x35.
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return uint16_t(0x60 + sym - XKB_KEY_KP_0);
  // The function keys are consecutive on both sides: F5 gives 0x70 + 4 = 0x74.
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return uint16_t(0x70 + sym - XKB_KEY_F1);
  switch (sym) {
    case XKB_KEY_BackSpace: return 0x08;
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return 0x09;
    // KP_Begin is the keypad's 5 with NumLock off.
    case XKB_KEY_KP_Begin: case XKB_KEY_Clear: return 0x0C;
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: return 0x0D;
    // The left and right keys share the general code here, as do Control and Alt below, so a
    // button mapped to Shift answers to both.
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return 0x10;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return 0x11;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_ISO_Level3_Shift: return 0x12;
    case XKB_KEY_Pause: return 0x13;
    case XKB_KEY_Caps_Lock: return 0x14;
    case XKB_KEY_Escape: return 0x1B;
    case XKB_KEY_space: return 0x20;
    case XKB_KEY_Prior: case XKB_KEY_KP_Prior: return 0x21;
    case XKB_KEY_Next: case XKB_KEY_KP_Next: return 0x22;
    case XKB_KEY_End: case XKB_KEY_KP_End: return 0x23;
    case XKB_KEY_Home: case XKB_KEY_KP_Home: return 0x24;
    case XKB_KEY_Left: case XKB_KEY_KP_Left: return 0x25;
    case XKB_KEY_Up: case XKB_KEY_KP_Up: return 0x26;
    case XKB_KEY_Right: case XKB_KEY_KP_Right: return 0x27;
    case XKB_KEY_Down: case XKB_KEY_KP_Down: return 0x28;
    case XKB_KEY_Print: return 0x2C;
    case XKB_KEY_Insert: case XKB_KEY_KP_Insert: return 0x2D;
    case XKB_KEY_Delete: case XKB_KEY_KP_Delete: return 0x2E;
    case XKB_KEY_Super_L: return 0x5B;
    case XKB_KEY_Super_R: return 0x5C;
    case XKB_KEY_Menu: return 0x5D;
    case XKB_KEY_KP_Multiply: return 0x6A;
    case XKB_KEY_KP_Add: return 0x6B;
    case XKB_KEY_KP_Separator: return 0x6C;
    case XKB_KEY_KP_Subtract: return 0x6D;
    case XKB_KEY_KP_Decimal: return 0x6E;
    case XKB_KEY_KP_Divide: return 0x6F;
    case XKB_KEY_Num_Lock: return 0x90;
    case XKB_KEY_Scroll_Lock: return 0x91;
    case XKB_KEY_semicolon: return 0xBA;
    case XKB_KEY_equal: return 0xBB;
    case XKB_KEY_comma: return 0xBC;
    case XKB_KEY_minus: return 0xBD;
    case XKB_KEY_period: return 0xBE;
    case XKB_KEY_slash: return 0xBF;
    case XKB_KEY_grave: return 0xC0;
    case XKB_KEY_bracketleft: return 0xDB;
    case XKB_KEY_backslash: return 0xDC;
    case XKB_KEY_bracketright: return 0xDD;
    case XKB_KEY_apostrophe: return 0xDE;
    case XKB_KEY_less: return 0xE2;  // the extra key beside left Shift on 105-key keyboards
    default: return 0;
  }
}

// The punctuation keys by their place on the keyboard (the keymap's key names), with the
// codes that a US layout gives them: for symbols that no US key carries.
uint16_t VirtualKeyFromKeyName(const char* name) {
  // On a German layout the key right of L carries odiaeresis, which VirtualKeyFromKeysym does not
  // know; its name AC10 gives 0xBA, the code of the US semicolon in that place.
  static const struct {
    const char* name;
    uint16_t code;
  } places[] = {
      {"AC10", 0xBA}, {"AE12", 0xBB}, {"AB08", 0xBC}, {"AE11", 0xBD},
      {"AB09", 0xBE}, {"AB10", 0xBF}, {"TLDE", 0xC0}, {"AD11", 0xDB},
      {"BKSL", 0xDC}, {"AD12", 0xDD}, {"AC11", 0xDE}, {"LSGT", 0xE2},
  };
  // xkbcommon gives null for a keycode that has no name in the keymap.
  if (!name) return 0;
  for (const auto& place : places)
    if (std::strcmp(place.name, name) == 0) return place.code;
  return 0;
}

// The X server's keymap, loaded once on the user-interface thread at the first key event;
// null where Qt runs without an X connection.
xkb_keymap* X11Keymap() {
  static bool loaded = false;
  static xkb_keymap* keymap = nullptr;
  // Before the application object exists nothing is marked as loaded, so a later call can still
  // load the keymap.
  if (loaded || !qGuiApp) return keymap;
  // Set before the attempt, so a failure is remembered as null and not tried again at each key.
  loaded = true;
  // Null when Qt runs on another platform, such as Wayland; the function then ends with a null
  // keymap.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // The XKB extension has to be set up on this connection before the device and keymap calls below
  // can be used.
  if (!connection ||
      !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                   XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                   nullptr, nullptr))
    return keymap;
  int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // The device id is -1 on failure. Here too the keymap stays null, and keys go through Qt's
  // codes.
  if (device >= 0 && context)
    keymap = xkb_x11_keymap_new_from_device(context, connection, device,
                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);  // the keymap holds its own reference
  return keymap;
}

}  // namespace

// Works out the layout and level with a temporary state that holds chosen modifiers only, then
// reads the symbol from the keymap itself. The keymap must not be null, which VirtualKeyFromEvent
// checks.
uint16_t VirtualKeyFromXkb(xkb_keymap* keymap, uint32_t keycode, uint32_t nativeModifiers) {
  xkb_state* state = xkb_state_new(keymap);
  if (!state) return 0;
  // Only NumLock and the layout group are kept: Shift, Ctrl, Alt and AltGr do not change
  // which key it is.
  xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
  xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : nativeModifiers & (1u << numLock);
  // An X event's state carries the layout group in bits 13 and 14. With NumLock at index 4, 0x2010
  // gives group 1 and the locked mask 0x10; a Shift bit, 0x01, would be dropped.
  xkb_state_update_mask(state, 0, 0, locked, 0, 0, (nativeModifiers >> 13) & 3);
  xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
  xkb_level_index_t level = xkb_state_key_get_level(state, keycode, layout);
  xkb_state_unref(state);
  // The key has no layout in this keymap, so there is no symbol to look up.
  if (layout == XKB_LAYOUT_INVALID) return 0;

  // A level may hold several symbols or none: the first one counts, and none gives NoSymbol, which
  // leads on to the key's name.
  auto symbol = [&](xkb_level_index_t at) -> xkb_keysym_t {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, at, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
  };
  xkb_keysym_t sym = symbol(level);
  // On a French layout the top row gives ampersand plain and 1 with Shift; taking the shifted
  // digit makes it the 1 key. A keypad key is not affected: with NumLock off its second level is
  // KP_7 or the like, which IsLetterOrDigit does not accept, so it stays Home.
  if (level == 0 && !IsLetterOrDigit(sym) && IsLetterOrDigit(symbol(1))) sym = symbol(1);
  if (uint16_t code = VirtualKeyFromKeysym(sym)) return code;
  return VirtualKeyFromKeyName(xkb_keymap_key_get_name(keymap, keycode));
}

// The way without a keymap. Qt's code names the character typed rather than the key, so shifted
// symbols have to be led back to their keys, here by the US layout.
uint16_t VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
  // This must come before the general cases: a keypad 5 would otherwise give 0x35 instead of 0x65,
  // its plus 0xBB instead of 0x6B, and its asterisk the 8 key.
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(0x60 + key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Comma: return 0x6C;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;  // the keypad's cursor and editing keys are those keys
    }
  }
  // Qt's codes for these are the ASCII capitals and digits, which are the virtual-key codes as
  // well.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return uint16_t(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(0x70 + key - Qt::Key_F1);
  switch (key) {
    // Shift+1 arrives as Key_Exclam on a US layout. Giving it the code of 1 lets a press with
    // Shift and a release without it name the same key.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: case Qt::Key_AltGr: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 0x5B;
    case Qt::Key_Super_R: return 0x5C;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // From here on, both characters of a US punctuation key give that key's one code, for the same
    // reason as the shifted digits above.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period: case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash: case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash: case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 0xDE;
    // No button answers to 0 unless KeyMap itself holds a 0.
    default: return 0;
  }
}

uint16_t VirtualKeyFromEvent(const QKeyEvent& event) {
  // A scan code of 0 means that the event carries no native key, as with one made by a program. A
  // missing keymap or a code of 0 from it also drops through to Qt's key code below.
  if (event.nativeScanCode() != 0)
    if (xkb_keymap* keymap = X11Keymap())
      if (uint16_t code = VirtualKeyFromXkb(keymap, event.nativeScanCode(), event.nativeModifiers()))
        return code;
  return VirtualKeyFromQtKey(event.key(), event.modifiers());
}
