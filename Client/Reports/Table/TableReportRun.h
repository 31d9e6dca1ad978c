// A table report run: the design's level tree, columns and header over the
// run's selections and period, the row provider (sorted when the run has
// sort columns), the print form over the table and the user's page set-up
// for table reports; the viewer shows it and returns when the user closes
// it. Everything the run made is freed on every path.
#pragma once

class DBPageProperties;
class IterReportDesign;
class TGanttPrintForm;
struct ReportParams;

// Where the run shows its printout (the print preview in the client; a PDF
// and CSV writer in tests).
class TableReportViewer {
public:
  virtual ~TableReportViewer() = default;
  // Modal: returns when the user has closed the report. The page properties
  // are the user's set for table reports; null when the profile has none
  // (the printout is then A4 landscape with the default header and footer
  // and nothing is stored).
  virtual void showReport(TGanttPrintForm& form, DBPageProperties* pageProperties) = 0;
};

// Asserts that the design and the three manual lists exist; the period in
// the parameters is cut to whole days (and kept so). A design without a
// level tree, or whose tree names a level that does not exist, raises the
// user error "The report design is invalid" before anything is shown.
void buildTableReport(IterReportDesign* design, ReportParams& params, TableReportViewer& viewer);
