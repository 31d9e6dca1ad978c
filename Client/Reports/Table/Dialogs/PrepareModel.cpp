/*
 * Turns a report design and the user's choices into what one run needs. Between runs the chosen
 * objects are kept as ids, and lookUpListed turns them back into pointers while pruning the lists.
 * PrepareModel also remembers which ids came from windows, so that dropClosedWindows can withdraw
 * those and leave the user's own choices.
 */
#include "PrepareModel.h"

#include <algorithm>

#include "ColumnsModel.h"
#include "DateUtils.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "ProjectModel.h"
#include "ReportFieldNames.h"
#include "SharedLists.h"
#include "_OdbStorage.h"

namespace ReportDesignDialogs {

std::vector<RunColumn> runColumnsOf(const IterReportDesign& design, const ReportFieldNames& names) {
  std::vector<RunColumn> out;
  const IterReportDesignColumns* set = design.columns();
  if (!set) return out;
  for (std::uint32_t i = 0; i < set->size(); ++i) {
    const IterReportDesignColumn* column = set->at(i);
    if (!column) continue;
    RunColumn c;
    // Skipped columns still count: if the second of three is left out, the third keeps index 2.
    c.index = static_cast<std::int32_t>(i);
    c.caption = column->caption().c_str();
    c.identifier = identifierOfStoredColumn(names, *column);
    c.usesTimesheet = (column->flags() & 0x02) != 0;
    if (!c.identifier.empty()) out.push_back(std::move(c));
  }
  return out;
}

std::string periodCaption(int timeFrame) {
  switch (timeFrame) {
    case 1: return "Select Days";
    case 2: return "Select Weeks";
    case 3: return "Select Months";
    case 4: return "Select Quarters";
    case 5: return "Select Years";
    default: return {};
  }
}

bool alignPeriod(int timeFrame, TDateTime& from, TDateTime& to) {
  TDateTime f = from, t = to;
  if (!DateUtils::periodBounds(timeFrame, f, t)) return false;
  from = f;
  to = t;
  return true;
}

bool addListed(ReportObjectIds& list, Vexil::Odb::OdbObject* object) {
  if (!object || std::find(list.begin(), list.end(), object->getId()) != list.end()) return false;
  list.push_back(object->getId());
  return true;
}

// From [7, 8, 9], row 1 leaves [7, 9] and answers 1; row 2 leaves [7, 8] and answers 0. A row out
// of range removes nothing.
int removeListed(ReportObjectIds& list, int row) {
  if (row < 0 || row >= static_cast<int>(list.size())) return list.empty() ? -1 : 0;
  list.erase(list.begin() + row);
  if (list.empty()) return -1;
  return row < static_cast<int>(list.size()) ? row : 0;
}

namespace {

bool ofKind(Vexil::Odb::OdbObject* object, ListedKind kind) {
  switch (kind) {
    case ListedKind::OrgNodes: return dynamic_cast<OrgStructNode*>(object) != nullptr;
    case ListedKind::Projects: return dynamic_cast<Project*>(object) != nullptr;
    case ListedKind::Accounts: return dynamic_cast<Account*>(object) != nullptr;
  }
  return false;
}

}  // namespace

ReportObjectList lookUpListed(ReportObjectIds& list, ListedKind kind, Vexil::Odb::OdbStorage* storage) {
  ReportObjectList objects;
  // The predicate also collects the survivors, so one pass prunes the list and fills objects in
  // the same order. A null storage empties the list.
  std::erase_if(list, [&](std::uint32_t id) {
    Vexil::Odb::OdbObject* object = storage && storage->isAllocated(id) ? storage->findObject(id) : nullptr;
    if (!object || !ofKind(object, kind)) return true;
    objects.push_back(object);
    return false;
  });
  return objects;
}

// Each call overwrites the remembered id, so call it once per run: a second call with the same
// design answers true. A null design counts as id 0.
bool PrepareModel::beginRun(const IterReportDesign* design) {
  const std::uint32_t id = design ? design->getId() : 0;
  const bool repeat = id == fLastDesign;
  fLastDesign = id;
  return repeat;
}

void PrepareModel::listFromWindow(ReportObjectIds& list, Vexil::Odb::OdbObject* object) {
  // Marked only if added here: an object the user listed earlier stays unmarked and outlives its
  // window.
  if (addListed(list, object)) fFromWindows.push_back(object->getId());
}

void PrepareModel::listByUser(ReportObjectIds& list, Vexil::Odb::OdbObject* object) {
  if (!object) return;
  addListed(list, object);
  // Done even when the object was already listed, so a user's choice takes over an entry that came
  // from a window.
  std::erase(fFromWindows, object->getId());
}

void PrepareModel::dropClosedWindows(const ReportObjectIds& shownNow) {
  std::erase_if(fFromWindows, [&](std::uint32_t id) {
    if (std::find(shownNow.begin(), shownNow.end(), id) != shownNow.end()) return false;
    // The mark does not record which list the id went to, so both are searched.
    std::erase(projects, id);
    std::erase(accounts, id);
    return true;
  });
}

void fillRunParams(PreparedRun& run, const std::vector<SortItem>& sortItems, const std::vector<std::string>& headerLines,
                   const std::string& conditionsFormula, bool useManual, const std::string& manualFilter) {
  run.sortColumns.clear();
  for (const SortItem& s : sortItems) run.sortColumns.push_back({s.column, static_cast<std::uint8_t>(s.ascending)});
  ReportParams& p = run.params;
  // These point into run itself: a copied or moved PreparedRun would still refer to the lists of
  // the old one.
  p.manualProjects = &run.projects;
  p.manualAccounts = &run.accounts;
  p.manualOrgStructs = &run.orgNodes;
  p.sortColumns = &run.sortColumns;
  p.headerText.clear();
  for (const std::string& line : headerLines) p.headerText += line + "\r\n";
  if (useManual) {
    // A blank manual filter gives an empty one, not the conditions. For "  a > 1 " first is 2 and
    // the last kept position 6, so 5 characters remain.
    const auto first = manualFilter.find_first_not_of(" \t\r\n");
    p.filter = first == std::string::npos
                   ? std::string()
                   : manualFilter.substr(first, manualFilter.find_last_not_of(" \t\r\n") - first + 1);
  } else {
    p.filter = conditionsFormula;
  }
}

}  // namespace ReportDesignDialogs
