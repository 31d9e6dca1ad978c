// Paints the Gantt chart on any canvas: the screen's back buffer, a picture
// for a test, a printer page. The print scale (preparePrint) and the copy of
// another chart's layout (assignFrom) live here so printing reuses it.
#pragma once

#include "GanttChartState.h"
#include "Ui/Geometry.h"

namespace Ui {
class Canvas;
}

class GanttPainter {
public:
  explicit GanttPainter(GanttChartState& state) : fState(state) {}

  // Everything, in the chart's order; clip tells whether the header is reached.
  void paint(Ui::Canvas& canvas, const Ui::Rect& clip);

  void paintHeader(Ui::Canvas& canvas);
  void paintShading(Ui::Canvas& canvas);
  void paintGridLines(Ui::Canvas& canvas);
  void paintTodayLine(Ui::Canvas& canvas);
  void paintBars(Ui::Canvas& canvas);
  void paintLinks(Ui::Canvas& canvas);
  void paintLabels(Ui::Canvas& canvas);

  // Dotted vertical lines drawn pixel by pixel: on pixels, then off pixels.
  static void dottedVLine(Ui::Canvas& canvas, int x, int y0, int y1, Ui::Color color, int on, int off);

  // Print support: scales header, rows, line height, font and the link pen.
  void preparePrint(double xScale, double fontScale, int screenPixelsPerInch);
  // Takes over another chart's layout and time axis (print copies).
  void assignFrom(const GanttChartState& other, Ui::Canvas& canvas);

private:
  // The width of the chart's lines: a pixel on the screen, the table's rule
  // width on a page.
  int lineWidth() const;

  GanttChartState& fState;
};
