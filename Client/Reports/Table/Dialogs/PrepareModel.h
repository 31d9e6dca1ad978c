// The run dialog without its widgets: the object lists kept from run to
// run (an object listed once), the filter kept while the same design is
// prepared again, the design's columns as filter variables and sort items,
// the period aligned to the time frame, and the run parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DesignDialogRules.h"
#include "ReportParams.h"
#include "TDateTime.h"

class IterReportDesign;
struct ReportFieldNames;

namespace Vexil::Odb {
class OdbStorage;
}

namespace ReportDesignDialogs {

// A design column the run can filter and sort by.
struct RunColumn {
  std::int32_t index = 0;  // in the design
  std::string caption;
  std::string identifier;
  bool usesTimesheet = false;
};

// The design's columns with an identifier (a column whose descriptor is
// gone is left out).
std::vector<RunColumn> runColumnsOf(const IterReportDesign& design, const ReportFieldNames& names);

// The caption of the dates page's label for the time frame; empty for
// None and All (the label keeps its text).
std::string periodCaption(int timeFrame);
// Whole periods of the time frame; a start after the end shows message 101
// and answers false, both unchanged.
bool alignPeriod(int timeFrame, TDateTime& from, TDateTime& to);

// The run dialog's lists name their objects by id: a list outlives the
// objects it names (a project removed from the local list is freed).
using ReportObjectIds = std::vector<std::uint32_t>;

// What a list holds: 0 organisation nodes, 1 projects, 2 accounts.
enum class ListedKind { OrgNodes = 0, Projects = 1, Accounts = 2 };

// Adds the object unless listed; answers whether it was added.
bool addListed(ReportObjectIds& list, Vexil::Odb::OdbObject* object);
// Removes the row; answers the row selected after it (-1 when empty): the
// one that took its place, or the first when it was the last.
int removeListed(ReportObjectIds& list, int row);
// The listed objects as they stand now, in order; an id whose object is
// gone (or is no longer of the list's kind) leaves the list.
ReportObjectList lookUpListed(ReportObjectIds& list, ListedKind kind, Vexil::Odb::OdbStorage* storage);

class PrepareModel {
public:
  ReportObjectIds orgNodes;
  ReportObjectIds projects;
  ReportObjectIds accounts;

  // Whether the run repeats the previous design (the filter is then kept).
  bool beginRun(const IterReportDesign* design);

  // The object of the run's active window, listed unless it is. Listed so,
  // it stays only while a window shows it: a run after its window closed
  // is not narrowed to it.
  void listFromWindow(ReportObjectIds& list, Vexil::Odb::OdbObject* object);
  // Listed by the user: stays whatever windows close.
  void listByUser(ReportObjectIds& list, Vexil::Odb::OdbObject* object);
  // The objects listed from a window that no open window shows now (by
  // id) leave their lists.
  void dropClosedWindows(const ReportObjectIds& shownNow);

private:
  // By id, as the lists: the design may be gone by the next run.
  std::uint32_t fLastDesign = 0;
  ReportObjectIds fFromWindows;
};

// What the run dialog hands to the run, kept alive by the caller.
struct PreparedRun {
  ReportObjectList projects;
  ReportObjectList accounts;
  ReportObjectList orgNodes;
  std::vector<SortColumnDescr> sortColumns;
  ReportParams params;
};

// The run parameters: the lists in order, the sort items as column and
// direction, the header lines each ended by CR LF, the manual filter (trimmed)
// winning over the conditions.
void fillRunParams(PreparedRun& run, const std::vector<SortItem>& sortItems, const std::vector<std::string>& headerLines,
                   const std::string& conditionsFormula, bool useManual, const std::string& manualFilter);

}  // namespace ReportDesignDialogs
