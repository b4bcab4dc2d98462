// SPDX-License-Identifier: MIT
// A pool of threads that stay between runs, for a batch that is stepped many times a
// second: Run hands out the indices 0 .. count - 1 to the workers and to the calling
// thread, each index once, and returns when every one has been done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // threads in all, the caller of Run included (at least one).
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls job(i) once for each i below count, on the pool's threads; job must not throw.
  // One Run at a time.
  void Run(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  void Work();
  void Drain(const std::function<void(std::size_t)>& job, std::size_t count);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Under lock_: the job of the current run, its count, its number, the workers still in
  // it, and the pool's end.
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  uint64_t generation_ = 0;
  unsigned busy_ = 0;
  bool quit_ = false;
  // The next index to hand out.
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> workers_;
};
