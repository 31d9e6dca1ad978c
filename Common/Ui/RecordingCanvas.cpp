/*
 * Each drawing call is turned into a RecordedOp at the end of one list, and nothing is painted.
 * The private add() starts the record with the brush style, pen mode and background state in force
 * at that moment; the calling method then fills in what its shape needs. Positions on the canvas
 * are shifted by the current origin through map(), so records made under different origins can be
 * compared directly. The list keeps drawing order, which pixel() relies on when it reads a colour
 * back.
 */
#include "RecordingCanvas.h"

#include <cstdio>
#include <cstdlib>

namespace Ui {

namespace {

const char* kindName(RecordedOp::Kind k) {
  switch (k) {
    case RecordedOp::Kind::FillRect: return "fillRect";
    case RecordedOp::Kind::FrameRect: return "frameRect";
    case RecordedOp::Kind::Rectangle: return "rectangle";
    case RecordedOp::Kind::Line: return "line";
    case RecordedOp::Kind::Polygon: return "polygon";
    case RecordedOp::Kind::Pixel: return "pixel";
    case RecordedOp::Kind::FocusRect: return "focusRect";
    case RecordedOp::Kind::InvertRect: return "invertRect";
    case RecordedOp::Kind::Text: return "text";
    case RecordedOp::Kind::Image: return "image";
    case RecordedOp::Kind::StretchImage: return "stretchImage";
    case RecordedOp::Kind::Bitmap: return "bitmap";
    case RecordedOp::Kind::Clip: return "clip";
  }
  return "?";
}

// Counts characters, not bytes: a UTF-8 continuation byte has the form 10xxxxxx and is skipped.
// "é" is the bytes C3 A9, so it counts 1 and measures 7 pixels, not 14.
int utf8Length(std::string_view s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// The fixed part goes through the buffer; points and text have no length limit and are appended to
// the string instead. Fill colour, brush style, pen mode and font are left out, so a check on
// those has to read the record itself.
std::string RecordedOp::describe() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s (%d,%d,%d,%d) colour %06X", kindName(kind), rect.left, rect.top,
                rect.right, rect.bottom, static_cast<unsigned>(color));
  std::string s = buf;
  for (const Point& p : points) s += " [" + std::to_string(p.x) + "," + std::to_string(p.y) + "]";
  if (!text.empty()) s += " \"" + text + "\"";
  if (imageIndex >= 0) s += " image " + std::to_string(imageIndex);
  return s;
}

std::vector<RecordedOp> RecordingCanvas::opsOf(RecordedOp::Kind kind) const {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : fOps)
    if (op.kind == kind) out.push_back(op);
  return out;
}

std::string RecordingCanvas::describe() const {
  std::string s;
  for (const RecordedOp& op : fOps) s += op.describe() + "\n";
  return s;
}

// The reference points into the vector and holds only until the next add(), which may move the
// records. Callers finish one record before starting another.
RecordedOp& RecordingCanvas::add(RecordedOp::Kind kind) {
  RecordedOp& op = fOps.emplace_back();
  op.kind = kind;
  op.brushStyle = brush().style;
  op.penMode = pen().mode;
  op.opaque = backgroundMode() == BackgroundMode::Opaque;
  op.backgroundColor = backgroundColor();
  return op;
}

void RecordingCanvas::setClipRect(const Rect& r) { add(RecordedOp::Kind::Clip).rect = map(r); }
// Holds the rectangle as passed in, not its intersection with the clip before it.
void RecordingCanvas::intersectClipRect(const Rect& r) { add(RecordedOp::Kind::Clip).rect = map(r); }
void RecordingCanvas::excludeClipRect(const Rect&) {}
void RecordingCanvas::clearClip() {}

void RecordingCanvas::fillRect(const Rect& r) {
  // A clear brush paints nothing, so no record is made. rectangle() does record in that case,
  // because its outline is still drawn; brushStyle then tells that the inside is empty.
  if (brush().style == BrushStyle::Clear) return;
  RecordedOp& op = add(RecordedOp::Kind::FillRect);
  op.rect = map(r);
  op.color = brush().color;
}

void RecordingCanvas::frameRect(const Rect& r) {
  RecordedOp& op = add(RecordedOp::Kind::FrameRect);
  op.rect = map(r);
  op.color = brush().color;
}

void RecordingCanvas::rectangle(const Rect& r) {
  RecordedOp& op = add(RecordedOp::Kind::Rectangle);
  op.rect = map(r);
  op.color = pen().color;
  op.fillColor = brush().color;
}

void RecordingCanvas::polygon(const std::vector<Point>& points) {
  RecordedOp& op = add(RecordedOp::Kind::Polygon);
  for (const Point& p : points) op.points.push_back(map(p));
  op.color = pen().color;
  op.fillColor = brush().color;
}

void RecordingCanvas::drawSegment(Point from, Point to) {
  RecordedOp& op = add(RecordedOp::Kind::Line);
  op.points = {map(from), map(to)};
  op.color = pen().color;
}

void RecordingCanvas::setPixel(int x, int y, Color c) {
  RecordedOp& op = add(RecordedOp::Kind::Pixel);
  op.points = {map(Point{x, y})};
  op.color = c;
}

// Searches from the newest record back, so the last setPixel() at a spot wins. Fills and lines
// over the spot are not considered, and a spot never set reads as white.
Color RecordingCanvas::pixel(int x, int y) const {
  Point p = map(Point{x, y});
  for (auto it = fOps.rbegin(); it != fOps.rend(); ++it)
    if (it->kind == RecordedOp::Kind::Pixel && it->points[0] == p) return it->color;
  return Colors::clWhite;
}

void RecordingCanvas::drawFocusRect(const Rect& r) { add(RecordedOp::Kind::FocusRect).rect = map(r); }
void RecordingCanvas::invertRect(const Rect& r) { add(RecordedOp::Kind::InvertRect).rect = map(r); }

void RecordingCanvas::textOut(int x, int y, std::string_view text) {
  RecordedOp& op = add(RecordedOp::Kind::Text);
  Point p = map(Point{x, y});
  op.points = {p};
  // The rectangle is worked out from the fixed metrics: "abc" at (10,20) with text height 13 gives
  // (10,20,31,33).
  op.rect = {p.x, p.y, p.x + textWidth(text), p.y + textHeight(text)};
  op.text = std::string(text);
  op.font = font();
  op.color = font().color;
}

void RecordingCanvas::textRect(const Rect& clip, int x, int y, std::string_view text) {
  RecordedOp& op = add(RecordedOp::Kind::Text);
  op.points = {map(Point{x, y})};
  // Here the rectangle is the clip area, not the extent of the text; the text position is in
  // points.
  op.rect = map(clip);
  op.text = std::string(text);
  op.font = font();
  op.color = font().color;
}

int RecordingCanvas::textWidth(std::string_view text) const { return kCharWidth * utf8Length(text); }

int RecordingCanvas::textHeight(std::string_view) const {
  // The sign of the font height is dropped, so -11 and 11 both give 11; a height of 0 falls back
  // to 13.
  int h = std::abs(font().height);
  return h ? h : 13;
}

void RecordingCanvas::drawImage(const ImageList& list, int index, int x, int y) {
  RecordedOp& op = add(RecordedOp::Kind::Image);
  op.points = {map(Point{x, y})};
  // Only the address is kept, so the list must outlive any use of this pointer in the record.
  op.images = &list;
  op.imageIndex = index;
}

void RecordingCanvas::stretchImage(const ImageList& list, int index, Size bitmapSize, Color background,
                                   const Rect& dst) {
  RecordedOp& op = add(RecordedOp::Kind::StretchImage);
  op.rect = map(dst);
  op.images = &list;
  op.imageIndex = index;
  op.bitmapSize = bitmapSize;
  // Replaces the canvas background that add() stored with the one given for this image.
  op.backgroundColor = background;
}

void RecordingCanvas::drawBitmap(const Bitmap&, const Rect& src, const Rect& dst) {
  RecordedOp& op = add(RecordedOp::Kind::Bitmap);
  op.rect = map(dst);
  // The source corners stay unmapped, since they are positions in the bitmap and not on the
  // canvas.
  op.points = {{src.left, src.top}, {src.right, src.bottom}};
}

}  // namespace Ui
