// The report field names read from the model's common root.
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "DbTimesheetDescr.h"
#include "ReportFieldNames.h"

namespace {

// Appends the live details in list order; a null list adds nothing. Names are copied into the
// descriptors, so the result does not depend on the model objects afterwards.
void addDetails(const AccountExtraParamDescrList* list, std::vector<ReportFieldDescriptor>& out) {
  if (!list) return;
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const AccountExtraParamDescr* d = list->at(i);
    if (d && !d->isDeleted()) out.push_back({d->detailId(), d->getName().c_str(), d->type()});
  }
}

}  // namespace

// Without a storage or common root all lists stay empty, and only built-in fields can then be
// found by name.
ReportFieldNames reportFieldNamesOf(Vexil::Odb::OdbStorage* storage) {
  ReportFieldNames names;
  CommonRoot* common = storage ? DatabaseRoot::commonOf(storage) : nullptr;
  if (!common) return names;
  // A timesheet value is identified by its code(), a detail by its detailId(); these ids are what
  // field codes in stored formulas refer to.
  if (const TimesheetValueDescrList* values = common->timesheetValueDescrs()) {
    for (std::uint32_t i = 0; i < values->getCount(); ++i)
      if (const TimesheetValueDescr* d = values->getAt(static_cast<int>(i)))
        names.timesheetValues.push_back({d->code(), d->getName().c_str(), d->type()});
  }
  if (const auto* accounts = dynamic_cast<const Accounts*>(common->accounts()))
    addDetails(accounts->extraParamDescrs(), names.accountDetails);
  addDetails(common->projectExtraParamDescrs(), names.projectDetails);
  addDetails(common->taskExtraParamDescrs(), names.taskDetails);
  return names;
}
