// SPDX-License-Identifier: MIT
// The Qt wake-up of a UiMailbox: a queued signal without arguments to the thread of this
// object, whose slot runs what was posted. Nothing but the mailbox's lock carries the
// tasks; the toolkit's event queue carries only the wake-up.
#pragma once

#include <QObject>

#include <memory>

#include "shell/mailbox/ui_mailbox.h"

class UiMailboxWake : public QObject {
  Q_OBJECT

 public:
  // Opens mailbox with a wake-up to this object's thread (make it on the user-interface
  // thread); the mailbox closes when this object goes.
  explicit UiMailboxWake(std::shared_ptr<UiMailbox> mailbox, QObject* parent = nullptr);
  ~UiMailboxWake() override;

  UiMailbox& mailbox() { return *mailbox_; }

 signals:
  // Emitted on the handing thread, under the mailbox's lock.
  void Posted();

 private:
  std::shared_ptr<UiMailbox> mailbox_;
};
