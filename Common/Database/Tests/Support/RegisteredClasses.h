// The registration of the model's persistent classes as both builds must
// agree on: name, registered size (image + 4), version and parent. The
// people-and-records classes have their own table (PeopleLayoutCases.h).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "CustomDetails.h"
#include "DatabaseBase.h"
#include "ProjectViews.h"
#include "SharedLists.h"
#include "WorkingTime.h"

namespace ModelTest {

// One expected row, also used by the table in OrgReportRegistrations.h. The descriptor is a
// reference, so a row has to name an existing one, and the size is the registered one, with the 4
// bytes already added.
struct Registration {
  const Vexil::Odb::OdbClassDescriptor& descriptor;
  const char* name;
  std::uint32_t size;
  std::uint32_t version;
  const char* parent;
};

// Compares each row with its live descriptor by value and then by lookup. It is a plain function,
// so a test in each build has to call it; its checks are non-fatal, and one run reports the
// mismatches of all rows.
inline void checkRegistrations() {
  // Sizes contain the extra 4 bytes: 451 for WorkingTime means an image of 447. Equal sizes of
  // parent and child, such as 50 for SummaryReportElem and SummaryReportTextElem, mean that the
  // child adds no stored field.
  const Registration rows[] = {
      {MutableSyncObject::classDescriptor, "MutableSyncObject", 32, 0, "SyncObject"},
      {MutableSyncBlob::classDescriptor, "MutableSyncBlob", 36, 0, "MutableSyncObject"},
      {WorkingTime::classDescriptor, "WorkingTime", 451, 0, "MutableSyncObject"},
      {CustomDetailDecoration::classDescriptor, "CustomDetailDecoration", 54, 0, "SyncObject"},
      {ProjectList::classDescriptor, "ProjectList", 45, 0, "MutableSyncObject"},
      {TaskTreeNodeList::classDescriptor, "TaskTreeNodeList", 45, 0, "SyncObjPtrVectorBase"},
      {TaskFolder::classDescriptor, "TaskFolder", 61, 0, "SyncObjPtrVectorBase"},
      {DocTemplateList::classDescriptor, "DocTemplateList", 45, 0, "SyncObjPtrVectorBase"},
      {DocFolder::classDescriptor, "DocFolder", 61, 0, "SyncObjPtrVectorBase"},
      {SummaryReportElem::classDescriptor, "SummaryReportElem", 50, 0, "SyncObject"},
      {SummaryReportTextElem::classDescriptor, "SummaryReportTextElem", 50, 0, "SummaryReportElem"},
      {SummaryReportLabel::classDescriptor, "SummaryReportLabel", 54, 0, "SummaryReportTextElem"},
      {SummaryReportStandardDetail::classDescriptor, "SummaryReportStandardDetail", 52, 0, "SummaryReportTextElem"},
      {SummaryReportCustomDetail::classDescriptor, "SummaryReportCustomDetail", 54, 0, "SummaryReportTextElem"},
      {IterReportDesignColumn::classDescriptor, "IterReportDesignColumn", 49, 2, "SyncObject"},
      {ProjectView::classDescriptor, "ProjectView", 67, 1, "SyncObject"},
      {CustomViewList::classDescriptor, "CustomViewList", 45, 0, "SyncObjPtrVectorBase"},
      {TodoCustomView::classDescriptor, "TodoCustomView", 53, 0, "SyncObject"},
      {TodoCustomViewList::classDescriptor, "TodoCustomViewList", 44, 0, "SyncObject"},
      {DBTGColumnDescr::classDescriptor, "DBTGColumnDescr", 49, 0, "SyncObject"},
  };
  for (const Registration& r : rows) {
    // Tells which row failed, since the loop reuses the same check lines.
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.descriptor.name, r.name);
    EXPECT_EQ(r.descriptor.size, r.size);
    EXPECT_EQ(r.descriptor.classVersion, r.version);
    EXPECT_STREQ(r.descriptor.parentName, r.parent);
    // The table has no column for the order, so a class that needs another one does not fit here
    // without extending the struct.
    EXPECT_EQ(r.descriptor.postUpgradeOrder, Vexil::Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder);
    // Identity, not equality: the registry must return the same descriptor object that the class
    // itself exposes.
    EXPECT_EQ(&r.descriptor, Vexil::Odb::findClassDescriptor(r.name));
  }
  // Compares function addresses, so that the hook cannot drop out of the registration unnoticed
  // while name, size and version still match.
  EXPECT_EQ(ProjectView::classDescriptor.postUpgradeHook, &ProjectView::postUpgrade);
}

}  // namespace ModelTest
