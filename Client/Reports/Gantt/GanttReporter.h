// The reporter of a project window's printout: each rendering prints the
// window's tree and chart afresh, over a new hidden copy of the window whose
// chart is painted; the last copy goes with the reporter (the print form).
#pragma once

#include <functional>
#include <memory>

#include "GanttPrintableEx.h"
#include "Reporter.h"

class TProjectForm;

class GanttReporter final : public Reporter {
public:
  // `stretch` is asked at each rendering, so a change made in the page set-up
  // from the preview takes effect at the next layout.
  GanttReporter(PageDecorSource& decor, TProjectForm& window, std::function<bool()> stretch);
  ~GanttReporter() override;

  std::unique_ptr<Printable> createPrintable() override;

  TProjectForm& window() const { return fWindow; }
  // The hidden copy, once a rendering has made it.
  TProjectForm* copyWindow() const { return fCopy.get(); }
  // Handed to each printable (tests, pictures).
  std::function<void(const GanttPrintedPart&)> OnChartPart;

private:
  TProjectForm& fWindow;
  std::function<bool()> fStretch;
  std::unique_ptr<TProjectForm> fCopy;
};
