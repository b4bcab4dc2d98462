// SPDX-License-Identifier: MIT
// The Qt wake-up of the mailbox of work for the user-interface thread.
#include "shell/mailbox/qt/ui_mailbox_qt.h"

#include <utility>

UiMailboxWake::UiMailboxWake(std::shared_ptr<UiMailbox> mailbox, QObject* parent)
    : QObject(parent), mailbox_(std::move(mailbox)) {
  setObjectName(QStringLiteral("UiMailboxWake"));
  // Made on this thread and kept by the mailbox under its lock: the emit reads only this.
  connect(this, &UiMailboxWake::Posted, this, [this] { mailbox_->RunPosted(); }, Qt::QueuedConnection);
  mailbox_->SetWake([this] { emit Posted(); });
}

UiMailboxWake::~UiMailboxWake() {
  // Once this returns no post emits on this object; a wake-up still queued goes with it.
  mailbox_->SetWake(nullptr);
}
