// Where the Gantt chart puts things, without drawing them: row tops, the bar,
// summary and diamond shapes, link routes, label boxes, the line under a
// pixel row and the hit tests. Painting and the link hit test walk the same
// routes, so a click finds exactly what was drawn.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "GanttChartState.h"
#include "Ui/Geometry.h"

namespace Ui {
class Canvas;
}

class GanttGeometry {
public:
  explicit GanttGeometry(const GanttChartState& state);

  // ---- vertical ----
  int rowTop(int line) const;
  int rowHeight(int line) const { return fState.fRowHeights[static_cast<unsigned>(line)]; }
  int bandTop(int line) const { return rowTop(line) + (rowHeight(line) - fState.fLineHeight) / 2; }
  int bodyHeight() const { return fState.fClient.height - fState.fHeaderHeight; }
  int lineCount() const { return static_cast<int>(fState.fRowHeights.size()); }
  // y from the top of the body: the line whose row holds it; fTopLine - 1
  // above, -1 below the last line or without lines.
  int lineAtY(int y) const;
  int lastVisibleLine(int from = -1) const;
  int pageUpLine(int from) const;
  int totalHeight() const;

  // ---- horizontal ----
  int x(Vexil::DateTime::GDateTime d) const { return fState.fScale.dateToX(d) - fX0; }

  // ---- bars ----
  struct Bar {
    int line = 0;
    int y = 0, h = 0, f = 0;       // band top, line height, h / 6
    int xs = 0, xe = 0, xl = 0;    // planned start, planned end, estimate
    int xas = 0, xae = 0;          // actual start and end
    bool hasActual = false;
    int summary = 0;
    int milestone = 0;
    Ui::Color color = 0;
    // Normal bar.
    Ui::Rect plainFill() const { return {xs, y + f + 1, xe + 1, y + h - f}; }
    Ui::Rect outline() const { return {xs, y + f + 1, xe, y + h - f}; }
    Ui::Rect actualFill() const { return {xas, y + 2 * f + 1, xae + 1, y + h - 2 * f}; }
    Ui::Rect hatch() const { return {xae, y + 2 * f + 1, xl, y + h - 2 * f}; }
    // Summary shape.
    std::vector<Ui::Point> summaryShape() const;
    Ui::Rect summaryActualFill() const;
    Ui::Rect summaryHatch() const;
    std::array<Ui::Point, 4> diamond(int at) const;
  };
  Bar bar(int line) const;

  // ---- links ----
  struct LinkRoute {
    int line = 0, k = 0, type = 0;
    Ui::Color color = 0;
    std::vector<Ui::Point> points;     // the polyline, predecessor side last
    std::array<Ui::Point, 3> arrow{};  // filled triangle at points.front()
  };
  static int linkStub(int lineHeight) { return (10 * lineHeight - 1) / 18; }
  static int arrowSize(int lineHeight) { return (5 * lineHeight - 1) / 18; }
  // Calls visit for every link that is shown; visit returns false to stop.
  void walkLinks(const std::function<bool(const LinkRoute&)>& visit) const;
  // The link with a segment within 2 pixels of (px, py).
  bool linkAt(int px, int py, int& line, int& k) const;

  // ---- labels ----
  struct Label {
    Ui::Rect box;   // framed box
    Ui::Rect text;  // where the text is centred
  };
  Label labelBox(int line, int textWidthWithWW, int textHeight) const;

  // ---- hit test ----
  // zone 1 start edge, 2 end edge, 0 body.
  bool hitTestBar(int px, int py, int& line, int& zone) const;

private:
  // The provider's lines with links and their reach, read again when the
  // provider's link revision or the line count changed.
  const GanttLinkReach& linkReach(int n) const;
  // Routes line i's links that meet lines top..last; false when visit stopped.
  bool routeLinksOf(int i, int n, int top, int last, LinkRoute& route,
                    const std::function<bool(const LinkRoute&)>& visit) const;

  const GanttChartState& fState;
  int fX0;
};
