// A new master database: exactly the common root's content below a server
// root with the creating build, no legacy stamp, its own id and no
// certificates; kept as it is when it is opened again.
#include "ServerModelFixture.h"

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbStateModel.h"
#include "DbTimesheetDescr.h"
#include "ProjectViews.h"

using namespace ServerModelTest;

namespace {

class NewMasterDatabase : public MasterStoreTest {};

TEST_F(NewMasterDatabase, HoldsExactlyTheCommonRootsContent) {
  CommonRoot* c = common();
  ASSERT_NE(c, nullptr);

  auto* accounts = dynamic_cast<Accounts*>(c->accounts());
  ASSERT_NE(accounts, nullptr);
  ASSERT_EQ(accounts->count(), 1u);
  EXPECT_EQ(text(accounts->at(0)->userId()), "Admin");
  // The count of four together with the four distinct names found below leaves no room for a
  // further group.
  ASSERT_EQ(accounts->groupCount(), 4u);
  for (const char* groupName : {"Administrators", "Managers", "Stage Managers", "Users"})
    EXPECT_NE(accounts->findGroup(groupName), nullptr) << groupName;
  // The directory and the organisation structure each have to stay out of the common root's own
  // group.
  EXPECT_NE(accounts->groupId(), c->groupId());

  auto* org = dynamic_cast<OrgStructRoot*>(c->orgStructRoot());
  ASSERT_NE(org, nullptr);
  EXPECT_NE(org->groupId(), c->groupId());

  ASSERT_NE(c->taskStateModels(), nullptr);
  ASSERT_EQ(c->taskStateModels()->size(), 1u);
  EXPECT_EQ(text(c->taskStateModels()->at(0)->name()), "Standard");
  ASSERT_NE(c->docStateModels(), nullptr);
  EXPECT_EQ(c->docStateModels()->size(), 1u);
  ASSERT_NE(c->customViews(), nullptr);
  EXPECT_EQ(c->customViews()->size(), 0u);
  ASSERT_NE(c->todoCustomViews(), nullptr);
  EXPECT_EQ(c->todoCustomViews()->size(), 0u);

  AccountExtraParamDescrList* projectDetails = c->projectExtraParamDescrs();
  ASSERT_NE(projectDetails, nullptr);
  ASSERT_EQ(projectDetails->size(), 2u);
  EXPECT_EQ(text(projectDetails->at(0)->getName()), "Company:");
  EXPECT_EQ(text(projectDetails->at(1)->getName()), "Comments:");
  ASSERT_NE(c->taskExtraParamDescrs(), nullptr);
  EXPECT_EQ(c->taskExtraParamDescrs()->size(), 0u);

  TimesheetValueDescrList* kinds = c->timesheetValueDescrs();
  ASSERT_NE(kinds, nullptr);
  ASSERT_EQ(kinds->getCount(), 1u);
  EXPECT_EQ(text(kinds->getAt(0)->getName()), "Standard Hours");

  // Both report lists are reached through a more general pointer, so a wrong type shows up as null
  // and the assertions stop the test before it is used.
  auto* tables = dynamic_cast<IterReportDesignList*>(c->iterReportDesigns());
  auto* summaries = dynamic_cast<SummaryReportDesignList*>(c->summaryReportDesigns());
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(summaries, nullptr);
  EXPECT_EQ(tables->size(), 0u);
  EXPECT_EQ(summaries->size(), 0u);
  // Each report list has a group of its own.
  EXPECT_NE(tables->groupId(), c->groupId());
  // Comparing all three pairs matters: two lists outside the common root's group could still share
  // one with each other.
  EXPECT_NE(summaries->groupId(), c->groupId());
  EXPECT_NE(tables->groupId(), summaries->groupId());
}

TEST_F(NewMasterDatabase, RootCarriesTheCreatingBuildAndItsOwnId) {
  ServerDatabaseRoot* r = root();
  ASSERT_NE(r, nullptr);
  // The storage's own root object must be the server root, with the common root reached from
  // there.
  EXPECT_EQ(storage->getRoot(), r);
  EXPECT_EQ(r->createdByBuild(), kBuild);
  // No last access is recorded at creation, so the build stays 0 until one is set, as the next
  // test does.
  EXPECT_EQ(r->lastAccessBuild(), 0u);
  EXPECT_EQ(r->legacyTimeStamp(), 0u);
  EXPECT_FALSE(r->selfUuid().isNull());
  ASSERT_NE(r->certificateList(), nullptr);
  EXPECT_EQ(r->certificateList()->size(), 0u);
}

TEST_F(NewMasterDatabase, ReopenedItChangesOnlyTheLastAccessBuild) {
  // The id is copied by value and the common root is remembered by its id, so both can still be
  // compared once the objects have been loaded again.
  const Vexil::Platforms::Guid self = root()->selfUuid();
  const std::uint32_t commonId = common()->getId();
  // The first round uses the creating build and the second a later one. The last access goes from
  // 0 to kBuild and then to kBuild + 1, while the creating build stays at kBuild.
  for (std::uint32_t build : {kBuild, kBuild + 1}) {
    // The build is set before the reopen, so the check below reads it from the root as it is after
    // opening.
    database->setLastAccessBuild(build);
    reopen();
    EXPECT_TRUE(root()->selfUuid() == self);
    EXPECT_EQ(common()->getId(), commonId);
    EXPECT_EQ(root()->createdByBuild(), kBuild);
    EXPECT_EQ(root()->lastAccessBuild(), build);
  }
}

TEST_F(NewMasterDatabase, EveryNewDatabaseHasItsOwnId) {
  const Vexil::Platforms::Guid first = root()->selfUuid();
  close();
  // The name changes between close() and open(), so that the second call makes another database
  // instead of opening the first one again, which would return the same id.
  name = "other";
  open();
  EXPECT_FALSE(root()->selfUuid() == first);
}

}  // namespace
