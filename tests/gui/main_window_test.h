// SPDX-License-Identifier: MIT
// What the widget tests of the main window share: the message boxes recorded, the desktop
// session at rest before and after each test, a folder of the test's own that holds the
// settings file, the window made on demand, and waits on what its commands finish.
#pragma once

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "machine/platform.h"
#include "session/play_session.h"
#include "shell/play/qt/play_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/play.h"
#include "shell/window/qt/Unit1.h"
#include "gui/recorded_messages.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages.clear();
    previousMessage_ = SetMessageOperation(RecordMessage);
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    DesktopSession().screen().ZoomDivisor = 2;
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path().toStdString() + "/";
    settings_ = folder_ + "ZantivarEmu.ini";
    for (std::string& r : RecentCartridges) r.clear();
  }
  void TearDown() override {
    form_.reset();
    DesktopSession().Running = false;
    DesktopSession().Paused = false;
    DesktopSession().FastForward = false;
    DesktopSession().Rewinding = false;
    for (int k = 0; k < KeyCount; ++k) DesktopSession().machine().KeyState[k].store(0);
    SetMessageOperation(previousMessage_);
  }
  // The window, shown, on the test's settings file; each state, load and screenshot it
  // finishes is noted in finished_.
  TForm1& MakeWindow(const std::vector<std::string>& arguments = {}) {
    form_ = std::make_unique<TForm1>(arguments, QString::fromStdString(settings_));
    form_->show();
    form_->Play->Finished = [this](const std::string& path) { finished_.push_back(path); };
    return *form_;
  }
  // Runs the event loop until count commands have finished their work. The bounds are
  // generous: a sanitizer build runs the machine many times slower.
  bool WaitFinished(std::size_t count) {
    return QTest::qWaitFor([&] { return finished_.size() >= count; }, 30000);
  }
  // Waits until the emulation thread has reached a frame boundary after now: a frame under
  // way when a pause came has ended, and none runs after it.
  bool WaitBoundary() {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    DesktopSession().PostAtFrameBoundary([reached] { reached->store(true); });
    return QTest::qWaitFor([&] { return reached->load(); }, 30000);
  }

  QTemporaryDir dir_;
  std::string folder_;    // the test's folder, with a slash at its end
  std::string settings_;  // the settings file in it
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> finished_;

 private:
  MessageOperation previousMessage_ = nullptr;
};
