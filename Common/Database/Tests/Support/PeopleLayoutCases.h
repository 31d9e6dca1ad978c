// The registrations of the people-and-records classes: stored names, image
// sizes (the wire image + 4), class versions, parents and post-upgrade
// orders, the same in the client and the server build.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "CustomDetails.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbGrades.h"
#include "DbNotify.h"
#include "DbStateModel.h"
#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "DbTodoList.h"

namespace PeopleLayout {

// One expected row. Unlike the struct of the same name in ModelTest, it holds the descriptor by
// pointer, gives the size without the extra 4 bytes and carries a post-upgrade order, so rows
// cannot be moved between the tables unchanged.
struct Registration {
  const Vexil::Odb::OdbClassDescriptor* descriptor;
  const char* name;
  std::uint32_t wireSize;  // 0: the specification gives none
  std::uint32_t version;
  const char* parent;
  // Compared with postUpgradeOrder. The rows use 100 except for TaskStateModelList with 98 and
  // Accounts with 99.
  int order;
};

// Being a full test in a header, it becomes part of whichever test binary includes it. Include it
// from one source file per binary, since a second one would define the same test body twice and
// break the link.
TEST(PeopleLayout, Registrations) {
  // Adding a persistent field to one of these classes changes its size and calls for a new number
  // here. CustomDetailDecoration also has a row in RegisteredClasses.h, 50 here and 54 there, and
  // both have to change together.
  const Registration table[] = {
      {&TaskStateDescr::classDescriptor, "TaskStateDescr", 36, 0, "SyncObject", 100},
      {&TaskStateModel::classDescriptor, "TaskStateModel", 47, 0, "SyncObjPtrVectorBase", 100},
      {&TaskStateModelList::classDescriptor, "TaskStateModelList", 41, 5, "SyncObjPtrVectorBase", 98},
      {&DocStateDescr::classDescriptor, "DocStateDescr", 36, 0, "SyncObject", 100},
      {&DocStateModel::classDescriptor, "DocStateModel", 47, 0, "SyncObjPtrVectorBase", 100},
      {&DocStateModelList::classDescriptor, "DocStateModelList", 41, 0, "SyncObjPtrVectorBase", 100},
      {&TimesheetValueDescr::classDescriptor, "TimesheetValueDescr", 0, 1, "SyncObject", 100},
      {&TimesheetValueDescrList::classDescriptor, "TimesheetValueDescrList", 0, 2, "SyncObject", 100},
      {&AccountTodoList::classDescriptor, "AccountTodoList", 62, 4, "SyncObject", 100},
      {&TaskTimesheet::classDescriptor, "TaskTimesheet", 68, 1, "SyncObject", 100},
      {&Notification::classDescriptor, "Notification", 29, 0, "SyncObject", 100},
      {&TodoNotification::classDescriptor, "TodoNotification", 37, 0, "Notification", 100},
      {&AccountNotifications::classDescriptor, "AccountNotifications", 45, 0, "SyncObjPtrVectorBase", 100},
      {&TodoNotifyRegisterList::classDescriptor, "TodoNotifyRegisterList", 40, 0, "SyncObject", 100},
      {&AccountExtraParamDescr::classDescriptor, "AccountExtraParamDescr", 62, 2, "SyncObject", 100},
      {&AccountExtraParamDescrList::classDescriptor, "AccountExtraParamDescrList", 65, 6, "SyncObjPtrVectorBase", 100},
      {&AccountParams::classDescriptor, "AccountParams", 40, 3, "SyncObject", 100},
      {&CustomDetailDecoration::classDescriptor, "CustomDetailDecoration", 50, 0, "SyncObject", 100},
      {&Account::classDescriptor, "Account", 180, 20, "MutableSyncObject", 100},
      {&AccountGroup::classDescriptor, "AccountGroup", 71, 7, "MutableSyncObject", 100},
      {&Accounts::classDescriptor, "Accounts", 84, 10, "MutableSyncObject", 99},
      {&AccessRightList::classDescriptor, "AccessRightList", 40, 0, "SyncObject", 100},
      {&EmploymentStatus::classDescriptor, "EmploymentStatus", 32, 0, "SyncObject", 100},
      {&AccountGrade::classDescriptor, "AccountGrade", 32, 0, "SyncObject", 100},
      {&EmploymentStatusList::classDescriptor, "EmploymentStatusList", 41, 0, "SyncObjPtrVectorBase", 100},
      {&AccountGradeList::classDescriptor, "AccountGradeList", 41, 0, "SyncObjPtrVectorBase", 100},
  };
  for (const Registration& r : table) {
    // Names the class in a failure message, as the rows share the checks below.
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.descriptor->name, r.name);
    // The two rows with size 0, TimesheetValueDescr and TimesheetValueDescrList, skip only the
    // size; their name, version, parent and order are still compared.
    if (r.wireSize) {
      // The descriptor counts 4 bytes more than the table: Account with 180 must be registered
      // with 184.
      EXPECT_EQ(r.descriptor->size, r.wireSize + 4);
    }
    EXPECT_EQ(r.descriptor->classVersion, r.version);
    EXPECT_STREQ(r.descriptor->parentName, r.parent);
    // An order that differs between builds would let their upgrade steps run in a different
    // sequence, so it is fixed here next to the layout.
    EXPECT_EQ(r.descriptor->postUpgradeOrder, r.order);
  }
}

}  // namespace PeopleLayout
