// SPDX-License-Identifier: MIT
// The batch's pool of threads.
#include "python/worker_pool.h"

// Keeps workers asleep between runs and wakes them by raising a generation number under the lock.
// Workers and caller then draw indices from one atomic counter until it reaches the count, and the
// caller waits until each worker has reported back.
WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Drain(const std::function<void(std::size_t)>& job, std::size_t count) {
  for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
       i = next_.fetch_add(1, std::memory_order_relaxed))
    job(i);
}

void WorkerPool::Work() {
  uint64_t seen = 0;
  while (true) {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    {
      std::unique_lock<std::mutex> lock(lock_);
      // Comparing with the last generation seen ignores spurious wake-ups and keeps a worker from
      // joining the same run twice.
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      job = job_;
      count = count_;
    }
    Drain(*job, count);
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (workers_.empty() || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    job_ = &job;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Every worker is counted, even one that wakes too late to get an index, so job stays valid
    // until none can still use it.
    busy_ = static_cast<unsigned>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  Drain(job, count);
  std::unique_lock<std::mutex> lock(lock_);
  done_.wait(lock, [&] { return busy_ == 0; });
  job_ = nullptr;
}
