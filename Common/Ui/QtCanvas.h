// Canvas on a QPainter: widgets in their paint events, images, PDF writers and
// printers. Antialiasing is off so that pixels land where the rules say.
#pragma once

#include <memory>

#include "Canvas.h"

class QPainter;
class QPaintDevice;

namespace Ui {

class QtCanvas final : public Canvas {
public:
  // Paints on device with a painter of its own, ended with the canvas.
  explicit QtCanvas(QPaintDevice* device);
  // Paints through a painter that is already active (a widget's paint event).
  explicit QtCanvas(QPainter& painter);
  ~QtCanvas() override;

  QPainter& painter();

  void setClipRect(const Rect& r) override;
  void intersectClipRect(const Rect& r) override;
  void excludeClipRect(const Rect& r) override;
  void clearClip() override;

  void fillRect(const Rect& r) override;
  void frameRect(const Rect& r) override;
  void rectangle(const Rect& r) override;
  void polygon(const std::vector<Point>& points) override;
  void setPixel(int x, int y, Color c) override;
  Color pixel(int x, int y) const override;
  void drawFocusRect(const Rect& r) override;
  void invertRect(const Rect& r) override;

  void textOut(int x, int y, std::string_view text) override;
  void textRect(const Rect& clip, int x, int y, std::string_view text) override;
  int textWidth(std::string_view text) const override;
  int textHeight(std::string_view text) const override;

  void drawImage(const ImageList& list, int index, int x, int y) override;
  void stretchImage(const ImageList& list, int index, Size bitmapSize, Color background,
                    const Rect& dst) override;
  void drawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst) override;

protected:
  void drawSegment(Point from, Point to) override;
  void originChanged() override;
  void saveDevice() override;
  void restoreDevice() override;

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};

}  // namespace Ui
