#include "QtCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QPolygon>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "Bitmap.h"
#include "ImageList.h"
#include "QtConvert.h"

namespace Ui {

struct QtCanvas::Impl {
  std::unique_ptr<QPainter> owned;
  QPainter* painter = nullptr;
  QImage* image = nullptr;  // set when the device is an image, for pixel reads
  QTransform base;
  // The last canvas font in Qt's terms and its metrics on the device: a
  // chart asks for the same font's widths hundreds of times.
  std::optional<Font> fontOf;
  QFont qfont;
  std::optional<QFontMetrics> metrics;

  const QFontMetrics& metricsOf(const Font& f);
};

namespace {

QFont toQFont(const Font& f) {
  QFont q(QString::fromStdString(f.name));
  int px = f.height < 0 ? -f.height : (f.height > 0 ? f.height * 4 / 5 : 11);
  q.setPixelSize(px > 0 ? px : 1);
  q.setBold(f.style & fsBold);
  q.setItalic(f.style & fsItalic);
  q.setUnderline(f.style & fsUnderline);
  q.setStrikeOut(f.style & fsStrikeOut);
  return q;
}

Qt::BrushStyle toQtHatch(BrushStyle s) {
  switch (s) {
    case BrushStyle::BDiagonal: return Qt::BDiagPattern;
    case BrushStyle::FDiagonal: return Qt::FDiagPattern;
    case BrushStyle::Cross: return Qt::CrossPattern;
    case BrushStyle::DiagCross: return Qt::DiagCrossPattern;
    case BrushStyle::Horizontal: return Qt::HorPattern;
    case BrushStyle::Vertical: return Qt::VerPattern;
    default: return Qt::SolidPattern;
  }
}

// The pixels of a line from a to b without b (Bresenham).
void segmentPixels(Point a, Point b, QPolygon& out) {
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (x != b.x || y != b.y) {
    out << QPoint(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

// The last pixel of a level or upright line from a to b without b.
Point lastPixel(Point a, Point b) {
  if (a.y == b.y) return {a.x == b.x ? b.x : b.x - (a.x < b.x ? 1 : -1), b.y};
  return {b.x, b.y - (a.y < b.y ? 1 : -1)};
}

// The pen of a one-pixel rule on a page kept as shapes: a pixel wide in the
// page's own units, so a replay that enlarges the page enlarges the rule.
QPen rulePen(const QColor& color) {
  QPen pen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setCosmetic(false);
  return pen;
}

QPen cosmeticPen(const QColor& color) {
  QPen pen(color);
  pen.setWidth(1);
  pen.setCosmetic(true);
  return pen;
}

// Devices that keep what is drawn as shapes rather than pixels.
bool drawsVectors(const QPainter& p) {
  const QPaintEngine* engine = p.paintEngine();
  return engine && engine->type() != QPaintEngine::Raster;
}

}  // namespace

const QFontMetrics& QtCanvas::Impl::metricsOf(const Font& f) {
  if (!fontOf || !(*fontOf == f)) {
    fontOf = f;
    qfont = toQFont(f);
    metrics.emplace(qfont, painter->device());
  }
  return *metrics;
}

QtCanvas::QtCanvas(QPaintDevice* device) : fImpl(std::make_unique<Impl>()) {
  fImpl->owned = std::make_unique<QPainter>(device);
  fImpl->painter = fImpl->owned.get();
  if (device->devType() == QInternal::Image) fImpl->image = static_cast<QImage*>(device);
  fImpl->painter->setRenderHint(QPainter::Antialiasing, false);
  fImpl->base = fImpl->painter->worldTransform();
}

QtCanvas::QtCanvas(QPainter& painter) : fImpl(std::make_unique<Impl>()) {
  fImpl->painter = &painter;
  QPaintDevice* device = painter.device();
  if (device && device->devType() == QInternal::Image) fImpl->image = static_cast<QImage*>(device);
  painter.setRenderHint(QPainter::Antialiasing, false);
  fImpl->base = painter.worldTransform();
}

QtCanvas::~QtCanvas() {
  if (fImpl->owned) fImpl->owned->end();
}

QPainter& QtCanvas::painter() { return *fImpl->painter; }

void QtCanvas::originChanged() {
  fImpl->painter->setWorldTransform(QTransform::fromTranslate(origin().x, origin().y) * fImpl->base);
}

void QtCanvas::saveDevice() { fImpl->painter->save(); }
void QtCanvas::restoreDevice() { fImpl->painter->restore(); }

void QtCanvas::setClipRect(const Rect& r) { fImpl->painter->setClipRect(toQRect(r), Qt::ReplaceClip); }

void QtCanvas::intersectClipRect(const Rect& r) {
  QPainter& p = *fImpl->painter;
  if (p.hasClipping())
    p.setClipRect(toQRect(r), Qt::IntersectClip);
  else
    p.setClipRect(toQRect(r), Qt::ReplaceClip);
}

void QtCanvas::excludeClipRect(const Rect& r) {
  QPainter& p = *fImpl->painter;
  QRegion region;
  if (p.hasClipping()) {
    region = p.clipRegion();
  } else {
    QPaintDevice* d = p.device();
    QRect deviceRect(0, 0, d->width(), d->height());
    region = QRegion(p.worldTransform().inverted().mapRect(deviceRect));
  }
  p.setClipRegion(region.subtracted(QRegion(toQRect(r))), Qt::ReplaceClip);
}

void QtCanvas::clearClip() { fImpl->painter->setClipping(false); }

void QtCanvas::fillRect(const Rect& r) {
  if (r.isEmpty() || brush().style == BrushStyle::Clear) return;
  QPainter& p = *fImpl->painter;
  QRect q = toQRect(r);
  if (brush().style == BrushStyle::Solid) {
    p.fillRect(q, toQColor(brush().color));
    return;
  }
  if (backgroundMode() == BackgroundMode::Opaque) p.fillRect(q, toQColor(backgroundColor()));
  p.fillRect(q, QBrush(toQColor(brush().color), toQtHatch(brush().style)));
}

void QtCanvas::frameRect(const Rect& r) {
  if (r.isEmpty()) return;
  QColor c = toQColor(brush().color);
  QPainter& p = *fImpl->painter;
  p.fillRect(QRect(r.left, r.top, r.width(), 1), c);
  p.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), c);
  p.fillRect(QRect(r.left, r.top, 1, r.height()), c);
  p.fillRect(QRect(r.right - 1, r.top, 1, r.height()), c);
}

void QtCanvas::rectangle(const Rect& r) {
  if (r.isEmpty()) return;
  bool outlined = pen().style != PenStyle::Clear;
  Rect inner = outlined ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}
                        : Rect{r.left, r.top, r.right - 1, r.bottom - 1};
  QPainter& p = *fImpl->painter;
  p.save();
  if (pen().mode == PenMode::Xor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  fillRect(inner);
  p.restore();
  if (outlined) {
    int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    drawSegment({l, t}, {rr, t});
    drawSegment({rr, t}, {rr, b});
    drawSegment({rr, b}, {l, b});
    drawSegment({l, b}, {l, t});
    if (l == rr || t == b) setPixel(rr, b, pen().color);
  }
}

void QtCanvas::polygon(const std::vector<Point>& points) {
  if (points.size() < 2) return;
  QPainter& p = *fImpl->painter;
  if (brush().style != BrushStyle::Clear && points.size() >= 3) {
    QPolygon poly;
    for (const Point& pt : points) poly << QPoint(pt.x, pt.y);
    p.save();
    p.setPen(Qt::NoPen);
    if (pen().mode == PenMode::Xor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (brush().style == BrushStyle::Solid) {
      p.setBrush(toQColor(brush().color));
    } else {
      if (backgroundMode() == BackgroundMode::Opaque) {
        p.setBrush(toQColor(backgroundColor()));
        p.drawPolygon(poly, Qt::OddEvenFill);
      }
      p.setBrush(QBrush(toQColor(brush().color), toQtHatch(brush().style)));
    }
    p.drawPolygon(poly, Qt::OddEvenFill);
    p.restore();
  }
  if (pen().style != PenStyle::Clear) {
    for (size_t i = 0; i < points.size(); ++i) drawSegment(points[i], points[(i + 1) % points.size()]);
  }
}

void QtCanvas::drawSegment(Point from, Point to) {
  if (pen().style == PenStyle::Clear) return;
  QPainter& p = *fImpl->painter;
  const bool vectors = drawsVectors(p);
  // A PDF, a printer or a recorded page keeps every change of state it is
  // given: there the line's pen stays set for the next line (the canvas sets
  // what it draws with before each drawing) instead of being put back after
  // every segment. An exclusive-or pen is always put back.
  const bool keepPen = vectors && pen().mode == PenMode::Copy;
  if (!keepPen) {
    p.save();
    if (pen().mode == PenMode::Xor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  }
  if (pen().width > 1) {
    p.setPen(QPen(toQColor(pen().color), pen().width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from.x, from.y, to.x, to.y);
  } else {
    if (vectors && (from.x == to.x || from.y == to.y)) {
      // Such a device would keep every pixel as a shape of its own: one rule
      // through the middle of the pixel run, a pixel wide with flat ends,
      // covers exactly those pixels, at the scale of the page wherever it
      // is replayed (two rules meet with no gap at their corner). A slanting
      // line stays a staircase of pixels: a viewer draws a straight one of a
      // printer pixel's width far fainter.
      if (from == to) {
        if (!keepPen) p.restore();
        return;
      }
      p.setPen(rulePen(toQColor(pen().color)));
      const Point last = lastPixel(from, to);
      if (from.y == to.y) {
        const qreal y = from.y + 0.5;
        p.drawLine(QPointF(std::min(from.x, last.x), y), QPointF(std::max(from.x, last.x) + 1, y));
      } else {
        const qreal x = from.x + 0.5;
        p.drawLine(QPointF(x, std::min(from.y, last.y)), QPointF(x, std::max(from.y, last.y) + 1));
      }
    } else {
      p.setPen(cosmeticPen(toQColor(pen().color)));
      QPolygon pixels;
      segmentPixels(from, to, pixels);
      p.drawPoints(pixels);
    }
  }
  if (!keepPen) p.restore();
}

void QtCanvas::setPixel(int x, int y, Color c) {
  QPainter& p = *fImpl->painter;
  if (pen().mode == PenMode::Xor) {
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(x, y, 1, 1), toQColor(c));
    p.restore();
  } else {
    p.fillRect(QRect(x, y, 1, 1), toQColor(c));
  }
}

Color QtCanvas::pixel(int x, int y) const {
  if (!fImpl->image) return Colors::clBlack;
  QPoint d = fImpl->painter->worldTransform().map(QPoint(x, y));
  if (!fImpl->image->valid(d)) return Colors::clBlack;
  return fromQRgb(fImpl->image->pixel(d));
}

void QtCanvas::drawFocusRect(const Rect& r) {
  if (r.isEmpty()) return;
  QPolygon dots;
  auto add = [&](int x, int y) {
    if (((x + y) & 1) == 0) dots << QPoint(x, y);
  };
  for (int x = r.left; x < r.right; ++x) add(x, r.top);
  if (r.bottom - 1 > r.top)
    for (int x = r.left; x < r.right; ++x) add(x, r.bottom - 1);
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    add(r.left, y);
    if (r.right - 1 > r.left) add(r.right - 1, y);
  }
  QPainter& p = *fImpl->painter;
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  QPen qpen(Qt::white);
  qpen.setWidth(1);
  qpen.setCosmetic(true);
  p.setPen(qpen);
  p.drawPoints(dots);
  p.restore();
}

void QtCanvas::invertRect(const Rect& r) {
  QPainter& p = *fImpl->painter;
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(toQRect(r), Qt::white);
  p.restore();
}

void QtCanvas::textOut(int x, int y, std::string_view text) {
  QPainter& p = *fImpl->painter;
  const QFontMetrics& fm = fImpl->metricsOf(font());
  QString s = toQString(text);
  if (backgroundMode() == BackgroundMode::Opaque)
    p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), toQColor(backgroundColor()));
  p.save();
  p.setFont(fImpl->qfont);
  p.setPen(toQColor(font().color));
  p.drawText(x, y + fm.ascent(), s);
  p.restore();
}

void QtCanvas::textRect(const Rect& clip, int x, int y, std::string_view text) {
  QPainter& p = *fImpl->painter;
  const QFontMetrics& fm = fImpl->metricsOf(font());
  const QString s = toQString(text);
  const QRect box = toQRect(clip);
  p.save();
  // A page kept as shapes writes every clip out again with the state after
  // it: a text wholly inside its box needs none. An underline or a
  // strike-out lies outside the letters' ink, so such a text is clipped.
  const bool decorated = fImpl->qfont.underline() || fImpl->qfont.strikeOut();
  if (!drawsVectors(p) || decorated || !box.contains(fm.boundingRect(s).translated(x, y + fm.ascent()))) {
    if (p.hasClipping())
      p.setClipRect(box, Qt::IntersectClip);
    else
      p.setClipRect(box);
  }
  if (backgroundMode() == BackgroundMode::Opaque) p.fillRect(box, toQColor(backgroundColor()));
  p.setFont(fImpl->qfont);
  p.setPen(toQColor(font().color));
  p.drawText(x, y + fm.ascent(), s);
  p.restore();
}

int QtCanvas::textWidth(std::string_view text) const {
  return fImpl->metricsOf(font()).horizontalAdvance(toQString(text));
}

int QtCanvas::textHeight(std::string_view) const { return fImpl->metricsOf(font()).height(); }

void QtCanvas::drawImage(const ImageList& list, int index, int x, int y) {
  list.draw(*fImpl->painter, index, x, y);
}

void QtCanvas::stretchImage(const ImageList& list, int index, Size bitmapSize, Color background,
                            const Rect& dst) {
  if (bitmapSize.width <= 0 || bitmapSize.height <= 0 || dst.isEmpty()) return;
  QImage bitmap(bitmapSize.width, bitmapSize.height, QImage::Format_RGB32);
  bitmap.fill(toQColor(background));
  {
    QPainter bp(&bitmap);
    list.draw(bp, index, 0, 0);
  }
  fImpl->painter->drawImage(toQRect(dst), bitmap);
}

void QtCanvas::drawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst) {
  if (bitmap.isNull() || dst.isEmpty()) return;
  fImpl->painter->drawImage(toQRect(dst), bitmap.image(), toQRect(src));
}

}  // namespace Ui
