#include "GanttPrintableEx.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "CalendarGraph.h"
#include "GanttPainter.h"
#include "PrintFonts.h"
#include "ProjectForm.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/QtCanvas.h"

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

// The height the table printable gives a row whose grid height is h.
int printedHeight(int h, double sy) { return static_cast<int>(h * sy + 1); }

}  // namespace

GanttPrintDetail::TreeSource::TreeSource(TProjectForm& live)
    : fTreeProvider(std::make_unique<TreeGridReportProvider>(live.controller().grid())) {
  // A printed plan shows its names and captions whole (the assignments of a
  // task, a long caption): its columns widen to them.
  fTreeProvider->setTextMeasure([](const Ui::Font& font, const std::string& text) {
    const QFontMetrics metrics(scaledFont(font, 1.0));
    int widest = 0;
    for (const QString& line : QString::fromStdString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
  });
}

GanttPrintableEx::GanttPrintableEx(Reporter* owner, TProjectForm& live, TProjectForm& copy, bool stretch)
    : TreeSource(live), TablePrintable(owner, *fTreeProvider), fLive(live), fCopy(copy), fStretch(stretch) {
  // The copy took the shared tree provider over; the live grid keeps it.
  fLive.controller().treeProvider().setGrid(&fLive.controller().grid());
  fChart = fCopy.controller().chart();
}

void GanttPrintableEx::takeRowHeights() {
  TreeGrid& live = fLive.controller().grid();
  TreeGrid& copy = fCopy.controller().grid();
  copy.copyLayout(live);
  copy.scale(fScaleX, fScaleY);
  // The chart's lines are one pixel higher than the grid's rows; the rows
  // take the table's printed heights so that bars stand beside their rows.
  copy.setDefaultRowHeight(printedHeight(live.defaultRowHeight(), fScaleY) - 1);
  for (int r = 0; r < copy.rowCount() && r < live.rowCount(); ++r)
    copy.setRowHeight(r, printedHeight(live.rowHeight(r), fScaleY) - (r == 0 ? 0 : 1));
}

void GanttPrintableEx::setScale(double sx, double sy) {
  TablePrintable::setScale(sx, sy);
  takeRowHeights();
  fChartContinuing = false;
  CalendarGraph* live = fLive.controller().chart();
  if (!fChart || !live) return;
  TreeGrid& copy = fCopy.controller().grid();
  fChart->assignFrom(live);
  fChart->preparePrint(sx, sy);
  GanttChartState& state = fChart->state();
  state.fLineHeight = copy.defaultRowHeight() + 1;
  state.fHeaderHeight = copy.rowHeight(0);
  // A window never shown (Print Task's) has no level yet: the first paint's.
  fChart->setZoom(live->zoomLevel() >= 0 ? live->zoomLevel() : TimeScale::kInitialZoom, false);

  // From the period's start (the scroll bar's first position) to two units
  // past its end, on whole units.
  TimeScale& scale = fChart->timeScale();
  scale.onHScroll(4, 0);
  const TimeScaleUnit& unit = scale.fMinorUnit;
  fStart = TimeScale::floorToTick(unit, scale.fOrigin);
  const GDateTime last = scale.fPeriodEnd + GTimeDuration::minutes(2 * TimeScale::unitMinutes(unit));
  fEnd = TimeScale::ceilTick(unit, last);
  if (!(fEnd > fStart)) fEnd = TimeScale::nextTick(unit, fStart);
  fOrigin = fStart;
}

void GanttPrintableEx::continueRowBlock(QRect body) {
  fBody = body;
  if (!fChartContinuing) TablePrintable::continueRowBlock(body);
}

void GanttPrintableEx::printPage(QPainter& painter) {
  ++fPageCount;
  if (fChartContinuing) {
    drawChartPart(painter, fBody.left(), fChartBottom - fChartTop);
    fPending = fChartContinuing;
    return;
  }
  fChartTop = fTop;
  TablePrintable::printPage(painter);
  fChartBottom = fY;
  // The chart waits for the block's last table page.
  if (fPending || !fChart) return;
  fOrigin = fStart;
  drawChartPart(painter, fRowEnd, fChartBottom - fChartTop);
  fPending = fChartContinuing;
}

void GanttPrintableEx::drawChartPart(QPainter& painter, int left, int height) {
  TimeScale& scale = fChart->timeScale();
  const GanttChartPart part = nextChartPart(scale, fOrigin, fEnd, fRight - left, fStretch, left <= fLeft);
  fChartContinuing = part.continues;
  if (part.width <= 0 || height <= 0) return;
  const int top = fChartTop, width = part.width;

  painter.save();
  {
    Ui::QtCanvas clip(painter);
    clip.intersectClipRect({left + 1, top + 1, left + width + 1, top + height + 1});
  }
  painter.translate(left, top);
  GanttChartState& state = fChart->state();
  state.fClient = {width, height};
  state.fScale.fWidth = width;
  state.fScale.fOrigin = fOrigin;
  state.fTopLine = static_cast<int>(blockFirstRow());
  {
    Ui::QtCanvas canvas(painter);
    GanttPainter(state).paint(canvas, {0, 0, width, height});
  }
  painter.restore();
  {
    // The frame last, with the table's rule width: the chart's white would
    // cover its inner half and its right edge.
    Ui::QtCanvas frame(painter);
    frame.setPen({Ui::Colors::clBlack, rulePen().width()});
    frame.setBrush({Ui::Colors::clWhite, Ui::BrushStyle::Clear});
    frame.rectangle({left, top, left + width + 1, top + height});
  }

  if (OnChartPart) {
    GanttPrintedPart printed;
    printed.page = fPageCount;
    printed.body = QRect(QPoint(fLeft, fChartTop), QPoint(fRight - 1, fBottom - 1));
    printed.frame = QRect(QPoint(left, top), QPoint(left + width, top + height - 1));
    printed.origin = fOrigin;
    printed.end = part.nextOrigin;
    printed.firstLine = state.fTopLine;
    OnChartPart(printed);
  }
  fOrigin = part.nextOrigin;
}
