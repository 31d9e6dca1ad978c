// An off-screen 24-bit picture (kept as a 32-bit RGB image) that a canvas can
// paint into and that canvases can copy from.
#pragma once

#include <memory>

#include "Color.h"

class QImage;

namespace Ui {

class Canvas;

class Bitmap {
public:
  Bitmap();
  Bitmap(int width, int height, Color fill = Colors::clWhite);
  explicit Bitmap(const QImage& image);
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  ~Bitmap();

  int width() const;
  int height() const;
  bool isNull() const;
  // New size; the picture is cleared to fill.
  void setSize(int width, int height, Color fill = Colors::clWhite);
  Color pixel(int x, int y) const;

  // A canvas painting into the bitmap; the bitmap must outlive it, and no
  // other canvas may paint into the bitmap at the same time.
  std::unique_ptr<Canvas> canvas();

  QImage& image();
  const QImage& image() const;

private:
  std::unique_ptr<QImage> fImage;
};

}  // namespace Ui
