/*
 * Lets a level paint itself on an 18 by 18 image, cleared first because new QImage pixels are
 * uninitialised.
 */
#include "LevelIcons.h"

#include <QImage>
#include <QPixmap>

#include "ReportIterator.h"

namespace ReportDesignDialogs {

QIcon levelIcon(const BaseRepIter& level) {
  QImage bitmap(18, 18, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  level.drawIcon(bitmap);
  return QIcon(QPixmap::fromImage(bitmap));
}

}  // namespace ReportDesignDialogs
