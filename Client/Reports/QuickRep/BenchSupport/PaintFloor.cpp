/*
 * Turns painter calls into a flat list of operations and replays that list into a PDF under a
 * stopwatch. A RecordingPrinter hands out a QPainter on a RecordingDevice, whose engine maps
 * primitives to sheet coordinates and appends operations holding indices into the recording's
 * pools. Pages are only marks in that list: newPage and finish store its current length, and
 * drawOnto replays up to the last mark. So finish has to come before drawOnto, or the last page is
 * left out. The recording is held by reference and must outlive the printer drawing into it.
 */
#include "PaintFloor.h"

#include <QHash>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "Stopwatch.h"

namespace PrintBench {

namespace {

template <class T>
std::uint16_t indexIn(std::vector<T>& pool, const T& value) {
  // Few distinct pens, brushes and fonts: the latest ones are the likeliest.
  for (std::size_t i = pool.size(); i-- > 0;)
    if (pool[i] == value) return static_cast<std::uint16_t>(i);
  // Entries are only ever appended, so the indices already stored in operations stay valid.
  pool.push_back(value);
  return static_cast<std::uint16_t>(pool.size() - 1);
}

}  // namespace

std::uint16_t PageRecording::penIndex(const QPen& pen) { return indexIn(fPens, pen); }
std::uint16_t PageRecording::brushIndex(const QBrush& brush) { return indexIn(fBrushes, brush); }
std::uint16_t PageRecording::fontIndex(const QFont& font) { return indexIn(fFonts, font); }

std::uint32_t PageRecording::textIndex(const QString& text) {
  // The pool's size is the index a new text will get; for a known text try_emplace ignores it and
  // the stored index is returned, so map and pool stay in step.
  const auto [at, added] = fTextIds.try_emplace(text, static_cast<std::uint32_t>(fTexts.size()));
  if (added) fTexts.push_back(text);
  return at->second;
}

std::uint32_t PageRecording::imageIndex(const QImage& image) {
  // Different pictures may share this key, so it only narrows the search: the multimap keeps every
  // candidate and the full comparison below decides.
  const std::size_t key = qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes())) ^
                          (static_cast<std::size_t>(image.width()) << 16) ^ static_cast<std::size_t>(image.height());
  const auto [first, last] = fImageIds.equal_range(key);
  for (auto at = first; at != last; ++at)
    if (fImages[at->second] == image) return at->second;
  // A deep copy: the floor holds each distinct picture once, as one image.
  fImages.push_back(image.copy());
  fImageIds.emplace(key, static_cast<std::uint32_t>(fImages.size() - 1));
  return static_cast<std::uint32_t>(fImages.size() - 1);
}

void PageRecording::addPoint(std::uint16_t pen, float x, float y) {
  // Operations before this mark belong to finished pages; the first point of a page must not
  // lengthen the last line of the page before.
  const std::size_t pageStart = fPageEnds.empty() ? 0 : fPageEnds.back();
  if (fOps.size() > pageStart) {
    Op& last = fOps.back();
    if (last.kind == Kind::Line && last.pen == pen) {
      const bool point = last.x1 == last.x2 && last.y1 == last.y2;
      const float dx = x - last.x2, dy = y - last.y2;
      // A single point may grow either way, a line only onward along its own axis. Points (10,5),
      // (11,5), (12,5) in one pen become one line from 10 to 12; a further (11,5) gives dx = -1
      // against a length of 2, a negative product, and so starts a new operation.
      const bool across = dy == 0 && (dx == 1 || dx == -1) && (point || (last.y1 == last.y2 && (last.x2 - last.x1) * dx > 0));
      const bool down = dx == 0 && (dy == 1 || dy == -1) && (point || (last.x1 == last.x2 && (last.y2 - last.y1) * dy > 0));
      if (across || down) {
        last.x2 = x;
        last.y2 = y;
        return;
      }
    }
  }
  fOps.push_back({Kind::Line, pen, 0, 0, x, y, x, y, 0});
}

// Records what a painter draws, moved onto the sheet; clipping is left out.
class RecordingEngine final : public QPaintEngine {
public:
  // Claiming all features keeps QPainter from emulating any of them, so primitives arrive in
  // logical coordinates and the engine applies the transformation itself.
  explicit RecordingEngine(PageRecording& recording) : QPaintEngine(AllFeatures), fRecording(recording) {}

  bool begin(QPaintDevice*) override {
    // Default pen, brush and font get pool entries at once, so an operation recorded before any
    // state change still has valid indices.
    fPen = fRecording.penIndex(QPen());
    fBrush = fRecording.brushIndex(QBrush());
    fFont = fRecording.fontIndex(QFont());
    fTransform = QTransform();
    fTransformed = false;
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyPen) fPen = fRecording.penIndex(state.pen());
    if (dirty & DirtyBrush) fBrush = fRecording.brushIndex(state.brush());
    if (dirty & DirtyFont) fFont = fRecording.fontIndex(state.font());
    // Moves are folded into the recorded coordinates and lose nothing. Anything beyond a move,
    // such as scaling or rotation, also sets the flag that makes later operations count as
    // transformed.
    if (dirty & DirtyTransform) {
      fTransform = state.transform();
      fTransformed = fTransform.type() > QTransform::TxTranslate;
    }
  }

  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      const QLineF line = fTransform.map(lines[i]);
      // The rectangle serves only to carry the two ends: built from two points it is not
      // normalized, so a rising line keeps its negative height and its direction.
      add(PageRecording::Kind::Line, QRectF(line.p1(), line.p2()), 0);
    }
  }
  void drawPoints(const QPointF* points, int count) override {
    if (fTransformed) fRecording.fTransformed += static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
      const QPointF at = fTransform.map(points[i]);
      fRecording.addPoint(fPen, static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) add(PageRecording::Kind::Rect, fTransform.mapRect(rects[i]), 0);
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    // The item's own font counts here, not the one last set in updateState. The empty rectangle
    // below puts the baseline start into x1, y1, where drawOnto reads it.
    fFont = fRecording.fontIndex(item.font());
    const QPointF baseline = fTransform.map(at);
    add(PageRecording::Kind::Text, QRectF(baseline, baseline), fRecording.textIndex(item.text()));
  }
  void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags) override {
    // Only the part shown is pooled, so a picture drawn whole and a crop of it are two entries,
    // while the same crop drawn twice is one.
    const QImage part = source == QRectF(image.rect()) ? image : image.copy(source.toAlignedRect());
    add(PageRecording::Kind::Image, fTransform.mapRect(rect), fRecording.imageIndex(part));
  }
  void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override {
    drawImage(rect, pixmap.toImage(), source, Qt::AutoColor);
  }
  void drawPath(const QPainterPath& path) override {
    // Paths are stored already mapped and without a search for equal ones; the bounding rectangle
    // in the operation is not used when drawOnto replays it.
    fRecording.fPaths.push_back(fTransform.map(path));
    add(PageRecording::Kind::Path, fRecording.fPaths.back().boundingRect(),
        static_cast<std::uint32_t>(fRecording.fPaths.size() - 1));
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    fRecording.fPolygons.push_back(fTransform.map(QPolygonF(QList<QPointF>(points, points + count))));
    add(mode == PolylineMode ? PageRecording::Kind::Polyline : PageRecording::Kind::Polygon,
        fRecording.fPolygons.back().boundingRect(), static_cast<std::uint32_t>(fRecording.fPolygons.size() - 1));
  }

private:
  void add(PageRecording::Kind kind, const QRectF& where, std::uint32_t item) {
    if (fTransformed) ++fRecording.fTransformed;
    fRecording.add({kind, fPen, fBrush, fFont, static_cast<float>(where.left()), static_cast<float>(where.top()),
                    static_cast<float>(where.right()), static_cast<float>(where.bottom()), item});
  }

  PageRecording& fRecording;
  std::uint16_t fPen = 0, fBrush = 0, fFont = 0;
  QTransform fTransform;
  bool fTransformed = false;
};

// A sheet of the printer's size and resolution that records.
class RecordingDevice final : public QPaintDevice {
public:
  RecordingDevice(PageRecording& recording, QSize size, int dpi)
      : fEngine(std::make_unique<RecordingEngine>(recording)), fSize(size), fDpi(dpi) {}
  ~RecordingDevice() override = default;

  QPaintEngine* paintEngine() const override { return fEngine.get(); }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return fSize.width();
      case PdmHeight: return fSize.height();
      case PdmWidthMM: return static_cast<int>(std::lround(fSize.width() * 25.4 / fDpi));
      case PdmHeightMM: return static_cast<int>(std::lround(fSize.height() * 25.4 / fDpi));
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return fDpi;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

private:
  std::unique_ptr<RecordingEngine> fEngine;
  QSize fSize;
  int fDpi;
};

namespace {

QSize sheetPixels(const ReportPage& page, int dpi) {
  const double perInch = page.units == ReportUnits::Millimetres ? 25.4 : 1.0;
  // A 210 mm wide page at 600 dpi gives 210 * 600 / 25.4 = 4960.6, so 4961 pixels; units other
  // than millimetres count as inches.
  return {static_cast<int>(std::lround(page.width() * dpi / perInch)),
          static_cast<int>(std::lround(page.length() * dpi / perInch))};
}

}  // namespace

// Making the painter starts the engine, so the device must exist first. The order of the members
// sees to that, and also destroys the painter before the device.
RecordingPrinter::RecordingPrinter(PageRecording& recording, const ReportPage& page, int dpi)
    : ReportPrinter(page), fDpi(dpi), fDevice(std::make_unique<RecordingDevice>(recording, sheetPixels(page, dpi), dpi)),
      fPainter(std::make_unique<QPainter>(fDevice.get())), fRecording(recording) {}

RecordingPrinter::~RecordingPrinter() {
  if (fPainter->isActive()) fPainter->end();
}

// The painter stays active across pages, so its pen, font and other state carry over as they do on
// a real printer.
void RecordingPrinter::newPage() { fRecording.endPage(); }

bool RecordingPrinter::finish() {
  // A second finish, or one after abort, returns false here and so adds no extra page mark.
  if (!fPainter->isActive()) return false;
  fPainter->end();
  fRecording.endPage();
  return true;
}

void RecordingPrinter::abort() {
  // No page mark is set, so operations since the last one stay in the list but are never replayed.
  if (fPainter->isActive()) fPainter->end();
}

PageRecording::Drawn PageRecording::drawOnto(const QString& path, const ReportPage& page, int dpi) const {
  const Stopwatch watch;
  {
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    QPageLayout layout(page.pageSize(),
                       page.orientation == ReportOrientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(), QPageLayout::Millimeter, QMarginsF());
    layout.setMode(QPageLayout::FullPageMode);
    writer.setPageLayout(layout);
    QPainter painter(&writer);
    // No index equals -1, so the first use of each always sets it. The painter keeps its state
    // over writer.newPage, so these need no reset per page.
    int pen = -1, brush = -1, font = -1;
    std::size_t next = 0;
    for (std::size_t p = 0; p < fPageEnds.size(); ++p) {
      if (p > 0) writer.newPage();
      for (; next < fPageEnds[p]; ++next) {
        const Op& op = fOps[next];
        if (op.pen != pen) painter.setPen(fPens[static_cast<std::size_t>(pen = op.pen)]);
        const QRectF where(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2));
        switch (op.kind) {
          case Kind::Line:
            // Kept as drawn: a rectangle of the ends would swap a rising line's.
            if (op.x1 == op.x2 && op.y1 == op.y2)
              painter.drawPoint(QPointF(op.x1, op.y1));
            else
              painter.drawLine(QLineF(op.x1, op.y1, op.x2, op.y2));
            break;
          case Kind::Text:
            if (op.font != font) painter.setFont(fFonts[static_cast<std::size_t>(font = op.font)]);
            painter.drawText(where.topLeft(), fTexts[op.item]);
            break;
          case Kind::Image: painter.drawImage(where, fImages[op.item]); break;
          default:
            // Only the filled or outlined shapes get here; lines, texts and pictures skip the
            // brush, so a brush change between them costs the floor nothing.
            if (op.brush != brush) painter.setBrush(fBrushes[static_cast<std::size_t>(brush = op.brush)]);
            if (op.kind == Kind::Rect) painter.drawRect(where);
            else if (op.kind == Kind::Path) painter.drawPath(fPaths[op.item]);
            else if (op.kind == Kind::Polygon) painter.drawPolygon(fPolygons[op.item]);
            else painter.drawPolyline(fPolygons[op.item]);
        }
      }
    }
    painter.end();
  }
  Drawn drawn;
  // Read only after the block above has destroyed the writer, so the time includes completing the
  // file and the size below is the final one.
  drawn.seconds = watch.wallSeconds();
  drawn.cpuSeconds = watch.cpuSeconds();
  drawn.bytes = std::filesystem::file_size(path.toStdString());
  return drawn;
}

int pdfPageCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The line break at the end keeps the page tree's "/Type /Pages" from being counted. A file that
  // cannot be opened reads as empty text and gives 0.
  constexpr std::string_view kPage = "\n/Type /Page\n";
  int pages = 0;
  for (std::size_t at = text.find(kPage); at != std::string::npos; at = text.find(kPage, at + 1)) ++pages;
  return pages;
}

}  // namespace PrintBench
