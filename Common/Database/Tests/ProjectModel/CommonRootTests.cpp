// The common root written by older programs and opened: each stored version
// gets exactly the lists later versions added, the project details' layout,
// the rebuilt detail list and the converted to-do views.
#include "Tests/Support/TaskTestSupport.h"

using namespace TaskTest;

// What an older program had not yet written.
struct RootLayout {
  // Takes a root that its constructor has just filled and strips it back to a given version. The
  // tests add up: version 4 loses the project details and each list tested after them but keeps
  // the three tested before, version 10 loses just the to-do views, and version 12 loses nothing.
  static void dropFrom(CommonRoot* root, std::uint32_t version) {
    auto drop = [](Vexil::Odb::OdbObjPtr<SyncObject, 1>& field) {
      // The delete comes first because the slot is the way to the object; once the id is 0 it
      // could no longer be reached. The cleared slot then reads as null, as it would for a list
      // that had not been written.
      delete field.get();
      field.setId(0);
    };
    // A stored version enters the upgrade at the step of its own number
    // (5 and 6 both at step 5): it lacks what that step and later ones make.
    if (version <= 1) drop(root->fTaskStateModels);
    if (version <= 2) drop(root->fCustomViews);
    if (version <= 3) drop(root->fDocStateModels);
    if (version <= 4) drop(root->fProjectDetails);
    if (version <= 6) drop(root->fTimesheetValueDescrs);
    if (version <= 7) drop(root->fIterReportDesigns);
    if (version <= 8) drop(root->fTaskDetails);
    if (version <= 9) drop(root->fSummaryReportDesigns);
    if (version <= 11) drop(root->fTodoCustomViews);
  }
};

namespace {

class CommonRoots : public TaskStoreTest {};

struct Case {
  std::uint32_t version;
  bool detailsRebuilt;   // step 10 ran
  bool detailsCreated;   // step 4 ran
};

TEST_F(CommonRoots, EachStoredVersionGetsTheListsOfLaterVersions) {
  // The versions sit on both sides of the steps: 4 and 5 around the creation of the details, 10
  // and 11 around their rebuild. 12 is the control, with every list already there.
  const Case cases[] = {{0, true, true},   {4, true, true},   {5, true, false}, {6, true, false},
                        {10, true, false}, {11, false, false}, {12, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CommonRoot* root = new (storage.get()) CommonRoot();
    RootLayout::dropFrom(root, c.version);
    // Ids are kept instead of pointers, since the upgrade may delete and replace what the pointers
    // refer to.
    const std::uint32_t id = root->getId();
    // 0 marks a list that dropFrom removed. For versions 0 and 4 a newly made list therefore
    // counts as changed further down, and the check that the old one was freed is skipped.
    const std::uint32_t oldDetails = root->projectExtraParamDescrs() ? root->projectExtraParamDescrs()->getId() : 0;
    const std::uint32_t oldStates = root->taskStateModels() ? root->taskStateModels()->getId() : 0;
    const std::uint32_t oldTodoViews = root->todoCustomViews() ? root->todoCustomViews()->getId() : 0;
    CommonRoot::postUpgrade(root, c.version);
    root = find<CommonRoot>(id);

    ASSERT_NE(root->taskStateModels(), nullptr);
    EXPECT_EQ(root->taskStateModels()->size(), 1u);
    EXPECT_EQ(text(root->taskStateModels()->at(0)->name()), "Standard");
    EXPECT_EQ(root->taskStateModels()->at(0)->count(), 5u);
    // From version 2 on the list was already stored, so the upgrade must leave that same object in
    // place and not make an equal one.
    if (c.version >= 2) {
      EXPECT_EQ(root->taskStateModels()->getId(), oldStates);
    }
    ASSERT_NE(root->customViews(), nullptr);
    ASSERT_NE(root->docStateModels(), nullptr);
    EXPECT_EQ(root->docStateModels()->at(0)->count(), 6u);
    ASSERT_NE(root->taskExtraParamDescrs(), nullptr);
    EXPECT_NE(root->iterReportDesigns(), nullptr);
    EXPECT_NE(root->summaryReportDesigns(), nullptr);
    ASSERT_NE(root->todoCustomViews(), nullptr);
    if (c.version >= 12) {
      EXPECT_EQ(root->todoCustomViews()->getId(), oldTodoViews);
    }

    AccountExtraParamDescrList* details = root->projectExtraParamDescrs();
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->size(), 2u);
    EXPECT_EQ(text(details->at(0)->getName()), "Company:");
    EXPECT_EQ(text(details->at(1)->getName()), "Comments:");
    EXPECT_EQ(details->at(0)->type(), AccountExtraParamDescr::ptString);
    EXPECT_EQ(details->at(1)->type(), AccountExtraParamDescr::ptSimpleText);
    for (std::uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(details->at(i)->width(), 120);
      // The rows are 30 apart and start at 10, so "Company:" is at 10 and "Comments:" at 40.
      EXPECT_EQ(details->at(i)->top(), std::int32_t(10 + 30 * i));
      EXPECT_EQ(details->at(i)->height(), 21);
    }
    // Compares two truth values, so it also fails on a needless change: versions 11 and 12 must
    // keep the old id, while 5, 6 and 10 must get a new one.
    EXPECT_EQ(details->getId() != oldDetails, c.detailsRebuilt || c.detailsCreated);
    if (c.detailsRebuilt && oldDetails) {
      EXPECT_FALSE(storage->isAllocated(oldDetails));
    }

    // The list was dropped for versions up to 6 and kept for the others. Both ways must end in the
    // same single kind, so these checks don't depend on the case.
    TimesheetValueDescrList* kinds = root->timesheetValueDescrs();
    ASSERT_NE(kinds, nullptr);
    ASSERT_EQ(kinds->getCount(), 1u);
    EXPECT_EQ(kinds->getAt(0)->code(), 1);
    EXPECT_EQ(text(kinds->getAt(0)->getName()), "Standard Hours");
    EXPECT_TRUE(kinds->getAt(0)->isUsed());
    EXPECT_TRUE(kinds->getAt(0)->includeInTotal());
    EXPECT_EQ(kinds->defaultDescr(), kinds->getAt(0));
  }
}

TEST_F(CommonRoots, TheDetailRebuildKeepsTheDescriptorsInOrderAndTheGroup) {
  CommonRoot* root = common();
  AccountExtraParamDescrList* old = root->projectExtraParamDescrs();
  // The added descriptor tells a rebuild that carries the stored ones over from one that just
  // makes the defaults again.
  auto* extra = new (storage.get()) AccountExtraParamDescr(old->groupId());
  extra->setName("Sponsor:");
  old->append(extra);
  // The order is recorded now because the old list is gone after the upgrade.
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < old->size(); ++i) ids.push_back(old->at(i)->getId());
  const std::uint32_t oldId = old->getId(), group = old->groupId();
  // Version 10 runs the rebuild without the step that creates the details, so what comes out must
  // stem from the list above.
  CommonRoot::postUpgrade(root, 10);
  AccountExtraParamDescrList* rebuilt = root->projectExtraParamDescrs();
  EXPECT_NE(rebuilt->getId(), oldId);
  EXPECT_FALSE(storage->isAllocated(oldId));
  EXPECT_EQ(rebuilt->groupId(), group);
  ASSERT_EQ(rebuilt->size(), ids.size());
  // Equal ids at equal positions show that the descriptors themselves moved to the new list: they
  // were neither copied nor deleted along with the old one.
  for (std::uint32_t i = 0; i < ids.size(); ++i) EXPECT_EQ(rebuilt->at(i)->getId(), ids[i]);
  EXPECT_EQ(rebuilt->layoutWidth(), 420);
  EXPECT_EQ(rebuilt->layoutHeight(), 328);
}

TEST_F(CommonRoots, LegacyToDoViewsAreConvertedAndTheOriginalsGo) {
  CommonRoot* root = common();
  CustomViewList* views = root->customViews();
  // Returns the id because the view's pointer is of no use once the storage has been reopened.
  auto view = [&](const char* name, std::uint8_t type) {
    auto* v = new (storage.get()) ProjectView();
    v->setName(name);
    v->setViewType(type);
    views->append(v, true);
    return v->getId();
  };
  // Project views stand at both ends with the to-do views between them, so removing B and C must
  // close the gap and keep A before D.
  const std::uint32_t a = view("A", ProjectView::vtProject);
  const std::uint32_t b = view("B", ProjectView::vtTodo);
  const std::uint32_t c = view("C", ProjectView::vtTodo);
  const std::uint32_t d = view("D", ProjectView::vtProject);
  const std::uint32_t id = root->getId();
  Vexil::Odb::OdbObjPtr<SyncObject, 1>* unused = nullptr;
  static_cast<void>(unused);
  // Here the stored version is changed and the storage reopened, so the upgrade runs as part of
  // loading and not by a direct call as in the tests above.
  setStoredVersion(storage.get(), "CommonRoot", 11);
  reopen();
  root = find<CommonRoot>(id);
  views = root->customViews();
  ASSERT_EQ(views->size(), 2u);
  EXPECT_EQ(views->at(0)->getId(), a);
  EXPECT_EQ(views->at(1)->getId(), d);
  TodoCustomViewList* todoViews = root->todoCustomViews();
  ASSERT_EQ(todoViews->size(), 2u);
  EXPECT_EQ(text(todoViews->at(0)->getName()), "B");
  EXPECT_EQ(text(todoViews->at(1)->getName()), "C");
  // A converted view must belong to the group of the list that now holds it.
  EXPECT_EQ(todoViews->at(0)->groupId(), todoViews->groupId());
  EXPECT_FALSE(storage->isAllocated(b));
  EXPECT_FALSE(storage->isAllocated(c));
}

}  // namespace
