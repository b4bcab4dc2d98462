// SPDX-License-Identifier: MIT
// Work handed from another thread (the emulation thread, the sound thread) to the
// user-interface thread. The handing thread puts a task holding its result in the mailbox
// under the mailbox's lock, and the first task after the last take wakes the
// user-interface thread with a call that carries nothing; that thread takes every task
// waiting out under the same lock and runs them. The result thus travels only through the
// lock, which the thread sanitizer sees, never through the toolkit's event queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class UiMailbox {
 public:
  using Task = std::function<void()>;
  // Wakes the user-interface thread, which then calls RunPosted. Called on the handing
  // thread with the mailbox's lock held: it posts a call with no argument and returns; it
  // must neither block nor touch the mailbox.
  using Wake = std::function<void()>;

  UiMailbox() = default;
  UiMailbox(const UiMailbox&) = delete;
  UiMailbox& operator=(const UiMailbox&) = delete;

  // Opens the mailbox with wake, or closes it with an empty one. A close drops the tasks
  // waiting (they are destroyed outside the lock) and lets go of every PostAndWait. A
  // mailbox starts closed. User-interface thread.
  void SetWake(Wake wake);

  // Any thread: puts task in the mailbox, waking the user-interface thread if it has not
  // been woken since its last take. False, with the task dropped, while closed.
  bool Post(Task task);

  // Post, then waits until the user-interface thread has run the task (true) or the
  // mailbox has closed without running it (false). Never on the user-interface thread.
  bool PostAndWait(Task task);

  // The user-interface thread, once woken: re-arms the wake-up, so that any post from then
  // on wakes it again, then takes the tasks waiting and runs them in the order posted,
  // outside the lock. Returns how many ran.
  std::size_t RunPosted();

 private:
  // What a PostAndWait waits on; under lock_.
  struct Settlement {
    bool settled = false;
    bool ran = false;
  };
  struct Entry {
    Task task;
    std::shared_ptr<Settlement> settlement;  // null for a plain Post
  };

  bool Put(Task task, std::shared_ptr<Settlement> settlement);

  std::mutex lock_;
  std::condition_variable settledSignal_;
  Wake wake_;                  // under lock_; empty while closed
  std::vector<Entry> entries_;  // under lock_
  bool woken_ = false;         // under lock_: set by the post that woke, cleared by the take
};
