/*
 * Takes the user's picked projects through cell building and a reporter to the preview. Without
 * page properties an empty decor stands in for header and footer, and no stored paper is applied.
 */
#include "ProjectSummaryPrintout.h"

#include <memory>

#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "ProjectSummaryCells.h"
#include "ProjectSummaryPrintable.h"
#include "QRPreviewForm.h"

namespace {

class NoDecor final : public PageDecorSource {
public:
  PrintStrValue header(int) override { return {}; }
  PrintStrValue footer(int) override { return {}; }
};

}  // namespace

bool runProjectSummary(const SummaryReportDesign& design,
                       const std::function<bool(std::vector<Project*>&)>& pickProjects,
                       DBPageProperties* pageProperties, QWidget* owner) {
  std::vector<Project*> picked;
  if (!pickProjects || !pickProjects(picked)) return false;
  std::vector<ProjectSumary> cells = AppLogic::buildSummaryCells(design, picked);
  NoDecor noDecor;
  // Moves the cells out, so it can supply rows only once; a second call would get an empty list.
  const TGanttPrintForm::ReporterMaker makeReporter = [&cells](PageDecorSource& decor) {
    return std::make_unique<ProjectSummaryReporter>(decor, std::move(cells));
  };
  // The form is built on noDecor and a maker that refers to cells; both are declared earlier and
  // so outlive it.
  std::unique_ptr<TGanttPrintForm> report =
      pageProperties ? std::make_unique<TGanttPrintForm>(*pageProperties, makeReporter)
                     : std::make_unique<TGanttPrintForm>(noDecor, makeReporter);
  auto preview = std::make_unique<TQRPreviewForm>(owner);
  if (pageProperties && pageProperties->paper()) applyPaperProperties(*report, *pageProperties->paper());
  preview->showReport(*report, pageProperties);
  return true;
}
