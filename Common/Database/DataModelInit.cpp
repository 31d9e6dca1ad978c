/*
 * Wires the data model together by handing one part the functions it needs from another, so that,
 * for instance, a timesheet value finds its list of kinds through the common root of its storage.
 */
#include "DataModelInit.h"

#include "DbPlanPropagation.h"
#include "DbRoot.h"
#include "DbTimesheetDescr.h"
#include "ProjectFiling.h"
#include "ProjectTaskModel.h"
#include "RecordsPeopleModel.h"
#include "SharedLists.h"

namespace {

// Timesheet values find their kinds in the common root of their storage.
TimesheetValueDescrList* commonTimesheetKinds(Vexil::Odb::OdbStorage* storage) {
  CommonRoot* common = DatabaseRoot::commonOf(storage);
  // Null when the storage has no common root.
  return common ? common->timesheetValueDescrs() : nullptr;
}

}  // namespace

void initDataModel() {
  setTimesheetValueDescrListLocator(&commonTimesheetKinds);
  installProjectTaskModel();
  installRecordsPeopleModel();
  PlanPropagation::installTaskPlanHooks();
  installProjectFilingHooks();
  linkSharedListClasses();
}
