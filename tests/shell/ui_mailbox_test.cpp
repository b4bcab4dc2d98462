// SPDX-License-Identifier: MIT
// The mailbox of work for the user-interface thread: one wake-up per batch, the tasks run
// in order on the taking thread, and what a task carries ordered by the mailbox's lock
// alone (the thread sanitizer's stage runs these with two threads).
#include "shell/mailbox/ui_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A user-interface thread of the test's own: the wake-up sets a flag that its loop waits
// on, as a queued call would, and the loop runs what was posted each time it is woken.
class TakingThread {
 public:
  explicit TakingThread(UiMailbox& mailbox) : mailbox_(mailbox) {
    mailbox_.SetWake([this] {
      std::lock_guard<std::mutex> lock(lock_);
      ++wakes_;
      signal_.notify_all();
    });
    thread_ = std::thread([this] { Loop(); });
  }
  ~TakingThread() { Stop(); }

  // Ends the loop and closes the mailbox on the taking thread, as the window's close does.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
      signal_.notify_all();
    }
    thread_.join();
  }
  int Wakes() {
    std::lock_guard<std::mutex> lock(lock_);
    return wakes_;
  }

 private:
  void Loop() {
    int seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(lock_);
        signal_.wait(lock, [&] { return stop_ || wakes_ != seen; });
        if (stop_) break;
        seen = wakes_;
      }
      mailbox_.RunPosted();
    }
    mailbox_.SetWake(nullptr);
  }

  UiMailbox& mailbox_;
  std::mutex lock_;
  std::condition_variable signal_;
  int wakes_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

TEST(UiMailbox, OneWakeUpPerBatchTasksInOrderAndNothingWhileClosed) {
  UiMailbox mailbox;
  std::vector<std::string> ran;
  EXPECT_FALSE(mailbox.Post([&] { ran.push_back("before opening"); }));
  EXPECT_EQ(mailbox.RunPosted(), 0u);

  int wakes = 0;
  mailbox.SetWake([&] { ++wakes; });
  EXPECT_TRUE(mailbox.Post([&] { ran.push_back("first"); }));
  EXPECT_TRUE(mailbox.Post([&] { ran.push_back("second"); }));
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(mailbox.RunPosted(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(mailbox.RunPosted(), 0u);  // taken once

  // A task that posts while it runs lands in the next batch and wakes again.
  mailbox.Post([&] {
    ran.push_back("outer");
    mailbox.Post([&] { ran.push_back("inner"); });
  });
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(mailbox.RunPosted(), 1u);
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(mailbox.RunPosted(), 1u);
  EXPECT_EQ(ran.back(), "inner");

  // Closing drops what waits, and its captures go; later posts are refused.
  auto capture = std::make_shared<int>(7);
  mailbox.Post([&, capture] { ran.push_back("dropped"); });
  EXPECT_EQ(capture.use_count(), 2);
  mailbox.SetWake(nullptr);
  EXPECT_EQ(capture.use_count(), 1);
  EXPECT_FALSE(mailbox.Post([&] { ran.push_back("after closing"); }));
  EXPECT_EQ(mailbox.RunPosted(), 0u);
  EXPECT_EQ(ran.back(), "inner");
  EXPECT_EQ(wakes, 4);

  // Opened again with tasks refused meanwhile: nothing waits, no wake-up.
  mailbox.SetWake([&] { ++wakes; });
  EXPECT_EQ(wakes, 4);
}

TEST(UiMailbox, ResultsReachTheTakingThreadWholeAndInOrder) {
  // The handing thread fills plain, unsynchronised results and posts each; the taking
  // thread reads them in the tasks. Only the mailbox's lock orders the two.
  constexpr int Results = 3000;
  UiMailbox mailbox;
  std::vector<int> received;  // the taking thread's
  std::atomic<int> done{0};
  {
    TakingThread taking(mailbox);
    std::thread handing([&] {
      for (int n = 0; n < Results; ++n) {
        auto result = std::make_shared<std::vector<int>>();
        for (int i = 0; i < 16; ++i) result->push_back(n * 16 + i);
        ASSERT_TRUE(mailbox.Post([&received, &done, result] {
          for (int value : *result) received.push_back(value);
          ++done;
        }));
      }
    });
    handing.join();
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (done.load() != Results && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(done.load(), Results);
    EXPECT_LE(taking.Wakes(), Results);
    EXPECT_GE(taking.Wakes(), 1);
  }
  // The taking thread has ended: its vector is read here after the join.
  ASSERT_EQ(received.size(), std::size_t(Results) * 16);
  for (std::size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], int(i)) << i;
}

TEST(UiMailbox, PostAndWaitReturnsOnceTheTaskHasRunOnTheTakingThread) {
  UiMailbox mailbox;
  TakingThread taking(mailbox);
  std::thread::id ranOn;
  std::string answer;  // written on the taking thread, read here after the wait
  std::thread handing([&] {
    const std::string question = "Cant open file!";
    EXPECT_TRUE(mailbox.PostAndWait([&] {
      ranOn = std::this_thread::get_id();
      answer = question + " shown";
    }));
    EXPECT_EQ(answer, "Cant open file! shown");
    EXPECT_NE(ranOn, std::this_thread::get_id());
  });
  handing.join();
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_NE(ranOn, std::thread::id());
}

TEST(UiMailbox, CloseLetsGoOfAPostAndWaitWhoseTaskNeverRan) {
  // A taking thread that is never woken: the window is going and processes no events.
  UiMailbox mailbox;
  std::atomic<bool> posted{false};
  mailbox.SetWake([&] { posted = true; });
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread handing([&] { result = mailbox.PostAndWait([&] { ran = true; }) ? 1 : 0; });
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (!posted.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(posted.load());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(result.load(), -1) << "the poster waits while the mailbox is open";
  mailbox.SetWake(nullptr);
  handing.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran.load());
  // Closed, it waits for nothing.
  EXPECT_FALSE(mailbox.PostAndWait([&] { ran = true; }));
  EXPECT_FALSE(ran.load());
}

}  // namespace
