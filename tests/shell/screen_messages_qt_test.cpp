// SPDX-License-Identifier: MIT
// The on-screen messages: one at a time, gone after their time, none while turned off,
// and drawn under the LCD or at the picture's foot, never over the LCD's dots when there
// is room below it.
#include "shell/play/qt/screen_messages_qt.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/qt_application.h"
#include "shell/settings/interface.h"

namespace {

class ScreenMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    OnScreenMessagesSetting.store(1);
  }
  void TearDown() override { OnScreenMessagesSetting.store(1); }
};

TEST_F(ScreenMessagesTest, AMessageShowsForItsTimeAndTheNextReplacesIt) {
  ScreenMessages messages;
  QSignalSpy changed(&messages, &ScreenMessages::Changed);
  EXPECT_EQ(messages.Text(), QString());
  messages.Post(QStringLiteral("State 1 saved"), 200);
  EXPECT_EQ(messages.Text(), QStringLiteral("State 1 saved"));
  messages.Post(QStringLiteral("Paused"), 200);
  EXPECT_EQ(messages.Text(), QStringLiteral("Paused"));
  EXPECT_EQ(changed.count(), 2);
  // Gone once its time is up, and said so.
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.Text().isEmpty(); }, 10000));
  EXPECT_EQ(changed.count(), 3);
  // The default time is about two seconds: still there after a tenth of one.
  messages.Post(QStringLiteral("Rewinding"));
  QTest::qWait(100);
  EXPECT_EQ(messages.Text(), QStringLiteral("Rewinding"));
  EXPECT_EQ(ScreenMessages::ShowMilliseconds, 2000);
}

TEST_F(ScreenMessagesTest, TurnedOffNothingShowsAndTheMessageShowingGoes) {
  ScreenMessages messages;
  messages.Post(QStringLiteral("Paused"));
  messages.SetEnabled(false);
  EXPECT_EQ(OnScreenMessagesSetting.load(), 0);
  EXPECT_EQ(messages.Text(), QString());
  messages.Post(QStringLiteral("State 1 saved"));
  EXPECT_EQ(messages.Text(), QString());
  EXPECT_TRUE(messages.Bounds(QRect(76, 78, 96, 64), QRect(0, 0, 250, 300), 11).isEmpty());
  messages.SetEnabled(true);
  messages.Post(QStringLiteral("State 1 saved"));
  EXPECT_EQ(messages.Text(), QStringLiteral("State 1 saved"));
}

TEST_F(ScreenMessagesTest, TheBoxLiesUnderTheLcdWithinThePictureOrAtItsFoot) {
  ScreenMessages messages;
  const QRect picture(0, 0, 250, 300), lcd(76, 78, 96, 64);
  messages.Post(QStringLiteral("Screenshot saved in\n/a/rather/long/folder/name/without/spaces/screenshots/"));
  const QRect below = messages.Bounds(lcd, picture, 11);
  EXPECT_GT(below.top(), lcd.bottom());
  EXPECT_TRUE(picture.contains(below)) << below.x() << "," << below.y() << " " << below.width() << "x" << below.height();
  // An LCD that fills the picture: at the foot, over the dots.
  const QRect full(0, 0, 768, 512);
  const QRect foot = messages.Bounds(full, full, 20);
  EXPECT_EQ(foot.bottom(), full.bottom() - 10);
  EXPECT_TRUE(full.contains(foot));

  // Painted: the box darkens the picture there and the text is white; the LCD is untouched.
  QImage image(250, 300, QImage::Format_RGB32);
  image.fill(QColor(120, 140, 200));
  {
    QPainter painter(&image);
    messages.Paint(painter, lcd, picture, 11);
  }
  bool white = false, dark = false;
  for (int y = below.top(); y <= below.bottom(); ++y)
    for (int x = below.left(); x <= below.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      white |= c.red() > 240 && c.green() > 240 && c.blue() > 240;
      dark |= c.blue() < 100;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(dark);
  for (int y = lcd.top(); y <= lcd.bottom(); ++y)
    for (int x = lcd.left(); x <= lcd.right(); ++x)
      ASSERT_EQ(image.pixelColor(x, y), QColor(120, 140, 200)) << x << "," << y;
}

}  // namespace
