#include "GanttReporter.h"

#include "ProjectFormNonMdi.h"

GanttReporter::GanttReporter(PageDecorSource& decor, TProjectForm& window, std::function<bool()> stretch)
    : Reporter(decor), fWindow(window), fStretch(std::move(stretch)) {}

GanttReporter::~GanttReporter() = default;

std::unique_ptr<Printable> GanttReporter::createPrintable() {
  // A fresh copy each rendering: printing scales the copy's chart and grid
  // for one printer. The printable of the last rendering is gone by now.
  fCopy.reset();
  fCopy = std::make_unique<TProjectFormNonMdi>(nullptr, fWindow);
  auto printable = std::make_unique<GanttPrintableEx>(this, fWindow, *fCopy, fStretch && fStretch());
  printable->OnChartPart = OnChartPart;
  return printable;
}
