/*
 * Paints the client's pictures with QPainter into QImages, so no image files are needed. Each
 * public function makes its own image, paints it from back to front and returns it by value, with
 * no state kept between calls. The square pictures start transparent, while the splash starts
 * white. The program's sign scales with the rectangle it is given and is shared by programPicture
 * and splashPicture. Tool pictures are laid out on a grid of 20 units and scaled to the wanted
 * size.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kDeep(0x1F, 0x4E, 0x8C);
const QColor kLight(0x4A, 0x90, 0xD9);
const QColor kAccent(0xF2, 0xA9, 0x00);

// QImage leaves the pixels of a new image uninitialised, so without the fill stray colours would
// show around the painted shapes.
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
  // Bars are placed in eighths of the width, vertically too, so r should be square. For a width of
  // 96, u is 12 and the bars run from 12 to 54, 30 to 72 and 48 to 84, each starting 18 further
  // right.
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
  // One pixel is kept free on each side: size 32 gives a tile from 1 to 31.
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
  // For size 100 the head ends at y 48 and the shoulders run from 52 to 96, which leaves a narrow
  // gap between them.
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
  // Only the band and the text widths follow the image size; the sign and the title sit at fixed
  // pixels. The sign ends at y 136, so the band stays clear of it from a height of 172 up.
  p.fillRect(QRect(0, height - 36, width, 36), band);
  drawSign(p, QRectF(24, 40, 96, 96));
  QFont title = p.font();
  title.setPixelSize(40);
  title.setBold(true);
  p.setFont(title);
  p.setPen(kDeep);
  p.drawText(QRect(136, 50, width - 150, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TOLM:client"));
  // This copies the title's font, so bold has to be switched off again.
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

namespace {

void page(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
  // Text lines stop short of the lower edge: a page from 2.5 to 14.5 gets them at 5.5, 8, 10.5 and
  // 13.
  for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void window(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  // The title stripe starts half a unit in, where the one-unit outline ends, so the left and top
  // edges stay visible.
  p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, 3), kDeep);
}

}  // namespace

QImage toolPicture(ToolPicture kind, int size) {
  QImage image = blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on the coordinates are grid units, and pen widths scale with them. At size 20 a
  // one-unit pen centred on 2.5 covers exactly the pixel from 2 to 3, hence the many halves below.
  p.scale(size / 20.0, size / 20.0);
  switch (kind) {
    case ToolPicture::Cut:
      p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
      p.drawLine(QPointF(6, 2), QPointF(13, 13));
      p.drawLine(QPointF(14, 2), QPointF(7, 13));
      p.setPen(QPen(kDeep, 1.8));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(6, 15.5), 2.8, 2.8);
      p.drawEllipse(QPointF(14, 15.5), 2.8, 2.8);
      break;
    case ToolPicture::Copy:
      page(p, QRectF(2.5, 2.5, 10, 12));
      // The second page must be drawn last, as its white fill hides the corner of the first;
      // Cascade relies on the same order.
      page(p, QRectF(7.5, 6.5, 10, 12));
      break;
    case ToolPicture::Paste:
      p.setPen(QPen(QColor(0x6B, 0x4A, 0x1E), 1));
      p.setBrush(QColor(0xC8, 0x96, 0x50));
      p.drawRoundedRect(QRectF(2.5, 3.5, 12, 15), 1.5, 1.5);
      p.setBrush(QColor(0x90, 0x90, 0x90));
      p.drawRect(QRectF(5.5, 1.5, 6, 3));
      page(p, QRectF(8.5, 7.5, 9, 11));
      break;
    case ToolPicture::Cascade:
      window(p, QRectF(1.5, 1.5, 11, 9));
      window(p, QRectF(4.5, 4.5, 11, 9));
      window(p, QRectF(7.5, 8.5, 11, 9));
      break;
    case ToolPicture::TileHorizontal:
      window(p, QRectF(1.5, 1.5, 17, 8));
      window(p, QRectF(1.5, 10.5, 17, 8));
      break;
    case ToolPicture::TileVertical:
      window(p, QRectF(1.5, 1.5, 8, 17));
      window(p, QRectF(10.5, 1.5, 8, 17));
      break;
  }
  return image;
}
