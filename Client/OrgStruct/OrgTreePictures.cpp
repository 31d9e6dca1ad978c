/*
 * Paints the three tree pictures with QPainter instead of loading them from files. Each one starts
 * from a transparent square, and addOrgTreePictures puts them into the list in the order the
 * tree's image constants expect.
 */
#include "OrgTreePictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Ui/ImageList.h"

namespace OrgStructPicker {

namespace {

constexpr int kSize = 16;

QImage blank() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  return image;
}

QImage folderPicture(bool open) {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor edge(150, 110, 20);
  p.setPen(QPen(edge, 1));
  p.setBrush(QColor(230, 185, 70));
  QPainterPath back;
  // Half coordinates put the one-pixel outline on pixel centres, which keeps it sharp with
  // antialiasing on.
  back.moveTo(1.5, 3.5);
  back.lineTo(6.5, 3.5);
  back.lineTo(7.5, 5.5);
  back.lineTo(14.5, 5.5);
  back.lineTo(14.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(250, 215, 110));
  if (open) {
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(4.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    p.drawPath(front);
  } else {
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
  }
  return image;
}

// Three boxes of an organisation chart under one.
QImage orgNodePicture() {
  QImage image = blank();
  QPainter p(&image);
  const QColor edge(30, 60, 120);
  p.setPen(QPen(edge, 1));
  p.drawLine(8, 5, 8, 8);
  p.drawLine(3, 8, 13, 8);
  p.drawLine(3, 8, 3, 10);
  p.drawLine(13, 8, 13, 10);
  p.drawLine(8, 8, 8, 10);
  p.setBrush(QColor(70, 130, 210));
  // The outline adds one pixel each way: width 6 from x = 5 covers columns 5 to 11.
  p.drawRect(5, 1, 6, 4);
  p.setBrush(QColor(150, 190, 240));
  p.drawRect(0, 10, 5, 4);
  p.drawRect(6, 10, 4, 4);
  p.drawRect(11, 10, 4, 4);
  return image;
}

}  // namespace

void addOrgTreePictures(Ui::ImageList& list) {
  // The open folder must come first, since kSelectedFolderImage is 0.
  list.add(folderPicture(true));
  list.add(orgNodePicture());
  list.add(folderPicture(false));
}

}  // namespace OrgStructPicker
