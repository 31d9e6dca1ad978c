// A canvas that records what is drawn, with fixed text metrics (7 pixels a
// character, text height = the font's character height), so that tests can
// check a control's drawing exactly and without a display.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"

namespace Ui {

struct RecordedOp {
  enum class Kind {
    FillRect, FrameRect, Rectangle, Line, Polygon, Pixel, FocusRect, InvertRect,
    Text, Image, StretchImage, Bitmap, Clip
  };
  Kind kind = Kind::FillRect;
  Rect rect;                  // area, text clip, image destination, clip
  std::vector<Point> points;  // line ends, polygon corners, pixel position
  Color color = 0;            // fill: brush; line and polygon: pen; text: font; pixel
  Color fillColor = 0;        // polygon and rectangle: brush colour
  BrushStyle brushStyle = BrushStyle::Solid;
  PenMode penMode = PenMode::Copy;
  bool opaque = false;        // text and hatch background
  Color backgroundColor = 0;
  std::string text;
  Font font;
  const ImageList* images = nullptr;
  int imageIndex = -1;
  Size bitmapSize;

  std::string describe() const;
};

class RecordingCanvas final : public Canvas {
public:
  static constexpr int kCharWidth = 7;

  const std::vector<RecordedOp>& ops() const { return fOps; }
  std::vector<RecordedOp> opsOf(RecordedOp::Kind kind) const;
  void clearOps() { fOps.clear(); }
  std::string describe() const;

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
  void originChanged() override {}
  void saveDevice() override {}
  void restoreDevice() override {}

private:
  RecordedOp& add(RecordedOp::Kind kind);
  Rect map(const Rect& r) const { return r.translated(origin().x, origin().y); }
  Point map(Point p) const { return {p.x + origin().x, p.y + origin().y}; }
  std::vector<RecordedOp> fOps;
};

}  // namespace Ui
