// SPDX-License-Identifier: MIT
#include "own_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <functional>

namespace tarvex::app {

namespace {

// Every shape is drawn on a 16 × 16 grid and scaled.
using TDraw = std::function<void(QPainter&, const QColor& ink, const QColor& accent)>;

// The shackle is the upper half of an ellipse 7 wide from x 4.5 to 11.5, with legs down to the
// body at y 7.5; the body is filled with the accent and the keyhole drawn in ink.
void DrawLock(QPainter& p, const QColor& ink, const QColor& accent) {
  p.setPen(QPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  // Qt's arc angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half.
  p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
  p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
  p.setPen(QPen(ink, 1));
  p.setBrush(accent);
  p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
  p.setBrush(ink);
  p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
  p.drawRect(QRectF(7.6, 11, 0.8, 2));
}

void DrawWrench(QPainter& p, const QColor& ink, const QColor& accent) {
  QPainterPath head;
  // The head is a circle of radius 3.6 at (11, 5); a rectangle turned 45° about that centre is cut
  // out of it, which leaves the open jaw.
  head.addEllipse(QPointF(11, 5), 3.6, 3.6);
  QPainterPath jaw;
  jaw.addRect(QRectF(10.2, 0, 5, 4.2));
  jaw.translate(0, 0);
  QTransform turn;
  turn.translate(11, 5);
  turn.rotate(45);
  turn.translate(-11, -5);
  head = head.subtracted(turn.map(jaw));
  // The handle is a thin parallelogram from the head down to the lower left, united with the head
  // so that the outline is drawn once.
  QPainterPath handle;
  handle.moveTo(9.2, 6.2);
  handle.lineTo(2.4, 13);
  handle.lineTo(3.6, 14.2);
  handle.lineTo(10.4, 7.4);
  handle.closeSubpath();
  p.setPen(QPen(ink, 1));
  p.setBrush(accent);
  p.drawPath(head.united(handle));
}

// A box with an arrow leaving it (up) or entering it (down).
void DrawBox(QPainter& p, const QColor& ink, const QColor& accent, bool out) {
  p.setPen(QPen(ink, 1));
  p.setBrush(accent);
  // The box spans x 1.5 to 14.5 and y 8.5 to 14.5, with a lid line at 10.5.
  p.drawRect(QRectF(1.5, 8.5, 13, 6));
  p.drawLine(QPointF(1.5, 10.5), QPointF(14.5, 10.5));
  QPainterPath arrow;
  // The up arrow has its tip at y 0.8 and its shaft in the box down to 9; the down arrow has its
  // tip at 9.5, inside the box, and its shaft from 0.8.
  if (out) {
    arrow.moveTo(8, 0.8);
    arrow.lineTo(12, 5);
    arrow.lineTo(9.3, 5);
    arrow.lineTo(9.3, 9);
    arrow.lineTo(6.7, 9);
    arrow.lineTo(6.7, 5);
    arrow.lineTo(4, 5);
  } else {
    arrow.moveTo(8, 9.5);
    arrow.lineTo(12, 5.3);
    arrow.lineTo(9.3, 5.3);
    arrow.lineTo(9.3, 0.8);
    arrow.lineTo(6.7, 0.8);
    arrow.lineTo(6.7, 5.3);
    arrow.lineTo(4, 5.3);
  }
  arrow.closeSubpath();
  p.setBrush(ink);
  p.drawPath(arrow);
}

QIcon Painted(const TDraw& draw) {
  // The colours are read from the application palette at the time of the call, so an icon keeps
  // them when the palette changes later.
  const QPalette palette = QApplication::palette();
  const QColor ink = palette.color(QPalette::WindowText);
  const QColor accent = palette.color(QPalette::Highlight);
  QIcon icon;
  // Each size is drawn at its own size rather than scaled from one bitmap: at 24 the scale is 1.5,
  // so the 16 grid fills 24 pixels.
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p, ink, accent);
    // The painter is ended before the pixmap is added to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// Each call paints new pixmaps; names are compared exactly, and any other name gets the null icon.
QIcon OwnIcon(const QString& name) {
  if (name == "document-encrypt") return Painted(DrawLock);
  if (name == "tools-wizard") return Painted(DrawWrench);
  if (name == "archive-extract")
    return Painted([](QPainter& p, const QColor& i, const QColor& a) { DrawBox(p, i, a, true); });
  if (name == "archive-insert")
    return Painted([](QPainter& p, const QColor& i, const QColor& a) { DrawBox(p, i, a, false); });
  return {};
}

}  // namespace tarvex::app
