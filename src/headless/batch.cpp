// SPDX-License-Identifier: MIT
// Batch lines and the pool that runs them.
#include "headless/batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

// Splits a batch line into words, runs numbered jobs on several threads and picks the worse of two
// exit statuses. SplitArguments ends a word only at a blank or the end of the line, so touching
// pieces join: a'b c'd is the one word ab cd. The three functions share no state.
bool SplitArguments(const std::string& line, std::vector<std::string>& words, std::string& why) {
  words.clear();
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quotes are looked at, so that '' alone still gives an empty argument.
    inWord = true;
    if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) {
        why = "a ' that is not closed";
        return false;
      }
      word.append(line, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < line.size() && line[j] != '"'; ++j) {
        if (line[j] == '\\' && j + 1 < line.size() &&
            (line[j + 1] == '"' || line[j + 1] == '\\' || line[j + 1] == '$' || line[j + 1] == '`'))
          ++j;
        word += line[j];
      }
      if (j >= line.size()) {
        why = "a \" that is not closed";
        return false;
      }
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= line.size()) {
        why = "a \\ at the end of the line";
        return false;
      }
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return true;
}

void RunOnPool(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
  // Also keeps the clamp below valid, whose upper bound must not be under 1.
  if (count == 0) return;
  const std::size_t workers = std::clamp<std::size_t>(threads, 1, count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter gives each index to one worker; jobs run at the same time, so job must
    // allow that.
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  // The calling thread is a worker too: three workers start two threads.
  for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

int WorseStatus(int a, int b) {
  auto rank = [](int s) {
    switch (s) {
      case 0: return 0;
      case 3: return 1;
      case 1: return 2;
      default: return 3;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}
