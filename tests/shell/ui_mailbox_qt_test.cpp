// SPDX-License-Identifier: MIT
// The mailbox's Qt wake-up: a task posted from another thread runs on the thread of the
// wake-up's object once its events are processed, and not at all once the object has gone.
#include "shell/mailbox/qt/ui_mailbox_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "shell/qt_application.h"

namespace {

TEST(UiMailboxWake, TasksFromAnotherThreadRunOnTheObjectsThreadUntilItGoes) {
  EnsureApplication();
  auto mailbox = std::make_shared<UiMailbox>();
  auto* wake = new UiMailboxWake(mailbox);
  std::vector<int> ran;  // this thread's
  std::vector<QThread*> threads;
  std::thread handing([&] {
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(mailbox->Post([&ran, &threads, n] {
        ran.push_back(n);
        threads.push_back(QThread::currentThread());
      }));
  });
  handing.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs before the events are processed";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ran.size() < 3 && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  for (QThread* thread : threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());

  // Posted, then the object goes before its wake-up is processed: the task is dropped.
  std::atomic<bool> late{false};
  EXPECT_TRUE(mailbox->Post([&] { late = true; }));
  delete wake;
  EXPECT_FALSE(mailbox->Post([&] { late = true; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(late.load());
}

}  // namespace
