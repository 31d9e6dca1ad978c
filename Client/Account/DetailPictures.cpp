/*
 * Paints 16x16 pictures in memory with a few QPainter calls each. picture() starts from a
 * transparent canvas and chooses the drawing by index; an index without a case comes back fully
 * transparent. icon() wraps the same image in a QPixmap and so needs a running QGuiApplication.
 */
#include "DetailPictures.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace DetailPictures {

namespace {

// A white field with a dark frame, as the type's control looks.
void field(QPainter& p, const QRect& r) {
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  // An outlined rectangle covers one pixel more each way than its size: {0, 4, 15, 7} paints
  // columns 0 to 15 and rows 4 to 11.
  p.drawRect(r);
}

// The outline uses the pen that field() left set. The arrow is two lines: for (9, 5), columns 10
// to 13 on row 7, then 11 to 12 on row 8.
void dropButton(QPainter& p, int x, int y) {
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(x, y, 5, 6);
  p.setPen(Qt::black);
  p.drawLine(x + 1, y + 2, x + 4, y + 2);
  p.drawLine(x + 2, y + 3, x + 3, y + 3);
}

}  // namespace

QImage picture(int index) {
  QImage image(16, 16, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared before painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  const QColor ink(0, 0, 128);
  switch (index) {
    case 0:  // String
      field(p, {0, 4, 15, 7});
      p.setPen(ink);
      p.drawLine(2, 7, 8, 7);
      break;
    case 1:  // Simple Text
      field(p, {0, 1, 15, 13});
      p.setPen(ink);
      for (int y : {4, 7, 10}) p.drawLine(2, y, 9, y);
      p.setPen(QColor(128, 128, 128));
      p.drawLine(12, 2, 12, 13);
      break;
    case 2:  // Pop-up List
      field(p, {0, 4, 15, 7});
      dropButton(p, 9, 5);
      break;
    case 3:  // Check Box
      field(p, {2, 2, 11, 11});
      p.setPen(QPen(ink, 2));
      p.drawLine(4, 8, 6, 10);
      p.drawLine(6, 10, 11, 4);
      break;
    case 4:  // Pop-up Date Calendar
      field(p, {0, 1, 15, 13});
      p.fillRect(1, 2, 14, 3, QColor(160, 0, 0));
      p.setPen(ink);
      for (int y : {7, 10})
        for (int x = 2; x < 14; x += 3) p.drawPoint(x, y);
      break;
    case 5:  // Time Picker
      p.setPen(QColor(64, 64, 64));
      p.setBrush(Qt::white);
      p.drawEllipse(1, 1, 13, 13);
      p.setPen(ink);
      p.drawLine(7, 7, 7, 3);
      p.drawLine(7, 7, 10, 9);
      break;
    case 6:  // Numeric
      field(p, {0, 4, 15, 7});
      p.setPen(ink);
      p.drawText(QRect(1, 3, 14, 9), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("12"));
      break;
    case kLine:
      p.setPen(QColor(128, 128, 128));
      p.drawLine(1, 7, 14, 7);
      p.setPen(Qt::white);
      p.drawLine(1, 8, 14, 8);
      break;
    case kLabel: {
      QFont f = p.font();
      // A size in pixels keeps the letter independent of the screen's DPI.
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.setPen(ink);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
      break;
    }
    case kVertical:
      p.setPen(QColor(128, 128, 128));
      p.drawLine(7, 1, 7, 14);
      p.setPen(Qt::white);
      p.drawLine(8, 1, 8, 14);
      break;
    case kHorizontal:
      return picture(kLine);
    default:
      break;
  }
  return image;
}

QIcon icon(int index) { return QIcon(QPixmap::fromImage(picture(index))); }

}  // namespace DetailPictures
