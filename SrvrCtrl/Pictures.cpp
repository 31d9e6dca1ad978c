/*
 * Draws the monitor's icons and larger pictures with QPainter at run time, so no image files are
 * needed. Each 16 x 16 icon starts from a transparent square made by blank(), is painted in fixed
 * pixel coordinates and is returned as a QIcon. The program picture works in fractions of its size
 * instead, so it can be drawn at any scale, and the splash picture places a 128-pixel copy of it
 * on a gradient. No state is kept between calls: each call draws its picture anew.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Monitor {

namespace {

constexpr int kSize = 16;

// QImage leaves its pixels uninitialised, so the fill is needed: without it, the parts that no
// shape covers would show random data.
QImage blank(int size = kSize) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// kind must be 0, 1 or 2, because it indexes colours when grey is false. It also picks the shape:
// a triangle for 0, a square for 1, two bars for 2. Grey changes the colour only, so the shape
// still tells the states apart.
QIcon stateIcon(int kind, bool grey) {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(0x2e, 0x9b, 0x3a), QColor(0xc8, 0x30, 0x2c), QColor(0xd9, 0x9a, 0x12)};
  const QColor fill = grey ? QColor(0xa8, 0xa8, 0xa8) : colours[kind];
  p.setPen(QPen(fill.darker(140), 1));
  p.setBrush(fill);
  if (kind == 0) {
    const QPointF play[] = {{4, 2.5}, {13.5, 8}, {4, 13.5}};
    p.drawPolygon(play, 3);
  } else if (kind == 1) {
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
  } else {
    p.drawRect(QRectF(3.5, 3, 3, 10));
    p.drawRect(QRectF(9.5, 3, 3, 10));
  }
  return QIcon(QPixmap::fromImage(image));
}

QIcon notListeningIcon() {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.6));
  p.setBrush(QColor(0xe6, 0xe6, 0xe6));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Numbers 3 to 5 map back to kinds 0 to 2 in grey: n = 4 gives stateIcon(1, true), the grey
// square. Numbers without a picture, such as 6, 7 or -1, give a null icon.
QIcon rowIcon(int n) {
  if (n >= 0 && n <= 2) return stateIcon(n, false);
  if (n >= 3 && n <= 5) return stateIcon(n - 3, true);
  if (n == 8) return notListeningIcon();
  return {};
}

QIcon userIcon() {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3a, 0x6e, 0xa5));
  p.drawEllipse(QRectF(5, 1.5, 6, 6));
  p.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3, 3);
  return QIcon(QPixmap::fromImage(image));
}

QIcon serviceNodeIcon() {
  QImage image = blank();
  QPainter p(&image);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(QColor(0xdd, 0xe6, 0xf0));
  p.drawRect(2, 2, 11, 11);
  p.setPen(QColor(0x3a, 0x6e, 0xa5));
  // Three text-like lines, at y = 5, 8 and 11, inside the box.
  for (int y = 5; y <= 11; y += 3) p.drawLine(4, y, 11, y);
  return QIcon(QPixmap::fromImage(image));
}

QIcon activityIcon() {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x2e, 0x9b, 0x3a), 1.6));
  p.drawEllipse(QRectF(3, 3, 10, 10));
  p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
  p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
  return QIcon(QPixmap::fromImage(image));
}

// 0 draws the rounded box; every other number draws the shield.
QIcon systemsIcon(int n) {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (n == 0) {
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0x8c, 0xb4, 0xdc));
    p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 1.5, 1.5);
  } else {
    QPainterPath shield;
    shield.moveTo(8, 1.5);
    shield.lineTo(14, 4);
    shield.cubicTo(14, 10, 11, 13, 8, 14.5);
    shield.cubicTo(5, 13, 2, 10, 2, 4);
    shield.closeSubpath();
    p.setPen(QPen(QColor(0x24, 0x5a, 0x2c), 1));
    p.setBrush(QColor(0x4c, 0xae, 0x50));
    p.drawPath(shield);
  }
  return QIcon(QPixmap::fromImage(image));
}

QIcon helpIcon() {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3a, 0x6e, 0xa5));
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(QPixmap::fromImage(image));
}

// All measures are fractions of size, so the proportions hold at any scale: at 128 the screen
// starts 7.68 pixels from the left and is 112.64 wide, leaving the same margin on the right.
QImage programPicture(int size) {
  QImage image = blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient face(0, 0, 0, s);
  face.setColorAt(0, QColor(0x4a, 0x86, 0xc5));
  face.setColorAt(1, QColor(0x1f, 0x4e, 0x86));
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawRoundedRect(QRectF(s * 0.06, s * 0.12, s * 0.88, s * 0.62), s * 0.06, s * 0.06);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.drawRect(QRectF(s * 0.42, s * 0.74, s * 0.16, s * 0.12));
  p.drawRoundedRect(QRectF(s * 0.26, s * 0.84, s * 0.48, s * 0.08), s * 0.03, s * 0.03);
  p.setPen(QPen(QColor(0x9c, 0xe6, 0x9c), s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF pulse[] = {{s * 0.14, s * 0.45}, {s * 0.34, s * 0.45}, {s * 0.42, s * 0.26},
                           {s * 0.52, s * 0.60}, {s * 0.60, s * 0.45}, {s * 0.86, s * 0.45}};
  // A polyline is neither closed nor filled, so the dark brush still set from the stand has no
  // effect on the pulse.
  p.drawPolyline(pulse, 6);
  return image;
}

QImage splashPicture() {
  // This format has no transparency, and blank() is not used: the gradient below covers every
  // pixel.
  QImage image(400, 300, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 300);
  sky.setColorAt(0, QColor(0x23, 0x4f, 0x86));
  sky.setColorAt(1, QColor(0x10, 0x26, 0x44));
  p.fillRect(image.rect(), sky);
  // Centred across the width: (400 - 128) / 2 = 136.
  p.drawImage(QPoint(136, 40), programPicture(128));
  p.setPen(Qt::white);
  QFont title = p.font();
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 180, 400, 40), Qt::AlignCenter, QStringLiteral("Tolm:monitor"));
  // A copy of the painter's font, which is the bold title font by now, so both size and weight
  // have to be set back.
  QFont small = p.font();
  small.setPixelSize(14);
  small.setBold(false);
  p.setFont(small);
  p.setPen(QColor(0xc8, 0xd8, 0xec));
  p.drawText(QRect(0, 222, 400, 24), Qt::AlignCenter, QStringLiteral("Version 3.0"));
  return image;
}

}  // namespace Monitor
