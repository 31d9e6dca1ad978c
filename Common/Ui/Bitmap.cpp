/*
 * Wraps a QImage held by pointer, so the header needs only a forward declaration. Canvases from
 * canvas() paint straight into that image, and pixel() reads it back.
 */
#include "Bitmap.h"

#include <QImage>

#include "QtCanvas.h"
#include "QtConvert.h"

namespace Ui {

Bitmap::Bitmap() : fImage(std::make_unique<QImage>()) {}

Bitmap::Bitmap(int width, int height, Color fill) : fImage(std::make_unique<QImage>()) {
  setSize(width, height, fill);
}

Bitmap::Bitmap(const QImage& image)
    : fImage(std::make_unique<QImage>(image.convertToFormat(QImage::Format_RGB32))) {}

// QImage shares its pixels until one side is written to, so the copy is cheap and still
// independent.
Bitmap::Bitmap(const Bitmap& other) : fImage(std::make_unique<QImage>(*other.fImage)) {}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  *fImage = *other.fImage;
  return *this;
}

// Defined here because unique_ptr needs the complete QImage type to delete it.
Bitmap::~Bitmap() = default;

int Bitmap::width() const { return fImage->width(); }
int Bitmap::height() const { return fImage->height(); }
bool Bitmap::isNull() const { return fImage->isNull(); }

// Sizes below 1 are raised to 1: (0, 20) gives a 1 x 20 picture.
void Bitmap::setSize(int width, int height, Color fill) {
  *fImage = QImage(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
  fImage->fill(toQColor(fill));
}

Color Bitmap::pixel(int x, int y) const {
  // This also covers a null image, which has no valid position.
  if (!fImage->valid(x, y)) return Colors::clBlack;
  return fromQRgb(fImage->pixel(x, y));
}

std::unique_ptr<Canvas> Bitmap::canvas() { return std::make_unique<QtCanvas>(fImage.get()); }

QImage& Bitmap::image() { return *fImage; }
const QImage& Bitmap::image() const { return *fImage; }

}  // namespace Ui
