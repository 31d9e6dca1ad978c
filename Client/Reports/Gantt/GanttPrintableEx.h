// A project window on printed pages: its task tree as a table, and the Gantt
// chart of a hidden copy of the window beside the table on the same rows,
// scaled to the printer. A chart wider than the space beside the table goes
// on over further pages from the left edge before the next rows begin.
#pragma once

#include <functional>
#include <memory>

#include "GanttChartParts.h"
#include "TablePrintable.h"
#include "TreeGridReportProvider.h"

class CalendarGraph;
class TProjectForm;

// One chart part as printed: its frame on the page, its first date and the
// first task line beside it.
struct GanttPrintedPart {
  int page = 0;  // 1-based, counted by the printable
  QRect body;
  QRect frame;
  Vexil::DateTime::GDateTime origin;
  Vexil::DateTime::GDateTime end;
  int firstLine = 0;
};

namespace GanttPrintDetail {
// Owns the tree's table source, made before the table printable reads it.
struct TreeSource {
  explicit TreeSource(TProjectForm& live);
  std::unique_ptr<TreeGridReportProvider> fTreeProvider;
};
}  // namespace GanttPrintDetail

class GanttPrintableEx final : private GanttPrintDetail::TreeSource, public TablePrintable {
public:
  // live: the window printed; copy: its hidden copy (sharing its providers),
  // whose chart is scaled and painted.
  GanttPrintableEx(Reporter* owner, TProjectForm& live, TProjectForm& copy, bool stretch);

  void setScale(double sx, double sy) override;
  void continueRowBlock(QRect body) override;
  void printPage(QPainter& painter) override;
  int estimatePages(QRect) override { return 0; }

  // Each chart part as it is printed (tests, pictures).
  std::function<void(const GanttPrintedPart&)> OnChartPart;

private:
  void drawChartPart(QPainter& painter, int left, int height);
  void takeRowHeights();

  TProjectForm& fLive;
  TProjectForm& fCopy;
  CalendarGraph* fChart = nullptr;
  bool fStretch = false;
  bool fChartContinuing = false;
  QRect fBody;
  int fChartTop = 0;
  int fChartBottom = 0;
  int fPageCount = 0;
  Vexil::DateTime::GDateTime fStart, fEnd, fOrigin;
};
