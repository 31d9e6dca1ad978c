/*
 * Turns a report design and its run parameters into a print form and hands that to a viewer. The
 * run's objects and period feed the level tree and the column builder; the row provider joins both
 * into a table, optionally wrapped by a sorter, and the form prints from that table. The
 * selections and the storage are shared state set at the start of a run, so they must be filled
 * before the tree and columns are built.
 */
#include "TableReportRun.h"

#include <memory>

#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "GanttPrintForm.h"
#include "ModelHost.h"
#include "ProjectModel.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "ReportFieldNames.h"
#include "ReportLevels.h"
#include "ReportParams.h"
#include "ReportRowProvider.h"
#include "ReportTreeWalk.h"
#include "SortedTableProvider.h"
#include "TableHeaderSink.h"
#include "TimesheetAccessManager.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;

namespace {

// The page set-up a profile without one for table reports prints with:
// no header, and a right-aligned footer naming the user, the time and the
// page, as a new set has them.
class DefaultReportDecor final : public PageDecorSource {
public:
  PrintStrValue header(int) override {
    PrintStrValue value;
    value.alignment = 1;
    value.font = PrintPlatform::current().defaultGuiFont();
    return value;
  }
  PrintStrValue footer(int page) override {
    PrintStrValue value;
    // The time is read on each call, not once per run.
    value.text = "Printed by " + ModelHost::current().userName() + " at " +
                 PrintPlatform::current().formatPrintTime(GDateTime::now()) + "\r\nPage " + std::to_string(page) +
                 "\r\n";
    value.alignment = 2;
    value.font = PrintPlatform::current().defaultGuiFont();
    return value;
  }
};

// Null as soon as one link from the storage's root to the page set is absent; buildTableReport
// then prints with DefaultReportDecor.
DBPageProperties* tableReportPage(const IterReportDesign& design) {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(design.storage()->getRoot());
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  PrintingOptions* printing = options ? options->printing() : nullptr;
  return printing ? printing->reportPage() : nullptr;
}

// Keeps the day and drops the time of day, so 14:30 becomes 0:00 of the same date.
GDateTime midnightOf(const GDateTime& time) { return GDateTime::fromParts(time.dayNumber(), 0); }

void fillSelection(ReportSelection& selection, const ReportObjectList& objects) {
  for (const Vexil::Odb::OdbObject* object : objects)
    if (object) selection.insert(object);
}

// The objects a run was narrowed to, as a line under the title ("Projects:
// Alpha, Beta"), one line for each list that holds any: the run dialog
// may have chosen them itself (the active window's project), and two runs
// of one design must be told apart on paper.
std::string narrowedToLines(const ReportParams& params) {
  const auto line = [](const char* what, const ReportObjectList* objects, auto nameOf) {
    std::string names;
    // A null list counts as empty and null entries are skipped. With no names the result is an
    // empty string, so the title gets no bare "Projects: " line.
    for (const Vexil::Odb::OdbObject* object : objects ? *objects : ReportObjectList())
      if (object) names += (names.empty() ? "" : ", ") + nameOf(object);
    return names.empty() ? std::string() : std::string(what) + ": " + names + "\r\n";
  };
  return line("Organization Structure", params.manualOrgStructs,
              [](const Vexil::Odb::OdbObject* o) {
                auto* node = dynamic_cast<const OrgStructNode*>(o);
                return std::string(node ? node->getName().c_str() : "");
              }) +
         line("Projects", params.manualProjects,
              [](const Vexil::Odb::OdbObject* o) {
                auto* project = dynamic_cast<const Project*>(o);
                return std::string(project ? project->name().c_str() : "");
              }) +
         line("Accounts", params.manualAccounts, [](const Vexil::Odb::OdbObject* o) {
           auto* account = dynamic_cast<const Account*>(o);
           return std::string(account ? account->userId().c_str() : "");
         });
}

// The managers the run's timesheet values left suspended go.
void releaseTimesheetManagers() { AppLogic::TimesheetAccessManager::clearSuspended(); }

}  // namespace

void buildTableReport(IterReportDesign* design, ReportParams& params, TableReportViewer& viewer) {
  VEXIL_ASSERT(design && params.manualProjects && params.manualAccounts && params.manualOrgStructs,
               "design && params.manualProjects && params.manualAccounts && params.manualOrgStructs");
  registerReportLevels();
  reportStorage() = design->storage();
  ReportSelections& selections = reportSelections();
  // The selections are held by reference from a shared place, so objects left from an earlier run
  // would otherwise widen this one.
  selections.clear();
  fillSelection(selections.projects, *params.manualProjects);
  fillSelection(selections.accounts, *params.manualAccounts);
  fillSelection(selections.orgNodes, *params.manualOrgStructs);
  // Written back into the caller's parameters, so the columns and the tree see the same whole-day
  // period.
  params.from = midnightOf(params.from);
  params.to = midnightOf(params.to);

  const IterReportDesignNode* levels = design->rootNode();
  if (!levels) throw Vexil::Exceptions::UserException("The report design is invalid");
  RepIterNode root(*levels, params, true);

  std::vector<RepIterColumnDesign> columns;
  TableHeader header;
  TableHeaderSink headerSink(header);
  std::vector<ReportSortKey> sortKeys;
  if (params.sortColumns)
    for (const SortColumnDescr& s : *params.sortColumns) sortKeys.push_back({s.column, s.ascending});
  // Fills columns directly and header through headerSink; both must be complete before the row
  // provider is made from them.
  buildReportColumns(reportColumnSpecsOf(*design), params.timeFrame, params.from, params.to, sortKeys,
                     reportFieldNamesOf(design->storage()), selections, columns, headerSink);

  IterReportProvider rows(*design, root, columns, header, params.filter);
  std::string title = params.headerText;
  if (const std::string narrowed = narrowedToLines(params); !narrowed.empty()) {
    // Starts the narrowing lines on a line of their own: "Costs" becomes "Costs\r\nProjects:
    // Alpha\r\n". A title already ending in a newline gets no second one, and an empty title gets
    // no blank line.
    if (!title.empty() && title.back() != '\n') title += "\r\n";
    title += narrowed;
  }
  rows.setTitle(params.headerFont, title, params.headerAlignment);
  std::unique_ptr<SortedTableReporterDataProvider> sorted;
  // Without sort keys the form reads the row provider directly, in the order it delivers rows.
  if (!sortKeys.empty()) sorted = std::make_unique<SortedTableReporterDataProvider>(rows);
  TableReporterDataProvider& table = sorted ? static_cast<TableReporterDataProvider&>(*sorted) : rows;

  DBPageProperties* page = tableReportPage(*design);
  DefaultReportDecor defaultDecor;
  std::unique_ptr<TGanttPrintForm> form =
      page ? std::make_unique<TGanttPrintForm>(*page, table) : std::make_unique<TGanttPrintForm>(defaultDecor, table);
  // Paper settings can be absent even when the page set exists, hence the second test.
  if (page && page->paper()) applyPaperProperties(*form, *page->paper());
  form->setTitles(nullptr);

  try {
    viewer.showReport(*form, page);
  } catch (...) {
    // A failure while releasing is only logged, so that the rethrow below still passes on the
    // viewer's own exception rather than this later one.
    try {
      releaseTimesheetManagers();
    } catch (const std::exception& e) {
      VTRACE(1, "REP: releasing the timesheet managers failed: %s", e.what());
    }
    throw;
  }
  // On the normal path there is no earlier error to protect, so a failure here goes to the caller.
  releaseTimesheetManagers();
}
