// The painting floor of a printout: what our printout drew, recorded once
// through a paint device of its own (texts with their baseline, fonts and
// pens; lines, rectangles, pictures and paths at their places on the sheet,
// page by page), then drawn straight with QPainter onto a QPdfWriter with
// nothing else: no layout, no measuring, no clipping, no transformation,
// each picture held once, pen, brush and font set only when they change.
// Our PDF time and size over the floor's say what our printing costs beyond
// the drawing itself. Used by the table report and Gantt print benchmarks.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ReportPrinter.h"

namespace PrintBench {

// The pages as drawn, in sheet coordinates: a compact list of operations per
// page over pools of the distinct pens, brushes, fonts, texts, pictures and
// paths.
class PageRecording {
public:
  enum class Kind : std::uint8_t { Line, Rect, Text, Image, Path, Polygon, Polyline };
  struct Op {
    Kind kind;
    std::uint16_t pen, brush, font;
    float x1, y1, x2, y2;  // a line's ends; a rectangle's corners; a text's baseline start in x1, y1
    std::uint32_t item;    // text, picture, path or polygon
  };

  int pages() const { return static_cast<int>(fPageEnds.size()); }
  std::size_t operations() const { return fOps.size(); }
  // Operations drawn under a transformation other than a move, which the
  // floor does not repeat (none in our printouts).
  std::size_t transformed() const { return fTransformed; }

  struct Drawn {
    double seconds = 0;
    double cpuSeconds = 0;
    std::uintmax_t bytes = 0;
  };
  // Draws every page straight onto a new PDF file at the given resolution
  // and sheet; timed from the writer's making to the file's closing.
  Drawn drawOnto(const QString& path, const ReportPage& page, int dpi) const;

private:
  friend class RecordingEngine;
  friend class RecordingPrinter;
  std::uint16_t penIndex(const QPen& pen);
  std::uint16_t brushIndex(const QBrush& brush);
  std::uint16_t fontIndex(const QFont& font);
  std::uint32_t textIndex(const QString& text);
  std::uint32_t imageIndex(const QImage& image);
  void add(const Op& op) { fOps.push_back(op); }
  // A one-pixel point: lengthens the previous line when it continues it in
  // the same pen (a line drawn dot by dot is one line on the floor).
  void addPoint(std::uint16_t pen, float x, float y);
  void endPage() { fPageEnds.push_back(fOps.size()); }

  std::vector<Op> fOps;
  std::vector<std::size_t> fPageEnds;
  std::vector<QPen> fPens;
  std::vector<QBrush> fBrushes;
  std::vector<QFont> fFonts;
  std::vector<QString> fTexts;
  std::unordered_map<QString, std::uint32_t> fTextIds;
  std::vector<QImage> fImages;
  std::unordered_multimap<std::size_t, std::uint32_t> fImageIds;  // by content
  std::vector<QPainterPath> fPaths;
  std::vector<QPolygonF> fPolygons;
  std::size_t fTransformed = 0;
};

class RecordingDevice;

// A printer whose pages go into a recording, at the given resolution.
class RecordingPrinter final : public ReportPrinter {
public:
  RecordingPrinter(PageRecording& recording, const ReportPage& page, int dpi);
  ~RecordingPrinter() override;

  QPainter& painter() override { return *fPainter; }
  int dpiX() const override { return fDpi; }
  int dpiY() const override { return fDpi; }
  void newPage() override;
  bool finish() override;
  void abort() override;

private:
  int fDpi;
  std::unique_ptr<RecordingDevice> fDevice;
  std::unique_ptr<QPainter> fPainter;
  PageRecording& fRecording;
};

// The pages of a PDF file written by Qt's PDF writer.
int pdfPageCount(const std::string& path);

}  // namespace PrintBench
