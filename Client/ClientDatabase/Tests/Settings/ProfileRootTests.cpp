// A new profile database root with its children and their defaults, the
// window layouts, and the Options dialog's limits.
#include <gtest/gtest.h>

#include <set>

#include "ClientDatabaseRoot.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "Tests/Support/SettingsTestSupport.h"

using namespace SettingsTest;

namespace {

// The fixed platforms are declared first, so they are installed before SetUp builds the root,
// which takes its label font and main window bounds from them. They are also destroyed last, after
// the store has closed.
class ProfileRoot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(store.open());
    // The constructor creates the children in the same storage, so the store has to be open by
    // now.
    root = new (store.get()) ClientDatabaseRoot();
    store->setRoot(root);
  }

  PlatformScope platforms;
  Vexil::Testing::TempDir dir{"clientroot"};
  Store store{dir.path("main")};
  ClientDatabaseRoot* root = nullptr;
};

TEST_F(ProfileRoot, ANewRootHasItsChildrenAndBuildStamp) {
  EXPECT_EQ(root->common(), nullptr);
  ASSERT_NE(root->localProjectList(), nullptr);
  EXPECT_EQ(root->localProjectList()->count(), 0u);
  EXPECT_EQ(root->certificate(), nullptr);
  EXPECT_EQ(root->reportDesign(), nullptr);
  EXPECT_EQ(root->legacyCacheId(), 0u);
  EXPECT_EQ(root->createdByBuild(), 162u);
  EXPECT_EQ(root->lastAccessBuild(), 0u);
  EXPECT_NE(root->displayOptions(), nullptr);
  EXPECT_NE(root->profileOptions(), nullptr);
  EXPECT_NE(root->profileDesktop(), nullptr);
}

TEST_F(ProfileRoot, DisplayOptionsStartWithTheDefaults) {
  const DisplayOptions* d = root->displayOptions();
  // Must equal the answer of FixedPlatform::defaultLabelFont. A match shows that the fonts were
  // asked from the platform and are not built-in values.
  const FontDescription label{"Test Sans", -12, fsBold};
  for (const DisplayFont* f : {&d->groupFont(), &d->taskFont(), &d->headerFont(), &d->calendarFont()}) {
    EXPECT_EQ(f->font(), label);
    EXPECT_EQ(f->colour, kClWindowText);
  }
  EXPECT_EQ(d->changedItemFont().font(), label);
  EXPECT_EQ(d->changedItemFont().colour, 0xFF0000u);
  EXPECT_TRUE(d->showIcons());
  EXPECT_FALSE(d->showLineNumbers());
  EXPECT_FALSE(d->useHeaderColour());
  EXPECT_EQ(d->taskColour(), kClWindow);
  const std::uint16_t widths[] = {180, 65, 65, 65, 65, 90};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d->column(i).width, widths[i]);
    // At the start each column stands at its own index, so the display order is the column order.
    EXPECT_EQ(d->column(i).position, i);
    EXPECT_EQ(d->column(i).shown, 1);
  }
  EXPECT_EQ(d->columnCount(), 6);
  EXPECT_EQ(d->projectViewIndex(), 0);
  ASSERT_EQ(d->levelColours().size(), 1u);
  EXPECT_EQ(d->levelColours()[0], 0xFFFFFFu);
  // Levels past the list take the task colour.
  EXPECT_EQ(d->levelColour(0), 0xFFFFFFu);
  // The list has one entry, so level 1 is already past its end.
  EXPECT_EQ(d->levelColour(1), kClWindow);
  const std::uint32_t gantt[] = {0xFF0000, 0x808080, 0x00FFFF, 0x00FF00, 0x0000FF, 0x008000, 0xFF00FF, 0x800000};
  ASSERT_EQ(d->ganttStateColours().size(), 8u);
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(d->ganttStateColours()[i], gantt[i]) << i;
  ASSERT_EQ(d->taskStateColours().size(), 8u);
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(d->taskStateColours()[i], 0u);
  EXPECT_EQ(d->markReadSeconds(), 5);
}

TEST_F(ProfileRoot, ProfileAndTodoOptionsStartWithTheDefaults) {
  const ProfileOptions* p = root->profileOptions();
  EXPECT_EQ(p->goOfflineMs(), 60000u);
  // Equality with the one flag means that every other connect flag starts clear.
  EXPECT_EQ(p->connectFlags(), ProfileOptions::kGoOfflineWhenIdle);
  EXPECT_EQ(p->refreshMinutes(), 5);
  // 0x77 is binary 0111 0111: bits 0 to 2 and 4 to 6 are set, bits 3 and 7 are clear.
  EXPECT_EQ(p->behaviourFlags(), 0x77);
  EXPECT_EQ(p->desktopFlags(), 1);
  EXPECT_EQ(p->stateFlags(), 1);
  EXPECT_EQ(p->viewFlags(), 0);
  ASSERT_NE(p->todoListOptions(), nullptr);
  EXPECT_EQ(p->todoListOptions()->notificationColour(), 0x00FF00u);
  EXPECT_EQ(p->todoListOptions()->approvalColour(), 0x0000FFu);
  EXPECT_EQ(p->todoListOptions()->todoViewIndex(), 0);
  ASSERT_NE(p->printing(), nullptr);
}

TEST_F(ProfileRoot, PrintingOptionsHoldFiveDistinctPageSets) {
  const PrintingOptions* pr = root->profileOptions()->printing();
  const DBPageProperties* pages[] = {pr->projectPage(), pr->todoPage(), pr->timesheetPage(), pr->reportPage(),
                                     pr->approvalsPage()};
  // Collects the object ids. If two of the getters returned the same page, the set would end with
  // fewer than five.
  std::set<std::uint32_t> ids;
  for (const DBPageProperties* page : pages) {
    ASSERT_NE(page, nullptr);
    ids.insert(page->getId());
    ASSERT_NE(page->header(), nullptr);
    ASSERT_NE(page->footer(), nullptr);
    ASSERT_NE(page->paper(), nullptr);
    EXPECT_TRUE(page->footer()->printsProductLine());
    EXPECT_FALSE(page->header()->printsProductLine());
    EXPECT_EQ(page->groupId(), 0u);
    // No default printer: A4, landscape.
    EXPECT_EQ(page->paper()->paperSize(), 9);
    // NoPrinterPlatform supplies the paper size but sets no orientation, so this value is a
    // default from elsewhere.
    EXPECT_EQ(page->paper()->orientation(), 2);
  }
  EXPECT_EQ(ids.size(), 5u);
  // The project, to-do and timesheet pages have classes of their own. A plain DBPageProperties in
  // their place would pass the loop above but fail these casts.
  EXPECT_NE(dynamic_cast<const DBProjectPageProperties*>(pages[0]), nullptr);
  EXPECT_NE(dynamic_cast<const DBTodoPageProperties*>(pages[1]), nullptr);
  EXPECT_NE(dynamic_cast<const DBTimesheetPageProperties*>(pages[2]), nullptr);
}

TEST_F(ProfileRoot, TheDesktopStartsFromTheMainWindow) {
  const ProfileDesktop* desk = root->profileDesktop();
  EXPECT_EQ(desk->savedForms().size(), 0u);
  // An owning list deletes its forms when asked to, which DeletingTheDesktopDeletesItsLayouts
  // relies on.
  EXPECT_TRUE(desk->savedForms().isOwner());
  ASSERT_NE(desk->mainForm(), nullptr);
  // The bounds come from FixedPlatform, {2, 10, 20, 480, 640}, and not from a built-in window
  // size.
  EXPECT_EQ(desk->mainForm()->bounds(), platforms.window().bounds);
  EXPECT_EQ(desk->mainForm()->menuFlags(), 0);
  EXPECT_EQ(desk->recentProjects().size(), 0u);
  ASSERT_EQ(desk->listViewStyles().size(), 24u);
  for (unsigned i = 0; i < 24; ++i) EXPECT_EQ(desk->listViewStyles()[i], 3);
  ASSERT_NE(desk->orgStructState(), nullptr);
  EXPECT_EQ(desk->orgStructState()->expanded().size(), 0u);
  EXPECT_EQ(desk->orgStructState()->selectedId(), 0u);
}

TEST_F(ProfileRoot, AMinimisedWindowStoresFixedBounds) {
  // The first field is the window state, and 1 is minimised. The position and size given with it
  // are replaced by 30, 30, 300 and 450, while the state stays 1.
  auto* layout = new (store.get()) FormDisplayOptions(FormBounds{1, -5, 7, 20, 30});
  EXPECT_EQ(layout->bounds(), (FormBounds{1, 30, 30, 300, 450}));
  // State 2 is not minimised, so the values are stored as given, even the negative one.
  layout->setFromForm(FormBounds{2, -5, 7, 20, 30});
  EXPECT_EQ(layout->bounds(), (FormBounds{2, -5, 7, 20, 30}));
  // Only the last two fields shrink: 20 - 4 = 16 and 30 - 4 = 26. State and position stay.
  EXPECT_EQ(layout->boundsShrunk(4), (FormBounds{2, -5, 7, 16, 26}));
}

// Removes one saved form from the desktop's list and follows the deletion down: the form deletes
// its view, and the view deletes its grid. The main form and the org structure state are not part
// of that chain and must stay allocated.
TEST_F(ProfileRoot, DeletingTheDesktopDeletesItsLayouts) {
  ProfileDesktop* desk = root->profileDesktop();
  auto* saved = new (store.get()) ProjectFormDisplayOptions(FormBounds{}, 42);
  auto* view = new (store.get()) ProjectFormView(ProjectFormView::kLastClosedState);
  saved->views().append(view);
  desk->savedForms().append(saved);
  // The ids are taken before the removal, because the deleted objects can't be asked for them
  // afterwards.
  const std::uint32_t ids[] = {saved->getId(), view->getId(), view->grid()->getId(), desk->mainForm()->getId(),
                               desk->orgStructState()->getId()};
  // Index 0 is the form just appended, since a new desktop has no saved forms. The true asks for
  // the object to be deleted, not just unlinked.
  desk->savedForms().remove(0u, true);
  EXPECT_FALSE(store->isAllocated(ids[0]));
  EXPECT_FALSE(store->isAllocated(ids[1]));
  EXPECT_FALSE(store->isAllocated(ids[2]));
  EXPECT_TRUE(store->isAllocated(ids[3]));
  EXPECT_TRUE(store->isAllocated(ids[4]));
}

// The fields are 64 bits wide so that a case can hold an input such as 5000000000, which is past
// the 32-bit range.
struct Clamp {
  std::int64_t input;
  std::int64_t stored;
};

// Zero and negative input give the default of 60000 ms. From 1 to 32000 the seconds are multiplied
// by 1000, so 300 gives 300000. Anything above 32000 is held at 32000000, and the limit must apply
// before a large input is narrowed.
TEST(OptionsLimits, InactivityIsKeptInMilliseconds) {
  const Clamp cases[] = {{0, 60000},        {-3, 60000},       {1, 1000},          {300, 300000},
                         {32000, 32000000}, {32001, 32000000}, {40000, 32000000}, {5000000000LL, 32000000}};
  for (const Clamp& c : cases) EXPECT_EQ(ProfileOptions::goOfflineMsFromSeconds(c.input), c.stored) << c.input;
  // Half a second shows as 1, not 0. A 0 entered back into goOfflineMsFromSeconds would turn into
  // 60 seconds.
  EXPECT_EQ(ProfileOptions::goOfflineSecondsShown(500), 1u);
  EXPECT_EQ(ProfileOptions::goOfflineSecondsShown(60000), 60u);
}

// Unlike the inactivity time, zero and negative input go to the lower limit of 1 and not to the
// default of 5.
TEST(OptionsLimits, RefreshMinutesStayBetweenOneAndFiveHundred) {
  const Clamp cases[] = {{0, 1}, {-7, 1}, {1, 1}, {5, 5}, {500, 500}, {501, 500}, {900, 500}};
  for (const Clamp& c : cases) EXPECT_EQ(ProfileOptions::refreshMinutesFromInput(c.input), c.stored) << c.input;
}

// Zero is a valid setting and stays 0, while negative input becomes 1. The cap of 65000 is below
// 65535, the most an unsigned 16-bit field holds; 70000 kept in such a field would wrap to 4464.
TEST(OptionsLimits, MarkReadSecondsFitTheirField) {
  const Clamp cases[] = {{-3, 1}, {-1, 1}, {0, 0}, {5, 5}, {65000, 65000}, {65001, 65000}, {70000, 65000}};
  for (const Clamp& c : cases) EXPECT_EQ(DisplayOptions::markReadSecondsFromInput(c.input), c.stored) << c.input;
}

}  // namespace
