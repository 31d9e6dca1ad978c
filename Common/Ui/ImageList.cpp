/*
 * Stores pictures of one fixed size as 32-bit images whose alpha channel carries the transparency.
 * Both addMasked() forms turn the key colour into transparent pixels and end in add(), which cuts
 * wide images into pieces. An index is a position in the vector, so clear() makes earlier ones
 * invalid.
 */
#include "ImageList.h"

#include <QImage>
#include <QPainter>
#include <vector>

#include "QtConvert.h"

namespace Ui {

struct ImageList::Impl {
  std::vector<QImage> images;
};

ImageList::ImageList(int width, int height)
    : fWidth(width), fHeight(height), fImpl(std::make_unique<Impl>()) {}

ImageList::~ImageList() = default;

int ImageList::count() const { return static_cast<int>(fImpl->images.size()); }

int ImageList::add(const QImage& image) {
  int first = count();
  QImage source = image.convertToFormat(QImage::Format_ARGB32);
  // With a list width of 16, an image 48 wide gives 3 pieces and one 40 wide gives 2, its last 8
  // columns being dropped. The fWidth test avoids a division by zero.
  int pieces = source.width() > fWidth && fWidth > 0 ? source.width() / fWidth : 1;
  for (int i = 0; i < pieces; ++i) {
    QImage piece(fWidth, fHeight, QImage::Format_ARGB32);
    piece.fill(Qt::transparent);
    QPainter p(&piece);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, source, i * fWidth, 0, fWidth, fHeight);
    p.end();
    fImpl->images.push_back(piece);
  }
  return first;
}

int ImageList::addMasked(const QImage& image) {
  // A null image has no corner pixel to read.
  if (image.isNull()) return -1;
  return addMasked(image, fromQRgb(image.pixel(0, 0)));
}

int ImageList::addMasked(const QImage& image, Color transparent) {
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is left out of the comparison; matching pixels become 0, which is fully transparent.
  QRgb key = toQColor(transparent).rgb() & 0xFFFFFF;
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return add(masked);
}

void ImageList::replace(int index, const QImage& image) {
  if (index < 0 || index >= count()) return;
  // Unlike add(), this does not split: a larger image is cut to the list's size.
  QImage piece(fWidth, fHeight, QImage::Format_ARGB32);
  piece.fill(Qt::transparent);
  QPainter p(&piece);
  p.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
  p.end();
  fImpl->images[static_cast<size_t>(index)] = piece;
}

void ImageList::clear() { fImpl->images.clear(); }

QImage ImageList::image(int index) const {
  if (index < 0 || index >= count()) return QImage();
  return fImpl->images[static_cast<size_t>(index)];
}

void ImageList::draw(QPainter& painter, int index, int x, int y) const {
  if (index < 0 || index >= count()) return;
  painter.drawImage(x, y, fImpl->images[static_cast<size_t>(index)]);
}

}  // namespace Ui
