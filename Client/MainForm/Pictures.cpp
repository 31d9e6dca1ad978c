#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kDeep(0x1F, 0x4E, 0x8C);
const QColor kLight(0x4A, 0x90, 0xD9);
const QColor kAccent(0xF2, 0xA9, 0x00);

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A rounded tile with three plan bars, the program's sign.
void drawSign(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, kLight);
  g.setColorAt(1, kDeep);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
  const double u = r.width() / 8;
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r.left() + u, r.top() + 1.6 * u, 3.5 * u, u), u / 3, u / 3);
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(r.left() + 2.5 * u, r.top() + 3.5 * u, 3.5 * u, u), u / 3, u / 3);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r.left() + 4 * u, r.top() + 5.4 * u, 3 * u, u), u / 3, u / 3);
}

}  // namespace

QImage programPicture(int size) {
  QImage image = blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawSign(p, QRectF(1, 1, size - 2, size - 2));
  return image;
}

QImage loginPicture(int size) {
  QImage image = blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A person's head and shoulders over the sign's colours.
  p.setPen(Qt::NoPen);
  p.setBrush(kLight);
  p.drawEllipse(QRectF(size * 0.3, size * 0.08, size * 0.4, size * 0.4));
  QPainterPath body;
  body.addRoundedRect(QRectF(size * 0.12, size * 0.52, size * 0.76, size * 0.44), size * 0.2, size * 0.2);
  p.setBrush(kDeep);
  p.drawPath(body);
  return image;
}

QImage splashPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, width, 0);
  band.setColorAt(0, kDeep);
  band.setColorAt(1, kLight);
  p.fillRect(QRect(0, height - 36, width, 36), band);
  drawSign(p, QRectF(24, 40, 96, 96));
  QFont title = p.font();
  title.setPixelSize(40);
  title.setBold(true);
  p.setFont(title);
  p.setPen(kDeep);
  p.drawText(QRect(136, 50, width - 150, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TOLM:client"));
  QFont small = p.font();
  small.setPixelSize(16);
  small.setBold(false);
  p.setFont(small);
  p.setPen(QColor(0x44, 0x44, 0x44));
  p.drawText(QRect(138, 100, width - 150, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Team project planning"));
  p.setPen(Qt::white);
  p.drawText(QRect(16, height - 36, width - 32, 36), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Version 3.0"));
  return image;
}
