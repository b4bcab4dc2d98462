// SPDX-License-Identifier: MIT
// The mailbox of work for the user-interface thread.
#include "shell/mailbox/ui_mailbox.h"

#include <utility>

void UiMailbox::SetWake(Wake wake) {
  std::vector<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(lock_);
    wake_ = std::move(wake);
    woken_ = false;
    if (!wake_) {
      dropped.swap(entries_);
      for (Entry& entry : dropped)
        if (entry.settlement) entry.settlement->settled = true;
      settledSignal_.notify_all();
    } else if (!entries_.empty()) {
      woken_ = true;
      wake_();
    }
  }
  // The dropped tasks' captures are destroyed here, outside the lock.
}

bool UiMailbox::Put(Task task, std::shared_ptr<Settlement> settlement) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!wake_) return false;
  entries_.push_back(Entry{std::move(task), std::move(settlement)});
  if (!woken_) {
    woken_ = true;
    wake_();
  }
  return true;
}

bool UiMailbox::Post(Task task) {
  // A refused task is destroyed by the caller's copy going, outside the lock.
  return Put(std::move(task), nullptr);
}

bool UiMailbox::PostAndWait(Task task) {
  auto settlement = std::make_shared<Settlement>();
  if (!Put(std::move(task), settlement)) return false;
  std::unique_lock<std::mutex> lock(lock_);
  settledSignal_.wait(lock, [&] { return settlement->settled; });
  return settlement->ran;
}

std::size_t UiMailbox::RunPosted() {
  std::vector<Entry> taken;
  {
    std::lock_guard<std::mutex> lock(lock_);
    woken_ = false;
    taken.swap(entries_);
  }
  for (Entry& entry : taken) {
    entry.task();
    if (entry.settlement) {
      std::lock_guard<std::mutex> lock(lock_);
      entry.settlement->ran = true;
      entry.settlement->settled = true;
      settledSignal_.notify_all();
    }
  }
  return taken.size();
}
