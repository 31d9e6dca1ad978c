// Profile databases written with the older class layouts and versions (by
// the legacy writer, a program of its own whose classes take the real
// names) open upgraded with today's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "ClientDatabaseRoot.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "LegacyViews.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "Tests/Support/CapturingTracer.h"
#include "Tests/Support/SettingsTestSupport.h"

using namespace SettingsTest;

namespace {

// Each test gets its own directory and store. openSet runs the writer in that directory, opens the
// result, and leaves the writer's facts and the upgrade trace for the checks. The tests tell a
// kept object from a new one by comparing its id with the id the writer noted.
class LegacyProfile : public ::testing::Test {
protected:
  // Writes the set's database in a fresh child and opens it here.
  void openSet(const char* set) {
    // A failed ASSERT leaves only openSet, not the test that called it, so the tests still check
    // the objects they fetch for null.
    ASSERT_TRUE(dir.ok());
    // The set's name travels in the child's environment. The child's exit code is checked before
    // anything is read, so a half-written database is not opened.
    ASSERT_EQ(runChild(TOLM_LEGACY_WRITER, {dir.root()}, {{"TOLM_LEGACY_SET", set}}), 0);
    facts = readFacts(dir.path("facts.txt"));
    // The tracer has to exist before open(), because the objects are upgraded, and traced, while
    // the store opens.
    Vexil::Testing::CapturingTracer tracer({"_OdbMetaClass"});
    ASSERT_TRUE(store.open());
    // Keeps only lines that start with the prefix, since rfind at position 0 is a starts-with
    // test. Their traced order is kept, so front() is the first object upgraded.
    for (const std::string& line : tracer.lines)
      if (line.rfind("MCL: Post upgrade object:", 0) == 0) upgraded.push_back(line);
  }
  // A name missing from the facts makes at() throw, which fails the test instead of comparing with
  // a made-up id.
  std::uint32_t id(const std::string& name) const { return std::stoul(facts.at(name)); }

  PlatformScope platforms;
  // Declared before store, whose path comes from it. Members are destroyed in reverse order, so
  // the store goes before its directory does.
  Vexil::Testing::TempDir dir{"clientlegacy"};
  Store store{dir.path("main")};
  std::map<std::string, std::string> facts;
  std::vector<std::string> upgraded;
};

TEST_F(LegacyProfile, TheRootIsUpgradedFirstAndGainsItsSettings) {
  openSet("A");
  ASSERT_FALSE(upgraded.empty());
  // The traced line names the class in angle brackets, so the search cannot match a longer class
  // name that merely contains this one.
  EXPECT_NE(upgraded.front().find("<ClientDatabaseRoot>"), std::string::npos) << upgraded.front();
  // Classes that sort before it by name were upgraded too, after it.
  EXPECT_GT(upgraded.size(), 5u);
  EXPECT_TRUE(std::any_of(upgraded.begin(), upgraded.end(),
                          [](const std::string& l) { return l.find("<CustomViews>") != std::string::npos; }));
  auto* root = store.root<ClientDatabaseRoot>();
  ASSERT_NE(root, nullptr);
  // Version 0: the legacy object is gone, without its destructor.
  EXPECT_EQ(root->legacyCacheId(), 0u);
  // The root having forgotten the id does not show that the object went, so the store itself is
  // asked.
  EXPECT_FALSE(store->isAllocated(id("cache")));
  ASSERT_NE(root->displayOptions(), nullptr);
  EXPECT_EQ(root->displayOptions()->ganttStateColours().size(), 8u);
  ASSERT_NE(root->profileOptions(), nullptr);
  EXPECT_NE(root->profileOptions()->printing(), nullptr);
  ASSERT_NE(root->profileDesktop(), nullptr);
  // Exactly 24 here, against 25 for the stored desktop of the same set, which already had a style
  // of its own.
  EXPECT_EQ(root->profileDesktop()->listViewStyles().size(), 24u);
}

TEST_F(LegacyProfile, AVersionOneRootKeepsItsLegacyObject) {
  openSet("B");
  auto* root = store.root<ClientDatabaseRoot>();
  ASSERT_NE(root, nullptr);
  // The counterpart of the version 0 case: both the id in the root and the object it names must
  // survive, while the three new settings are still added.
  EXPECT_EQ(root->legacyCacheId(), id("cache"));
  EXPECT_TRUE(store->isAllocated(id("cache")));
  EXPECT_NE(root->displayOptions(), nullptr);
  EXPECT_NE(root->profileOptions(), nullptr);
  EXPECT_NE(root->profileDesktop(), nullptr);
}

TEST_F(LegacyProfile, DesktopsGainWhatTheirVersionLacked) {
  openSet("A");
  auto* desk = store.named<ProfileDesktop>("desktop");
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(desk->savedForms().size(), 0u);
  // An empty list does not show whether it owns its entries, so the ownership flag is checked
  // apart.
  EXPECT_TRUE(desk->savedForms().isOwner());
  ASSERT_NE(desk->mainForm(), nullptr);
  // The old desktop had no main form to keep. The new one takes the bounds that the test's window
  // platform reports.
  EXPECT_EQ(desk->mainForm()->bounds(), platforms.window().bounds);
  ASSERT_EQ(desk->recentProjects().size(), 2u);
  EXPECT_EQ(desk->recentProjects()[0], 7u);
  // The 24 styles are appended to what was there.
  ASSERT_EQ(desk->listViewStyles().size(), 25u);
  // Index 0 is the style stored by the writer. The appended ones fill 1 to 24, so the last index
  // also shows that none is missing: 1 + 24 = 25.
  EXPECT_EQ(desk->listViewStyles()[0], 1);
  EXPECT_EQ(desk->listViewStyles()[24], 3);
  ASSERT_NE(desk->orgStructState(), nullptr);
}

TEST_F(LegacyProfile, AVersionOneDesktopOnlyGainsTheOrgStructureState) {
  openSet("B");
  auto* desk = store.named<ProfileDesktop>("desktop");
  ASSERT_NE(desk, nullptr);
  ASSERT_EQ(desk->savedForms().size(), 1u);
  // Equal ids show that the stored form itself was kept, not replaced by a new one with the same
  // contents.
  EXPECT_EQ(desk->savedForms().at(0)->getId(), id("saved"));
  EXPECT_EQ(desk->savedForms().at(0)->bounds().height, 77);
  ASSERT_NE(desk->mainForm(), nullptr);
  EXPECT_EQ(desk->mainForm()->getId(), id("main"));
  EXPECT_EQ(desk->mainForm()->bounds(), (FormBounds{0, 1, 2, 3, 4}));
  EXPECT_EQ(desk->mainForm()->menuFlags(), 3);
  ASSERT_EQ(desk->listViewStyles().size(), 24u);
  // Index 23 is the last of 24. The unchanged count, and a last value of 2 where the appended list
  // ends in 3, show that the styles were not added a second time.
  EXPECT_EQ(desk->listViewStyles()[23], 2);
  EXPECT_NE(desk->orgStructState(), nullptr);
}

TEST_F(LegacyProfile, AVersionZeroDisplayRunsEveryStep) {
  openSet("A");
  auto* d = store.named<DisplayOptions>("display");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->levelColours().size(), 1u);
  EXPECT_EQ(d->levelColours()[0], 0xFFFFFFu);
  ASSERT_EQ(d->ganttStateColours().size(), 8u);
  // The old colours are 1 to 7, with index i holding i + 1. Navy follows at index 7 and makes the
  // list eight long.
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(d->ganttStateColours()[i], i + 1);
  EXPECT_EQ(d->ganttStateColours()[7], 0x800000u);
  EXPECT_EQ(d->markReadSeconds(), 5);
  EXPECT_EQ(d->changedItemFont().font(), (FontDescription{"Test Sans", -12, fsBold}));
  EXPECT_EQ(d->changedItemFont().colour, 0xFF0000u);
  ASSERT_EQ(d->taskStateColours().size(), 8u);
  EXPECT_EQ(d->taskStateColours()[7], 0u);
  EXPECT_EQ(d->projectViewIndex(), 0);
  EXPECT_EQ(d->taskColour(), kClWindow);
}

TEST_F(LegacyProfile, AVersionTwoDisplayKeepsAFullGanttList) {
  openSet("B");
  auto* d = store.named<DisplayOptions>("display");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->levelColours().size(), 1u);
  EXPECT_EQ(d->levelColours()[0], 0x111u);
  ASSERT_EQ(d->ganttStateColours().size(), 8u);
  // The stored colours run from 10 to 17. With eight already there, nothing is appended, and none
  // of the old colours 1 to 7 may appear.
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(d->ganttStateColours()[i], 10 + i);
  EXPECT_EQ(d->markReadSeconds(), 5);
  EXPECT_EQ(d->taskStateColours().size(), 8u);
  EXPECT_EQ(d->projectViewIndex(), 0);
  // A short list gets the old colours and navy appended.
  auto* shortGantt = store.named<DisplayOptions>("display-short");
  ASSERT_NE(shortGantt, nullptr);
  // Three stored colours, seven old ones and navy make 11. Index 2 is therefore the last stored
  // colour, 3 the first old one and 10 the navy.
  ASSERT_EQ(shortGantt->ganttStateColours().size(), 11u);
  EXPECT_EQ(shortGantt->ganttStateColours()[2], 12u);
  EXPECT_EQ(shortGantt->ganttStateColours()[3], 1u);
  EXPECT_EQ(shortGantt->ganttStateColours()[10], 0x800000u);
}

TEST_F(LegacyProfile, AVersionFourProfileGetsPrintingAndTodoOptions) {
  openSet("A");
  auto* p = store.named<ProfileOptions>("profile");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->printing(), nullptr);
  // The printing options made by the upgrade must already be complete, so a page of the newest
  // kind is looked for.
  EXPECT_NE(p->printing()->approvalsPage(), nullptr);
  ASSERT_NE(p->todoListOptions(), nullptr);
  EXPECT_EQ(p->todoListOptions()->notificationColour(), 0x00FF00u);
  // Compared as a whole, so a stray extra bit fails as well as a missing one.
  EXPECT_EQ(p->viewFlags(), ProfileOptions::kShowProjectCloseDialog);
  EXPECT_EQ(p->goOfflineMs(), 90000u);
  // These five small values all differ, so a field read from another field's place in the old
  // layout would show up here.
  EXPECT_EQ(p->connectFlags(), 0x05);
  EXPECT_EQ(p->refreshMinutes(), 9);
  EXPECT_EQ(p->behaviourFlags(), 0x11);
  EXPECT_EQ(p->desktopFlags(), 0x04);
  EXPECT_EQ(p->stateFlags(), 0x02);
}

TEST_F(LegacyProfile, AVersionSevenProfileOnlyShowsTheCloseDialog) {
  openSet("B");
  auto* p = store.named<ProfileOptions>("profile");
  ASSERT_NE(p, nullptr);
  // Exactly these two bits may be set. A plain assignment of the close dialog bit would lose the
  // other one.
  EXPECT_EQ(p->viewFlags(), ProfileOptions::kShowProjectCloseDialog | ProfileOptions::kTaskColourFromState);
  EXPECT_EQ(p->goOfflineMs(), 120000u);
  EXPECT_EQ(p->connectFlags(), 0x01);
  EXPECT_EQ(p->refreshMinutes(), 30);
  EXPECT_EQ(p->behaviourFlags(), 0x01);
  EXPECT_EQ(p->stateFlags(), 0x03);
  ASSERT_NE(p->printing(), nullptr);
  EXPECT_EQ(p->printing()->getId(), id("printing"));
  ASSERT_NE(p->todoListOptions(), nullptr);
  EXPECT_EQ(p->todoListOptions()->getId(), id("todo"));
  EXPECT_EQ(p->todoListOptions()->approvalColour(), 0xBBu);
}

// Checks one converted header or footer. The text doubles as its marker: the expected font name is
// built from it and the font height from the alignment, so parts mixed up between two pages fail.
// A null pointer ends only this function.
void expectConverted(const DBPageHeaderFooter* hf, const char* text, bool date, bool user, bool page, int alignment,
                     std::uint32_t colour, bool name, bool filter, bool credit) {
  ASSERT_NE(hf, nullptr);
  SCOPED_TRACE(text);
  EXPECT_STREQ(hf->customText().c_str(), text);
  EXPECT_EQ(hf->printDateTime(), date);
  EXPECT_EQ(hf->printUserName(), user);
  EXPECT_EQ(hf->printPageNumber(), page);
  EXPECT_EQ(int(hf->alignment()), alignment);
  EXPECT_EQ(std::uint32_t(hf->color()), colour);
  EXPECT_EQ(hf->font().faceName, std::string("Face ") + text);
  // Alignment 2 expects a height of -22, and alignment 0 expects -20.
  EXPECT_EQ(hf->font().height, -20 - alignment);
  EXPECT_EQ(hf->font().weight, 700);
  EXPECT_EQ(hf->font().italic, 1);
  // The name and filter switches are read through the variant class, so a conversion into the
  // plain base class gives null here and fails.
  auto* variant = dynamic_cast<const DBVariantPageHeaderFooter*>(hf);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->printName(), name);
  EXPECT_EQ(variant->printFilters(), filter);
  // Every call expects false for a header and true for a footer.
  EXPECT_EQ(hf->printsProductLine(), credit);
}

TEST_F(LegacyProfile, VersionZeroPrintingOptionsConvertTheLegacyPages) {
  openSet("A");
  auto* pr = store.named<PrintingOptions>("printing");
  ASSERT_NE(pr, nullptr);
  // No legacy page set, header, footer or paper is left.
  for (const auto& [name, value] : facts)
    if (name.rfind("legacy", 0) == 0) {
      // Facts whose names start with "legacy" hold object ids; the others are skipped. The name is
      // added to the message because the loop runs over many objects.
      EXPECT_FALSE(store->isAllocated(std::stoul(value))) << name;
    }

  const DBProjectPageProperties* project = pr->projectPage();
  ASSERT_NE(project, nullptr);
  expectConverted(project->header(), "Head P", true, false, true, 2, 0x112233, true, false, false);
  expectConverted(project->footer(), "Foot P", false, true, false, 1, 0x445566, false, true, true);
  EXPECT_EQ(project->paper()->paperSize(), 1);
  EXPECT_EQ(project->paper()->orientation(), 1);
  EXPECT_EQ(project->paper()->margin(3), 40);
  EXPECT_TRUE(project->paper()->metricMargins());

  const DBTodoPageProperties* todo = pr->todoPage();
  ASSERT_NE(todo, nullptr);
  expectConverted(todo->header(), "Head T", true, false, false, 0, 0x010203, true, true, false);
  expectConverted(todo->footer(), "Foot T", false, false, true, 2, 0x040506, false, false, true);
  EXPECT_EQ(todo->paper()->paperSize(), 5);
  EXPECT_EQ(todo->paper()->orientation(), 2);
  EXPECT_FALSE(todo->paper()->metricMargins());

  // Stored before it had a paper: the new set keeps its default paper.
  const DBTimesheetPageProperties* timesheet = pr->timesheetPage();
  ASSERT_NE(timesheet, nullptr);
  expectConverted(timesheet->header(), "Head S", false, false, false, 1, 0x070809, false, true, false);
  expectConverted(timesheet->footer(), "Foot S", true, true, true, 0, 0x0A0B0C, true, false, true);
  // With no stored paper to copy from, these are the values a new timesheet page starts with.
  EXPECT_EQ(timesheet->paper()->paperSize(), 9);
  EXPECT_EQ(timesheet->paper()->orientation(), 2);
  EXPECT_EQ(timesheet->paper()->margin(0), 1000);

  // These two have no legacy page to convert, so only their presence and the footer's product line
  // are checked.
  for (const DBPageProperties* page : {pr->reportPage(), pr->approvalsPage()}) {
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->footer()->printsProductLine());
  }
}

TEST_F(LegacyProfile, VersionOnePrintingOptionsKeepTheirPagesAndGainTwo) {
  openSet("C");
  auto* pr = store.named<PrintingOptions>("printing");
  ASSERT_NE(pr, nullptr);
  // Pages already in today's form must stay the same objects, which the ids prove; only the report
  // and approvals pages are new.
  EXPECT_EQ(pr->projectPage()->getId(), id("project"));
  EXPECT_EQ(pr->todoPage()->getId(), id("todo"));
  EXPECT_EQ(pr->timesheetPage()->getId(), id("timesheet"));
  ASSERT_NE(pr->reportPage(), nullptr);
  ASSERT_NE(pr->approvalsPage(), nullptr);
  // Two new pages, not one page entered in both places.
  EXPECT_NE(pr->reportPage(), pr->approvalsPage());
  const DBPageProperties* pages[] = {pr->projectPage(), pr->todoPage(), pr->timesheetPage(), pr->reportPage(),
                                     pr->approvalsPage()};
  // The product line is expected on the footers of the kept pages too, not just on the two new
  // ones.
  for (const DBPageProperties* page : pages)
    EXPECT_TRUE(page->footer()->printsProductLine());
}

TEST_F(LegacyProfile, CustomViewsBecomeProjectViewsInOrder) {
  openSet("A");
  auto* views = store.named<CustomViews>("customviews");
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(views->views().size(), 3u);
  ASSERT_EQ(views->projectViews().size(), 3u);
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // The custom views stay.
    EXPECT_EQ(views->views().at(i)->getId(), id("view" + std::to_string(i)));
    const ProjectView* v = views->projectViews().at(i);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->getName().c_str(), names[i]);
    EXPECT_EQ(v->showProjectTasks(), i != 1);
    // The numbers depend on the index, so a wrong order or a field copied from its neighbour
    // fails. Gamma, at index 2, expects tree flags 3, Gantt flags 6, 7 saved columns and a
    // reserved value of 13.
    EXPECT_EQ(v->treeGridFlags(), i + 1);
    EXPECT_EQ(v->showGantt(), i != 2);
    EXPECT_EQ(v->ganttFlags(), 2 * (i + 1));
    EXPECT_EQ(v->savedColumnCount(), 5 + i);
    // The custom view's own upgrade ran first: type 0.
    EXPECT_EQ(v->viewType(), 0);
    EXPECT_EQ(v->reserved(), 11 + i);
    // The saved count is carried over as a number, while the list of columns itself starts empty.
    EXPECT_EQ(v->columnCount(), 0u);
  }
}

TEST_F(LegacyProfile, OldTodoLayoutsCaptionTheirColumns) {
  openSet("A");
  auto* byId = store.named<TodoFormDisplayOptions>("todoform1");
  ASSERT_NE(byId, nullptr);
  // In this form the captions follow the column ids. The second column expects an empty caption,
  // yet it still counts among the first two that carry flag 1.
  const char* captions[] = {"Task", "", "Project", "Assigned To"};
  ASSERT_EQ(byId->columns().size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(byId->columns().at(i)->caption(), captions[i]) << i;
    EXPECT_EQ(byId->columns().at(i)->flags(), i < 2 ? 1 : 0) << i;
  }
  auto* byPosition = store.named<TodoFormDisplayOptions>("todoform2");
  ASSERT_NE(byPosition, nullptr);
  ASSERT_EQ(byPosition->columns().size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    // In this form the caption is the column's own position as text: "0", "1", "2". Only the first
    // column carries flag 1.
    EXPECT_EQ(byPosition->columns().at(i)->caption(), std::to_string(i));
    EXPECT_EQ(byPosition->columns().at(i)->flags(), i < 1 ? 1 : 0);
  }
}

}  // namespace
