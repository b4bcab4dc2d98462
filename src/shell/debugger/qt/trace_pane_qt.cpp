// SPDX-License-Identifier: MIT
// The debugger window's trace.
#include "shell/debugger/qt/trace_pane_qt.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "debug/trace.h"

// Shows a snapshot's trace as text and passes the user's switch on to the debugger. A toggle posts
// SetTracing to the host and asks for a fresh snapshot; ShowSwitch and ShowLines later bring the
// widgets in line with a snapshot.
TracePane::TracePane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  TraceBox = new QCheckBox(QStringLiteral("Keep a trace of the instructions run"), this);
  TraceBox->setObjectName(QStringLiteral("TraceBox"));
  connect(TraceBox, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    context_->host->Post([on](Debugger& d) { d.SetTracing(on); });
    context_->host->RequestSnapshot();
  });
  TraceView = new QPlainTextEdit(this);
  TraceView->setObjectName(QStringLiteral("TraceView"));
  TraceView->setReadOnly(true);
  TraceView->setLineWrapMode(QPlainTextEdit::NoWrap);
  TraceView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TraceBox);
  layout->addWidget(TraceView);
}

void TracePane::ShowSwitch(const DebugSnapshot& snapshot) {
  // setChecked emits toggled when the state changes, and without the flag that would post
  // SetTracing back and ask for yet another snapshot.
  filling_ = true;
  TraceBox->setChecked(snapshot.tracing);
  filling_ = false;
}

void TracePane::ShowLines(const DebugSnapshot& snapshot) {
  QString text;
  for (const TraceRecord& r : snapshot.trace)
    text += QString::fromStdString(FormatTraceLine(r, context_->symbols)) + QLatin1Char('\n');
  // setPlainText drops the reader's selection and scroll position, so an unchanged trace is left
  // alone.
  if (TraceView->toPlainText() != text) {
    TraceView->setPlainText(text);
    TraceView->moveCursor(QTextCursor::End);
  }
}
