// SPDX-License-Identifier: MIT
// The default platform operations: text on stderr.
#include "machine/platform.h"

#include <atomic>
#include <cstdio>

namespace {
void MessageToStderr(const std::string& text, const std::string& caption) {
  if (caption.empty())
    std::fprintf(stderr, "%s\n", text.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::atomic<MessageOperation> CurrentMessage{MessageToStderr};
}  // namespace

MessageOperation SetMessageOperation(MessageOperation operation) {
  // A null operation is replaced by the stderr default, so the stored pointer is never null and
  // ShowMessage can call it untested. The exchange installs the new one and fetches the old in one
  // atomic step.
  return CurrentMessage.exchange(operation ? operation : MessageToStderr);
}

void ShowMessage(const std::string& text, const std::string& caption) {
  CurrentMessage.load()(text, caption);
}
