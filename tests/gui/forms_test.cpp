// SPDX-License-Identifier: MIT
// The About and key reconfiguration windows offscreen: their components, the hotspots,
// the assignment of keys, the OK button's blink, the placement and the main window's
// disabling.
#include "shell/window/qt/Unit2.h"
#include "shell/window/qt/Unit3.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display/frame_buffer.h"
#include "session/play_session.h"
#include "shell/session/desktop_session.h"
#include "shell/window/qt/Unit1.h"
#include "shell/window/qt/forms_qt.h"
#include "shell/input/key_map.h"

namespace {

// Builds one mouse event and delivers it with sendEvent, so the target's handlers have finished by
// the time this returns and a test can check the result on the next line. The button argument is
// the one that caused the event, and held is the state after it: a press includes its own button,
// a release leaves it out, and a plain move passes NoButton for both.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Press and release at one point, with no move before them. That suits the OK pictures; the
// picture with the hotspots needs PointAndPress, because its selection follows the pointer's
// moves.
void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(target, QEvent::MouseButtonPress, at, button, button);
  SendMouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// The pointer over the picture, then a press there with the button.
void PointAndPress(TForm3& form, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  // The move has to come first: it sets SelectedKey, and a press without it would work with
  // whatever the previous move had left selected.
  SendMouse(form.Image1, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  SendMouse(form.Image1, QEvent::MouseButtonPress, at, button, button);
  SendMouse(form.Image1, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// What the window looked like at each pause.
struct PauseSeen {
  int milliseconds;
  bool windowVisible;
  // Taken with isVisible(), so it is also false while the window itself is hidden.
  bool okVisible;
  // Taken with isVisibleTo(), so it can be true in tests that never show the window. For the About
  // window it is a fixed false, with an empty prompt.
  bool promptVisible;
  QString prompt;
};

// Gives each test a shown main window and freshly built About and key windows, both still hidden.
// The key map and the zoom divisor are process-wide, so they are put back before and after each
// test. Both windows get a Pause that records instead of waiting, which makes the blink and the
// one-second message instant and lets a test inspect the window as it was in the middle of a
// handler.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(DefaultKeyMap, DefaultKeyMap + KeyCount, KeyMap);
    // Divisor 2 goes with the 250 by 300 main window below; the placement test pairs divisor 1
    // with 500 by 600.
    DesktopSession().screen().ZoomDivisor = 2;
    main = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main->setFixedSize(250, 300);
    main->move(300, 300);
    main->show();
    about = std::make_unique<TForm2>(main.get());
    keys = std::make_unique<TForm3>(main.get());
    // Runs inside the form's own handler, at the moment it would have waited, so each entry is a
    // snapshot between two steps of that handler. The lambda holds this, which is valid because
    // TearDown destroys the forms before the fixture goes.
    about->Pause = [this](int ms) {
      pauses.push_back({ms, about->isVisible(), about->Image2->isVisible(), false, QString()});
    };
    keys->Pause = [this](int ms) {
      pauses.push_back({ms, keys->isVisible(), keys->Image2->isVisible(),
                        keys->Label1->isVisibleTo(keys.get()), keys->Label1->text()});
    };
  }
  void TearDown() override {
    // The forms were built with a pointer to the main window, so they go before it.
    keys.reset();
    about.reset();
    main.reset();
    std::copy(DefaultKeyMap, DefaultKeyMap + KeyCount, KeyMap);
    DesktopSession().screen().ZoomDivisor = 2;
  }
  bool KeyMapIsDefault() const {
    return std::equal(KeyMap, KeyMap + KeyCount, DefaultKeyMap);
  }

  std::unique_ptr<QWidget> main;
  std::unique_ptr<TForm2> about;
  std::unique_ptr<TForm3> keys;
  // Shared by both windows, in the order the pauses happened. A test that checks several phases
  // has to clear it in between.
  std::vector<PauseSeen> pauses;
};

// Walks a table of components, looking each one up by its object name. A pixel size of 0 marks a
// picture, for which the size of the pixmap is checked and the text checks are skipped.
TEST_F(FormsTest, ComponentsSitAtTheirPlacesWithTheirTexts) {
  struct Expected {
    QWidget* form;
    const char* name;
    QRect geometry;
    const char* text;  // nullptr for a picture
    int pixelSize;
  };
  const Expected expected[] = {
      {about.get(), "Image1", {0, 0, 420, 400}, nullptr, 0},
      {about.get(), "Image2", {293, 340, 114, 47}, nullptr, 0},
      // The version the build names (project(Zantivar VERSION ...)), as every program shows it.
      {about.get(), "Label1", {8, 208, 401, 19}, "Zantivar Emulator V" ZANTIVAR_PROJECT_VERSION, 16},
      {about.get(), "Label3", {8, 232, 401, 19}, "Programmed by the Zantivar developers", 12},
      {about.get(), "Label2", {8, 288, 401, 19}, nullptr, 12},
      {keys.get(), "Image1", {0, 0, 420, 400}, nullptr, 0},
      {keys.get(), "Image2", {288, 336, 120, 48}, nullptr, 0},
      {keys.get(), "Label1", {288, 256, 121, 57}, "Press a key to assign to \"Left\"", 16},
      {keys.get(), "Label2", {24, 360, 153, 25}, "No key selected", 16},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.form->objectName().toStdString() + "." + e.name);
    auto* label = e.form->findChild<QLabel*>(e.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), e.geometry);
    if (e.pixelSize == 0) {
      // The bundled picture fills the component.
      EXPECT_EQ(label->pixmap().size(), e.geometry.size());
      continue;
    }
    // A label may have no expected text too, as the About window's Label2 does: it then only has
    // to be non-empty, while its font and colours are still checked.
    if (e.text != nullptr) {
      EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
    }
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_EQ(label->font().pixelSize(), e.pixelSize);
    EXPECT_EQ(label->font().family(), QStringLiteral("Leckerli One"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x55, 0x55, 0x55));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
  }
  EXPECT_TRUE(about->Label3->text().contains("the Zantivar developers"));
  // isVisibleTo asks whether the label would show if the form did. isVisible would be false here
  // in any case, since the form has not been shown.
  EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));

  for (QWidget* form : {static_cast<QWidget*>(about.get()), static_cast<QWidget*>(keys.get())}) {
    // Although built with the main window as argument, the forms have no parent widget. Qt
    // therefore doesn't delete them along with the main window, and the fixture's unique_ptrs are
    // their owners.
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->size(), QSize(420, 400));
    // 224/255 is about 0.878. The tolerance of 0.01 leaves room for rounding of the opacity to
    // steps of 1/255, about 0.004 each.
    EXPECT_NEAR(form->windowOpacity(), 224.0 / 255.0, 0.01);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_FALSE(form->isVisible());
  }
  EXPECT_EQ(about->windowTitle(), "About Form");
  EXPECT_EQ(keys->windowTitle(), "Keys Reconfiguration Form");
}

// The display font comes from the system's file where there is one, from the copy in the
// resources otherwise, and is skipped (Qt's default font) when neither can be read.
TEST(FormsFontTest, TheFirstReadableFileGivesTheFamily) {
  const QString system = QStringLiteral("/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf");
  const QString embedded = QStringLiteral(":/forms/fonts/LeckerliOne-Regular.ttf");
  const QString missing = QStringLiteral("/nonexistent/zantivar/LeckerliOne-Regular.ttf");
  // Stops the test here if the list is empty, because first() on an empty list is not allowed.
  ASSERT_FALSE(FormsFontFiles().isEmpty());
  EXPECT_EQ(FormsFontFiles().first(), system);
  // The test build embeds the copy (ZANTIVAR_EMBED_FONT is on by default), after the
  // system's file.
  EXPECT_EQ(FormsFontFiles().indexOf(embedded), 1);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Has the same file name as the real font, so it can be rejected only by its content.
  const QString notAFont = folder.filePath(QStringLiteral("LeckerliOne-Regular.ttf"));
  {
    // The inner block closes the file, which writes its buffer out before LoadFirstFont reads it.
    QFile file(notAFont);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
  }
  struct Case {
    const char* what;
    QStringList files;
    QString family, file;
  };
  const Case cases[] = {
      {"the system's file missing: the embedded copy", {missing, embedded},
       QStringLiteral("Leckerli One"), embedded},
      {"a file that is not a font: the next", {notAFont, embedded},
       QStringLiteral("Leckerli One"), embedded},
      {"neither: no family", {missing, notAFont}, QString(), QString()},
      {"nothing to try", {}, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedFont font = LoadFirstFont(c.files);
    // The cases without a font expect an empty family and an empty file. QString treats null and
    // empty as equal here, so either passes.
    EXPECT_EQ(font.family, c.family);
    EXPECT_EQ(font.file, c.file);
  }

  // Skips just the checks below, which need the installed font. The table above has already run,
  // and a failure there still counts.
  if (!QFile::exists(system)) GTEST_SKIP() << "fonts-leckerli-one is not installed";
  const LoadedFont font = LoadFirstFont({system, embedded});
  EXPECT_EQ(font.family, QStringLiteral("Leckerli One"));
  EXPECT_EQ(font.file, system);
  // The windows use the system's file when it is there.
  EXPECT_EQ(FormsFontFamily(), QStringLiteral("Leckerli One"));
  EXPECT_EQ(FormsFontFile(), system);
}

TEST_F(FormsTest, HotspotsHaveStrictBoundsAndTheirTexts) {
  // left < X < right, top < Y < bottom, in index order.
  const QRect spots[KeyCount] = {
      QRect(QPoint(64, 280), QPoint(84, 302)),   QRect(QPoint(106, 280), QPoint(126, 302)),
      QRect(QPoint(84, 260), QPoint(104, 280)),  QRect(QPoint(84, 302), QPoint(104, 322)),
      QRect(QPoint(217, 259), QPoint(244, 286)), QRect(QPoint(176, 290), QPoint(204, 317)),
      QRect(QPoint(236, 95), QPoint(260, 170)),  QRect(QPoint(146, 278), QPoint(160, 290)),
      QRect(QPoint(92, 144), QPoint(209, 225)),
  };
  const char* hover[KeyCount] = {"Key \"Left\"", "Key \"Right\"", "Key \"Up\"",
                                 "Key \"Down\"", "Key \"A\"",     "Key \"B\"",
                                 "Key \"C\"",    "Key \"Power\"", "Key \"Shake\""};
  struct Case {
    QPoint at;
    int selected;
  };
  // Hand-picked edges. X = 84 is the right bound of Left (64 to 84) and the left bound of Down (84
  // to 104), so with strict bounds (84, 290) belongs to neither. (208, 200) is the last column
  // inside Shake, and 209 is already out.
  std::vector<Case> cases = {{{64, 290}, -1}, {{84, 290}, -1}, {{65, 281}, 0},
                             {{208, 200}, 8}, {{209, 200}, -1}, {{5, 5}, -1},
                             {{350, 300}, -1}};
  // Adds seven points per hotspot: two opposite inner corners, the centre and the middle of each
  // side. For the first one the corners are (65, 281) and (83, 301), the centre is (74, 291), and
  // the left side's middle, (64, 291), has to select nothing. This relies on no side's middle
  // lying inside another hotspot.
  for (int i = 0; i < KeyCount; ++i) {
    const QRect& r = spots[i];
    const int midX = (r.left() + r.right()) / 2, midY = (r.top() + r.bottom()) / 2;
    cases.push_back({{r.left() + 1, r.top() + 1}, i});
    cases.push_back({{r.right() - 1, r.bottom() - 1}, i});
    cases.push_back({{midX, midY}, i});
    for (QPoint border : {QPoint(r.left(), midY), QPoint(r.right(), midY), QPoint(midX, r.top()),
                          QPoint(midX, r.bottom())})
      cases.push_back({border, -1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    // All cases run on one form, so a hit followed by a miss also shows that the old selection,
    // text and cursor are cleared.
    SendMouse(keys->Image1, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(keys->SelectedKey, c.selected);
    if (c.selected >= 0) {
      EXPECT_EQ(keys->Label2->text(), QString::fromUtf8(hover[c.selected]));
      // Qt sets this attribute in setCursor and clears it in unsetCursor. It tells a cursor of the
      // picture's own from one inherited from its parent.
      EXPECT_TRUE(keys->Image1->testAttribute(Qt::WA_SetCursor));
      EXPECT_EQ(keys->Image1->cursor().shape(), Qt::PointingHandCursor);
    } else {
      EXPECT_EQ(keys->Label2->text(), "No key selected");
      EXPECT_FALSE(keys->Image1->testAttribute(Qt::WA_SetCursor));
    }
  }
}

TEST_F(FormsTest, AnyButtonOnAHotspotStartsAnAssignmentAndAClickOutsideCancels) {
  // The form is reused for each button, so every round has to end with the assignment cancelled.
  // The points are (230, 272) inside A, (150, 200) inside Shake, and (350, 150) outside every
  // hotspot.
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(int(button));
    PointAndPress(*keys, {230, 272}, button);  // A
    EXPECT_EQ(keys->AwaitingKey, 1);
    EXPECT_TRUE(keys->Label1->isVisibleTo(keys.get()));
    EXPECT_EQ(keys->Label1->text(), "Press a key to assign to \"A\"");
    // Another control takes over the prompt.
    PointAndPress(*keys, {150, 200}, button);  // the screen
    // Still 1 after the second press: AwaitingKey is a flag, not a count of presses.
    EXPECT_EQ(keys->AwaitingKey, 1);
    EXPECT_EQ(keys->Label1->text(), "Press a key to assign to \"Shake\"");
    PointAndPress(*keys, {350, 150}, button);  // beside the handheld
    EXPECT_EQ(keys->AwaitingKey, 0);
    EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));
  }
  // A quick second press arrives as a double click, and is a press all the same.
  SendMouse(keys->Image1, QEvent::MouseMove, {74, 291}, Qt::NoButton, Qt::NoButton);
  // Qt sends the second press of a double click as MouseButtonDblClick in place of
  // MouseButtonPress, so a handler for presses alone would miss it.
  SendMouse(keys->Image1, QEvent::MouseButtonDblClick, {74, 291}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(keys->AwaitingKey, 1);
  EXPECT_EQ(keys->Label1->text(), "Press a key to assign to \"Left\"");
  EXPECT_TRUE(KeyMapIsDefault());
  EXPECT_TRUE(pauses.empty());
}

TEST_F(FormsTest, AKeyWithoutAPromptChangesNothing) {
  // Calls the key handler directly with a virtual-key code, here 0x41 for the A key, so neither
  // focus nor a visible window is needed.
  keys->FormKeyDown(0x41);
  // Over a control but not clicked: still no prompt.
  SendMouse(keys->Image1, QEvent::MouseMove, {74, 291}, Qt::NoButton, Qt::NoButton);
  // Without a selection, the second key would merely repeat the first check. With one, it shows
  // that hovering alone does not let a key through: AwaitingKey has to be set by a press.
  ASSERT_EQ(keys->SelectedKey, KeyLeft);
  keys->FormKeyDown(0x41);
  EXPECT_TRUE(KeyMapIsDefault());
  EXPECT_TRUE(pauses.empty());
  EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));
}

TEST_F(FormsTest, EscapeOnLeftLeavesPowerOnEscapeToo) {
  PointAndPress(*keys, {74, 291});
  keys->FormKeyDown(0x1B);
  // Escape is already Power's default key. Assigning it to Left takes it away from nobody, so one
  // code now stands at two places in KeyMap.
  EXPECT_EQ(KeyMap[KeyLeft], 0x1B);
  EXPECT_EQ(KeyMap[KeyPower], 0x1B);
  for (int i : {KeyRight, KeyUp, KeyDown, KeyA, KeyB, KeyC, KeyShake})
    EXPECT_EQ(KeyMap[i], DefaultKeyMap[i]) << i;
  // "Key changed!" stands for the one-second pause, then the prompt goes.
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, 1000);
  // Recorded during the pause inside FormKeyDown. After the call returns the prompt is hidden
  // again, so the recorder is the way to see this text on screen.
  EXPECT_TRUE(pauses[0].promptVisible);
  EXPECT_EQ(pauses[0].prompt, "Key changed!");
  EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));
  EXPECT_EQ(keys->AwaitingKey, 0);
  // One Escape press now drives both buttons, and its release frees both.
  HandleKeyDown(0x1B);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyLeft].load(), 1);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyPower].load(), 1);
  // Also leaves the shared session's key states at 0 for the tests that follow.
  HandleKeyUp(0x1B);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyLeft].load(), 0);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyPower].load(), 0);
  // The assignment is over: the next key goes nowhere.
  keys->FormKeyDown(0x41);
  EXPECT_EQ(KeyMap[KeyLeft], 0x1B);
  EXPECT_EQ(pauses.size(), 1u);
}

// The prompt names the control that was clicked, but the key goes to SelectedKey as it stands when
// the key arrives. Here the prompt is opened on Left, the pointer moves to (190, 303) inside B,
// and 0x41 lands on B.
TEST_F(FormsTest, TheKeyGoesToTheControlUnderThePointerAtThePress) {
  PointAndPress(*keys, {74, 291});  // Left
  SendMouse(keys->Image1, QEvent::MouseMove, {190, 303}, Qt::NoButton, Qt::NoButton);  // B
  keys->FormKeyDown(0x41);
  EXPECT_EQ(KeyMap[KeyB], 0x41);
  EXPECT_EQ(KeyMap[KeyLeft], DefaultKeyMap[KeyLeft]);

  // Moved off every control: nothing changes, and "Key changed!" still shows.
  PointAndPress(*keys, {74, 291});
  SendMouse(keys->Image1, QEvent::MouseMove, {350, 150}, Qt::NoButton, Qt::NoButton);
  keys->FormKeyDown(0x42);
  EXPECT_EQ(KeyMap[KeyLeft], DefaultKeyMap[KeyLeft]);
  EXPECT_EQ(KeyMap[KeyB], 0x41);
  ASSERT_EQ(pauses.size(), 2u);
  // The second entry comes from the key that was assigned to nothing: the message and its pause
  // depend on the open prompt, not on a change in KeyMap.
  EXPECT_EQ(pauses[1].prompt, "Key changed!");
}

TEST_F(FormsTest, KeyEventsReachTheAssignmentTabIncluded) {
  keys->show();
  PointAndPress(*keys, {94, 270});  // Up
  // Goes through Qt's event delivery, unlike the direct calls to FormKeyDown. Tab is the telling
  // key, because a QWidget normally uses it to move the focus before keyPressEvent sees it. The
  // form also has to translate Qt::Key_Tab to the virtual-key code 0x09.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QApplication::sendEvent(keys.get(), &press);
  EXPECT_EQ(KeyMap[KeyUp], 0x09);  // VK_TAB
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].prompt, "Key changed!");
  EXPECT_EQ(keys->AwaitingKey, 0);
}

TEST_F(FormsTest, OkBlinksThenHidesAndCancelsAPendingAssignment) {
  keys->show();
  PointAndPress(*keys, {74, 291});
  ASSERT_EQ(keys->AwaitingKey, 1);
  // The whole blink runs inside this call, on the release, so the window is already hidden on the
  // next line.
  Click(keys->Image2, {60, 24});
  EXPECT_FALSE(keys->isVisible());
  ASSERT_EQ(pauses.size(), 20u);
  for (size_t i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pauses[i].milliseconds, 10);
    // The window stays up through all 20 pauses, 200 ms in real use, and hides only after the last
    // one.
    EXPECT_TRUE(pauses[i].windowVisible);
    EXPECT_EQ(pauses[i].okVisible, i >= 10);  // out for ten pauses, back for ten
  }
  EXPECT_EQ(keys->AwaitingKey, 0);
  // Hiding drops the selection as well as the prompt, so a key that arrives later finds neither.
  EXPECT_EQ(keys->SelectedKey, -1);
  EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));
  EXPECT_EQ(keys->Label2->text(), "Key \"Left\"");  // keeps its last text
  keys->FormKeyDown(0x41);
  EXPECT_TRUE(KeyMapIsDefault());

  // The About window's OK button does the same; a press that leaves the button first
  // is no click.
  pauses.clear();
  about->show();
  SendMouse(about->Image2, QEvent::MouseButtonPress, {50, 20}, Qt::LeftButton, Qt::LeftButton);
  // X = 200 lies beyond the picture's width of 114, so the button is released outside it.
  SendMouse(about->Image2, QEvent::MouseButtonRelease, {200, 20}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(about->isVisible());
  Click(about->Image2, {50, 20}, Qt::RightButton);
  EXPECT_TRUE(about->isVisible());
  Click(about->Image2, {50, 20});
  EXPECT_FALSE(about->isVisible());
  // The list was cleared once, before the three attempts. Exactly 20 entries therefore also mean
  // that the abandoned press and the right click did not start a blink.
  ASSERT_EQ(pauses.size(), 20u);
  for (size_t i = 0; i < pauses.size(); ++i) EXPECT_EQ(pauses[i].okVisible, i >= 10) << i;
}

// The position is worked out at each show, from the main window's position and the zoom divisor.
// With the main window at (300, 300) and divisor 2 the key window lands at (272, 223); with (120,
// 80) and divisor 1 it lands at (160, 176).
TEST_F(FormsTest, KeyWindowIsPlacedBesideTheMainWindowAtBothSizes) {
  DesktopSession().screen().ZoomDivisor = 2;
  keys->show();
  EXPECT_EQ(keys->pos(), QPoint(300 - 28, 300 - 77));
  keys->hide();
  main->setFixedSize(500, 600);
  main->move(120, 80);
  // Has to be set before show(), since that is when the offset is chosen.
  DesktopSession().screen().ZoomDivisor = 1;
  keys->show();
  EXPECT_EQ(keys->pos(), QPoint(120 + 40, 80 + 96));
  keys->hide();
}

TEST_F(FormsTest, TheMainWindowIsDisabledWhileEitherWindowShows) {
  for (QWidget* form : {static_cast<QWidget*>(about.get()), static_cast<QWidget*>(keys.get())}) {
    SCOPED_TRACE(form->objectName().toStdString());
    // The string form of the signal is needed because form is a plain QWidget pointer, and that
    // type does not declare Hidden.
    QSignalSpy hidden(form, SIGNAL(Hidden()));
    form->show();
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(form->isEnabled());
    // With no parent widget, the tie to the main window is made between the native window handles.
    // It is checked after show(), when the handles exist.
    EXPECT_EQ(form->windowHandle()->transientParent(), main->windowHandle());
    form->hide();
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(hidden.count(), 1);
  }
}

TEST_F(FormsTest, AboutIsCentredOnFirstShowAndDraggedByTheLeftButton) {
  about->show();
  const QRect screen = about->screen()->availableGeometry();
  const QPoint off = about->geometry().center() - screen.center();
  // One pixel of slack for the integer rounding in the centres of the two rectangles.
  EXPECT_LE(std::abs(off.x()), 1);
  EXPECT_LE(std::abs(off.y()), 1);

  about->move(100, 100);
  // Takes global positions and converts them to local ones at each send. The window moves during
  // the drag, so a fixed local point would stand for a different place on the screen after each
  // step.
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(about->Image1->mapFromGlobal(global)), QPointF(global),
                      button, held, Qt::NoModifier);
    QApplication::sendEvent(about->Image1, &event);
  };
  send(QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {190, 170}, Qt::NoButton, Qt::LeftButton);
  // The pointer went from (150, 150) to (190, 170), a step of (40, 20), so the window goes from
  // (100, 100) to (140, 120).
  EXPECT_EQ(about->pos(), QPoint(140, 120));
  send(QEvent::MouseButtonRelease, {190, 170}, Qt::LeftButton, Qt::NoButton);
  // With the button released, a move must no longer drag the window.
  send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(about->pos(), QPoint(140, 120));
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    send(QEvent::MouseButtonPress, {150, 150}, button, button);
    send(QEvent::MouseMove, {250, 250}, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, {250, 250}, button, Qt::NoButton);
    EXPECT_EQ(about->pos(), QPoint(140, 120));
  }

  // Shown again, it is where it was left.
  about->hide();
  about->show();
  EXPECT_EQ(about->pos(), QPoint(140, 120));
  about->hide();
}

TEST(FormsWithMainWindowTest, MenuShowsEachWindowAndDisablesTheMainWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DesktopSession().screen().ZoomDivisor = 2;
  // The settings file lies in the temporary folder, which is declared first and so is removed
  // after form1 has been destroyed.
  TForm1 form1({}, dir.filePath("ZantivarEmu.ini"));
  form1.show();
  {
    // The inner block destroys both windows while the main window lives on, which sets up the
    // checks on the menu items below it.
    TForm2 form2(&form1);
    TForm3 form3(&form1);
    form2.Pause = form3.Pause = [](int) {};
    form1.About1->trigger();
    EXPECT_TRUE(form2.isVisible());
    EXPECT_FALSE(form1.isEnabled());
    Click(form2.Image2, {50, 20});
    EXPECT_FALSE(form2.isVisible());
    EXPECT_TRUE(form1.isEnabled());

    form1.KeysReconfiguration1->trigger();
    EXPECT_TRUE(form3.isVisible());
    EXPECT_FALSE(form1.isEnabled());
    // The same offset as in the placement test for divisor 2, here relative to wherever the main
    // window stands.
    EXPECT_EQ(form3.pos(), form1.pos() + QPoint(-28, -77));
    Click(form3.Image2, {50, 20});
    EXPECT_FALSE(form3.isVisible());
    EXPECT_TRUE(form1.isEnabled());
  }
  // Gone with their windows, the menu items do nothing.
  EXPECT_EQ(ShowForm2, nullptr);
  // Each window has to clear its hook when it is destroyed. A pointer left behind would make the
  // trigger below call into a dead window.
  EXPECT_EQ(ShowForm3, nullptr);
  form1.About1->trigger();
  form1.close();
}

}  // namespace

// A key that another button has too stays with both; once "Key changed!" has gone, the
// other button is named in the prompt's place, until the next click on a control or the
// window's hide. The flow and its texts are those of an assignment without a clash.
TEST_F(FormsTest, AKeyThatAnotherButtonHasTooIsNamedAfterTheAssignment) {
  keys->show();
  ASSERT_FALSE(keys->SharedKeyNote->isVisibleTo(keys.get()));
  // The note and the prompt share one rectangle, so at most one of them may show at a time.
  EXPECT_EQ(keys->SharedKeyNote->geometry(), keys->Label1->geometry());
  EXPECT_EQ(keys->SharedKeyNote->font().family(), keys->Label1->font().family());
  struct Case {
    QPoint spot;   // the control clicked
    uint16_t key;  // the key pressed
    int button;    // the control that gets it
    const char* note;  // empty: none shows
  };
  // The rows run in order on one key map that is not reset between them. Row two gives X to A
  // while B still has it; row three moves B to Q, which no button has, so the note goes. Row four
  // assigns B its own key again, and a button must not count as its own clash. Row five ends with
  // a note showing, which the checks after the loop need.
  const Case cases[] = {
      {{74, 291}, 0x1B, KeyLeft, "\"Power\" has this key too"},  // Escape
      {{230, 272}, 0x58, KeyA, "\"B\" has this key too"},        // X, B's
      {{190, 303}, 0x51, KeyB, ""},                              // Q, no one's
      {{190, 303}, 0x51, KeyB, ""},                              // B's own key again
      {{150, 180}, 0x26, KeyShake, "\"Up\" has this key too"},   // the cursor's Up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Leaves one entry per row, so pauses[0] is this row's message.
    pauses.clear();
    PointAndPress(*keys, c.spot);
    EXPECT_FALSE(keys->SharedKeyNote->isVisibleTo(keys.get())) << "the prompt takes the place";
    keys->FormKeyDown(c.key);
    EXPECT_EQ(KeyMap[c.button], c.key) << "the button keeps the new key";
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].prompt, "Key changed!");
    EXPECT_FALSE(keys->Label1->isVisibleTo(keys.get()));
    // The note is expected exactly when the row's text is not empty, so a note left over from the
    // previous row would fail here.
    EXPECT_EQ(keys->SharedKeyNote->isVisibleTo(keys.get()), c.note[0] != '\0');
    if (c.note[0] != '\0') {
      EXPECT_EQ(keys->SharedKeyNote->text(), QString::fromUtf8(c.note));
    }
  }
  EXPECT_EQ(KeyMap[KeyPower], 0x1B);  // the other button keeps its key as well
  EXPECT_EQ(KeyMap[KeyB], 0x51);
  // Shown after the last one, gone with the window.
  ASSERT_TRUE(keys->SharedKeyNote->isVisibleTo(keys.get()));
  keys->hide();
  EXPECT_FALSE(keys->SharedKeyNote->isVisibleTo(keys.get()));
}
