// The drawing interface of every owner-drawn control, with the window system's
// rules: filled rectangles leave out their right and bottom edges, a line leaves
// out its end point, rectangles draw their pen inside, polygons fill in
// alternate mode. One implementation paints through Qt (screen, images, PDF,
// printers); the other records the calls for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Color.h"
#include "Font.h"
#include "Geometry.h"

namespace Ui {

class Bitmap;
class ImageList;

enum class PenStyle { Solid, Clear };
enum class PenMode { Copy, Xor };
enum class BrushStyle { Solid, Clear, BDiagonal, FDiagonal, Cross, DiagCross, Horizontal, Vertical };
enum class BackgroundMode { Transparent, Opaque };

struct Pen {
  Color color = Colors::clBlack;
  int width = 1;
  PenStyle style = PenStyle::Solid;
  PenMode mode = PenMode::Copy;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  Color color = Colors::clWhite;
  BrushStyle style = BrushStyle::Solid;
  friend bool operator==(const Brush&, const Brush&) = default;
};

class Canvas {
public:
  virtual ~Canvas();

  // State. Choosing a solid brush makes text and hatch backgrounds opaque in
  // the brush colour, any other brush makes them transparent, as the window
  // library does; setBackgroundMode and setBackgroundColor override that.
  const Pen& pen() const { return fPen; }
  const Brush& brush() const { return fBrush; }
  const Font& font() const { return fFont; }
  BackgroundMode backgroundMode() const { return fBackgroundMode; }
  Color backgroundColor() const { return fBackgroundColor; }
  void setPen(const Pen& pen) { fPen = pen; }
  void setPenColor(Color c) { fPen.color = c; }
  void setPenMode(PenMode m) { fPen.mode = m; }
  void setBrush(const Brush& brush);
  void setBrushColor(Color c) { setBrush({c, fBrush.style}); }
  void setFont(const Font& font) { fFont = font; }
  void setBackgroundMode(BackgroundMode m) { fBackgroundMode = m; }
  void setBackgroundColor(Color c) { fBackgroundColor = c; }
  Point penPosition() const { return fPenPos; }

  // Saves and restores pen, brush, font, background, origin and clip.
  void save();
  void restore();

  // Logical origin: drawing at (x, y) lands at origin + (x, y).
  Point origin() const { return fOrigin; }
  void setOrigin(Point p);

  // Clip rectangles in logical coordinates.
  virtual void setClipRect(const Rect& r) = 0;
  virtual void intersectClipRect(const Rect& r) = 0;
  virtual void excludeClipRect(const Rect& r) = 0;
  virtual void clearClip() = 0;

  // Primitives.
  virtual void fillRect(const Rect& r) = 0;
  virtual void frameRect(const Rect& r) = 0;
  virtual void rectangle(const Rect& r) = 0;
  void moveTo(int x, int y) { fPenPos = {x, y}; }
  void lineTo(int x, int y);
  void polyline(const std::vector<Point>& points);
  virtual void polygon(const std::vector<Point>& points) = 0;
  virtual void setPixel(int x, int y, Color c) = 0;
  virtual Color pixel(int x, int y) const = 0;
  virtual void drawFocusRect(const Rect& r) = 0;
  virtual void invertRect(const Rect& r) = 0;
  // Raised or sunken frame, width pixels thick, drawn inside r; r shrinks by
  // the width. The pen is left as it was.
  void frame3D(Rect& r, Color topLeft, Color bottomRight, int width);

  // Text, UTF-8; (x, y) is the top-left corner of the text cell.
  virtual void textOut(int x, int y, std::string_view text) = 0;
  // The text clipped to clip; with an opaque background clip is filled first.
  virtual void textRect(const Rect& clip, int x, int y, std::string_view text) = 0;
  virtual int textWidth(std::string_view text) const = 0;
  virtual int textHeight(std::string_view text) const = 0;

  // Images and bitmaps.
  virtual void drawImage(const ImageList& list, int index, int x, int y) = 0;
  // The image painted on a bitmapSize bitmap filled with background, that
  // bitmap stretched onto dst.
  virtual void stretchImage(const ImageList& list, int index, Size bitmapSize, Color background,
                            const Rect& dst) = 0;
  virtual void drawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst) = 0;

protected:
  Canvas() = default;
  // One line segment without its end pixel, in logical coordinates.
  virtual void drawSegment(Point from, Point to) = 0;
  virtual void originChanged() = 0;
  virtual void saveDevice() = 0;
  virtual void restoreDevice() = 0;

private:
  struct State {
    Pen pen;
    Brush brush;
    Font font;
    BackgroundMode backgroundMode;
    Color backgroundColor;
    Point origin;
  };
  Pen fPen;
  Brush fBrush;
  Font fFont;
  BackgroundMode fBackgroundMode = BackgroundMode::Opaque;
  Color fBackgroundColor = Colors::clWhite;
  Point fPenPos;
  Point fOrigin;
  std::vector<State> fSaved;
};

}  // namespace Ui
