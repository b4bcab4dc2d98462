// SPDX-License-Identifier: MIT
#include "shell/play/qt/screen_messages_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

#include "shell/settings/interface.h"

namespace {

// Holds one message and a single-shot timer, and works out where the message's box goes. Post
// stores the text and starts the timer, whose timeout runs Clear; both emit Changed so that the
// window paints again. Paint takes its box from Bounds, and the two share MessageFont, TextFlags
// and the same padding formula, so a change to one must be made in the other or the text no longer
// fits its box.
QFont MessageFont(int pixelSize) {
  QFont font;
  font.setPixelSize(std::max(6, pixelSize));
  font.setBold(true);
  return font;
}

constexpr int WordFlags = Qt::AlignCenter | Qt::TextWordWrap;

// Lines wrap between words, or anywhere when a word (a long path) is wider than room.
int TextFlags(const QFontMetrics& metrics, const QString& text, int room) {
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    if (metrics.horizontalAdvance(word) > room) return Qt::AlignCenter | Qt::TextWrapAnywhere;
  return WordFlags;
}

}  // namespace

ScreenMessages::ScreenMessages(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("ScreenMessages"));
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &ScreenMessages::Clear);
}

bool ScreenMessages::Enabled() const { return OnScreenMessagesSetting.load() != 0; }

void ScreenMessages::SetEnabled(bool on) {
  OnScreenMessagesSetting.store(on ? 1 : 0);
  if (!on) Clear();
}

void ScreenMessages::Post(const QString& text, int milliseconds) {
  if (!Enabled() || text.isEmpty()) return;
  text_ = text;
  // Starting a running timer restarts it, so a new message gets its full time whatever was left of
  // the old one's.
  timer_->start(std::max(1, milliseconds));
  emit Changed();
}

void ScreenMessages::Clear() {
  timer_->stop();
  // With no message showing nothing changes, so no repaint is asked for.
  if (text_.isEmpty()) return;
  text_.clear();
  emit Changed();
}

QRect ScreenMessages::Bounds(const QRect& lcd, const QRect& picture, int pixelSize) const {
  if (text_.isEmpty() || picture.isEmpty()) return QRect();
  const QFontMetrics metrics(MessageFont(pixelSize));
  const int padding = std::max(2, pixelSize / 3);
  // With a picture 300 wide, an LCD 192 wide and pixelSize 12, padding is 4, widest is 270 and
  // room is 262.
  const int widest = std::max(lcd.width(), picture.width() * 9 / 10);
  const int room = std::min(widest, picture.width()) - 2 * padding;
  const QRect text = metrics.boundingRect(QRect(0, 0, std::max(room, 1), 10000),
                                         TextFlags(metrics, text_, std::max(room, 1)), text_);
  const int width = std::min(text.width() + 2 * padding, picture.width());
  const int height = std::min(text.height() + 2 * padding, picture.height());
  const int gap = std::max(2, pixelSize / 2);
  int top = lcd.bottom() + 1 + gap;
  // QRect::bottom() is the last row inside, hence the + 1. In a picture of rows 0 to 199 with a
  // gap of 6, a box 24 high under an LCD ending at row 159 stays at 166; under one ending at 169
  // it would reach 200, past 194, and moves up to 170.
  if (lcd.isEmpty() || top + height > picture.bottom() + 1 - gap) top = picture.bottom() + 1 - gap - height;
  // A box as high as the picture would start above it by the gap.
  top = std::max(top, picture.top());
  const int centre = lcd.isEmpty() ? picture.center().x() : lcd.center().x();
  int left = std::clamp(centre - width / 2, picture.left(), std::max(picture.left(), picture.right() + 1 - width));
  return QRect(left, top, width, height);
}

void ScreenMessages::Paint(QPainter& painter, const QRect& lcd, const QRect& picture, int pixelSize) const {
  const QRect box = Bounds(lcd, picture, pixelSize);
  if (box.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 180));
  const int radius = std::max(2, pixelSize / 3);
  painter.drawRoundedRect(box, radius, radius);
  painter.setFont(MessageFont(pixelSize));
  const int padding = std::max(2, pixelSize / 3);
  const QRect text = box.adjusted(padding, padding, -padding, -padding);
  const int flags = TextFlags(QFontMetrics(painter.font()), text_, std::max(text.width(), 1));
  // A shadow one pixel down and right, then the text in white.
  painter.setPen(QColor(0, 0, 0));
  painter.drawText(text.translated(1, 1), flags, text_);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(text, flags, text_);
  painter.restore();
}
