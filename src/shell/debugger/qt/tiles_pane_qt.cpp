// SPDX-License-Identifier: MIT
// The debugger window's pictures of the display.
#include "shell/debugger/qt/tiles_pane_qt.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <span>
#include <vector>

#include "debug/tile_view.h"

using debugger_view::Hex;

namespace {

constexpr QRgb DarkDot = qRgb(0x20, 0x28, 0x20);
constexpr QRgb ClearDot = qRgb(0xC8, 0xD4, 0xB8);

// Expects at least width * height dots, row after row: at width 256, the dot at x 3, y 2 is number
// 515. Zero is drawn dark and any other value clear.
QImage DotsImage(const std::vector<uint8_t>& dots, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // Format_RGB32 keeps each pixel in 32 bits, so a scan line can be written as an array of QRgb.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = dots[static_cast<std::size_t>(y * width + x)] ? ClearDot : DarkDot;
  }
  return image;
}

}  // namespace

TilesPane::TilesPane(QWidget* parent) : QWidget(parent) {
  PlaneView = new QLabel(this);
  PlaneView->setObjectName(QStringLiteral("PlaneView"));
  SheetView = new QLabel(this);
  SheetView->setObjectName(QStringLiteral("SheetView"));
  DisplayInfo = new QLabel(this);
  DisplayInfo->setObjectName(QStringLiteral("DisplayInfo"));
  DisplayInfo->setWordWrap(true);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Source plane (the LCD's window outlined)"), this), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Tile graphics"), this), 0, 1);
  layout->addWidget(PlaneView, 1, 0, Qt::AlignTop);
  layout->addWidget(SheetView, 1, 1, Qt::AlignTop);
  layout->addWidget(DisplayInfo, 2, 0, 1, 2);
  // The empty row 3 takes the spare height and keeps the pictures at the top.
  layout->setRowStretch(3, 1);
}

void TilesPane::Show(const DebugSnapshot& snapshot) {
  const std::span<const uint8_t> memory(snapshot.memory);
  const DisplayRegisters r = ReadDisplayRegisters(memory);
  QImage plane = DotsImage(DrawSourcePlane(memory), 256, 256);
  {
    // The LCD's 96 x 64 window at the scroll position, wrapping at 256 as the lines do.
    QPainter painter(&plane);
    painter.setPen(QColor(0xE0, 0x30, 0x30));
    // Drawing four copies, shifted by 0 or -256 each way, gives the wrapped parts. At scrollX 200
    // the outline runs to 295, past the edge at 255; the copy at -56 shows the rest, ending at 39.
    // drawRect with a thin pen covers one pixel more than the size given, so 95 by 63 outlines 96
    // by 64.
    for (int dx : {0, -256})
      for (int dy : {0, -256}) painter.drawRect(r.scrollX + dx, r.scrollY + dy, 95, 63);
  }
  PlaneView->setPixmap(QPixmap::fromImage(plane));
  // Doubled from 128 to 256, so the sheet is as large as the plane beside it.
  SheetView->setPixmap(QPixmap::fromImage(DotsImage(DrawTileSheet(memory), 128, 128).scaled(256, 256)));
  DisplayInfo->setText(QStringLiteral("Display %1, %2 mode%3; map width %4 cells, tile graphics at $%5, scroll %6,%7")
                           .arg(r.on ? QStringLiteral("on") : QStringLiteral("off"),
                                r.tileMode ? QStringLiteral("tile") : QStringLiteral("bitmap"),
                                r.invert ? QStringLiteral(", inverted") : QString())
                           .arg(r.mapWidth)
                           .arg(Hex(r.tileBase, 4))
                           .arg(r.scrollX)
                           .arg(r.scrollY));
}
