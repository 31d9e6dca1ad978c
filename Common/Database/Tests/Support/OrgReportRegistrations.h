// The registrations of the organisation, template, page, report-design and
// change-log classes as both builds must agree on: name, registered size
// (image + 4), version and parent.
#pragma once

#include <gtest/gtest.h>

#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbPageProps.h"
#include "DbReport.h"
#include "DbTemplate.h"
#include "Tests/Support/RegisteredClasses.h"

namespace ModelTest {

// Walks a table of expected values and compares each with the live descriptor of its class, then
// does a smaller check on two base classes that have no row. The expected size includes the extra
// 4 bytes: 106 for OrgStructNode means an image of 102. A changed persistent field, version or
// parent must be matched here, and a mismatch in one row does not stop the others from being
// compared.
inline void checkOrgReportRegistrations() {
  const Registration rows[] = {
      {SyncObjectFolder::classDescriptor, "SyncObjectFolder", 65, 1, "SyncObjPtrVectorBase"},
      {TemplateAssignment::classDescriptor, "TemplateAssignment", 65, 0, "SyncObject"},
      {ProjectFolder::classDescriptor, "ProjectFolder", 65, 0, "SyncObjectFolder"},
      {OrgStructNode::classDescriptor, "OrgStructNode", 106, 10, "OrgStructNodeBase"},
      {OrgStructRoot::classDescriptor, "OrgStructRoot", 110, 3, "OrgStructRootBase"},
      {DBPageHeaderFooter::classDescriptor, "DBPageHeaderFooter", 77, 0, "SyncObject"},
      {DBProjectPageHeaderFooter::classDescriptor, "DBProjectPageHeaderFooter", 79, 0, "DBPageHeaderFooter"},
      {DBTodoPageHeaderFooter::classDescriptor, "DBTodoPageHeaderFooter", 79, 0, "DBPageHeaderFooter"},
      {DBTimesheetPageHeaderFooter::classDescriptor, "DBTimesheetPageHeaderFooter", 79, 0, "DBPageHeaderFooter"},
      {DBPaperProperties::classDescriptor, "DBPaperProperties", 53, 0, "SyncObject"},
      {DBPageProperties::classDescriptor, "DBPageProperties", 44, 0, "SyncObject"},
      {DBProjectPageProperties::classDescriptor, "DBProjectPageProperties", 45, 0, "DBPageProperties"},
      {DBTodoPageProperties::classDescriptor, "DBTodoPageProperties", 44, 0, "DBPageProperties"},
      {DBTimesheetPageProperties::classDescriptor, "DBTimesheetPageProperties", 44, 0, "DBPageProperties"},
      {IterReportDesignList::classDescriptor, "IterReportDesignList", 44, 0, "SyncObject"},
      {IterReportDesign::classDescriptor, "IterReportDesign", 91, 2, "SyncObject"},
      {IterReportDesignColumns::classDescriptor, "IterReportDesignColumns", 80, 2, "SyncObject"},
      {IterReportDesignNode::classDescriptor, "IterReportDesignNode", 82, 1, "SyncObject"},
      {SummaryReportDesignList::classDescriptor, "SummaryReportDesignList", 44, 0, "SyncObject"},
      {SummaryReportDesign::classDescriptor, "SummaryReportDesign", 56, 1, "SyncObject"},
#ifndef VEXIL_SERVER_BUILD
      // Blob-based: the server build links them once its blob streams exist.
      {DocTemplate::classDescriptor, "DocTemplate", 53, 1, "SyncBlob"},
      {SyncRawLog::classDescriptor, "SyncRawLog", 56, 1, "SyncObject"},
      {SyncLogElem::classDescriptor, "SyncLogElem", 56, 0, "SyncObject"},
      {SyncLogBlob::classDescriptor, "SyncLogBlob", 36, 0, "SyncBlob"},
#endif
  };
  for (const Registration& r : rows) {
    // Puts the class name into each failure message; the checks below share their lines between
    // all rows, so the line alone would not tell which class differs.
    SCOPED_TRACE(r.name);
    // Compares the characters, since the two names are separate string pointers.
    EXPECT_STREQ(r.descriptor.name, r.name);
    EXPECT_EQ(r.descriptor.size, r.size);
    EXPECT_EQ(r.descriptor.classVersion, r.version);
    EXPECT_STREQ(r.descriptor.parentName, r.parent);
    // Compares addresses: the lookup by name must lead to this very descriptor, so a class that is
    // not registered, or a second descriptor under the same name, fails here even when its values
    // agree.
    EXPECT_EQ(&r.descriptor, Vexil::Odb::findClassDescriptor(r.name));
  }
  for (const char* base : {"OrgStructNodeBase", "OrgStructRootBase"}) {
    const Vexil::Odb::OdbClassDescriptor* d = Vexil::Odb::findClassDescriptor(base);
    // Fatal on purpose: it leaves the function on null, because the two lookups after the loop
    // dereference their result.
    ASSERT_NE(d, nullptr) << base;
  }
  // OrgStructNode names this class as its parent, so its registered 106 bytes are these 57 plus 49
  // of its own.
  EXPECT_EQ(Vexil::Odb::findClassDescriptor("OrgStructNodeBase")->size, 57u);
  // Fixes the middle of the chain: OrgStructRoot, OrgStructRootBase, OrgStructNode,
  // OrgStructNodeBase.
  EXPECT_STREQ(Vexil::Odb::findClassDescriptor("OrgStructRootBase")->parentName, "OrgStructNode");
}

}  // namespace ModelTest
