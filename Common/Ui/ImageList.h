// A list of equally sized images drawn with a transparent colour, as the
// window library's image lists are.
#pragma once

#include <memory>

#include "Color.h"

class QImage;
class QPainter;

namespace Ui {

class ImageList {
public:
  ImageList(int width, int height);
  ~ImageList();
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;

  int width() const { return fWidth; }
  int height() const { return fHeight; }
  int count() const;

  // Adds an image; the colour of its top-left pixel becomes transparent. An
  // image wider than the list is split into several. Returns the first index.
  int addMasked(const QImage& image);
  // Adds an image with the given transparent colour.
  int addMasked(const QImage& image, Color transparent);
  // Adds an image as it is (its alpha channel is kept).
  int add(const QImage& image);
  void replace(int index, const QImage& image);
  void clear();

  // The image with transparency; a null image for a bad index.
  QImage image(int index) const;
  // Paints image index with its top-left corner at (x, y); nothing for a bad index.
  void draw(QPainter& painter, int index, int x, int y) const;

private:
  struct Impl;
  int fWidth;
  int fHeight;
  std::unique_ptr<Impl> fImpl;
};

}  // namespace Ui
