// Opening a project: the recent-project list, the open window, the rights.
#include "OperationsFixture.h"

namespace ProjectOperationsTest {
namespace {

// Twelve stored projects, P0 to P11, and one access right that the tests can change at will.
// Twelve is two more than the recent list holds.
class OpenProject : public OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    inBlock([&] {
      for (int i = 0; i < 12; ++i) projects.push_back(project(("P" + std::to_string(i)).c_str()));
    });
    // The function reads the member access each time it is called, so a test changes the right
    // just by assigning to it, even after SetUp.
    ops.accessOf = [this](Project*) { return access; };
  }
  // Goes through the live object, so it must not be called for a project that has been deleted.
  std::uint32_t id(int i) const { return projects[i]->getId(); }

  std::vector<Project*> projects;
  std::uint32_t access = AppLogic::AccessRights::oarWrite;
};

// Opens all twelve in turn. The ten newest, P11 down to P2, must remain, and P0 and P1 must have
// dropped out.
TEST_F(OpenProject, KeepsAtMostTenRecentProjectsNewestFirst) {
  for (int i = 0; i < 12; ++i) ops.openProject(id(i));
  EXPECT_EQ(windows.created.size(), 12u);
  std::vector<std::uint32_t> expected;
  for (int i = 11; i >= 2; --i) expected.push_back(id(i));
  EXPECT_EQ(recent(), expected);
  // The reopen menu shows the recent list, so each open that changes the list rebuilds it: twelve
  // opens, twelve rebuilds.
  EXPECT_EQ(windows.reopenRebuilds, 12);
  EXPECT_EQ(frame.cursor, 0);

  // Reopened after its window closed: once, at the top.
  windows.open.erase(id(5));
  ops.openProject(id(5));
  // P5 was already in the list. It has to move to the top and not be added again, so the length
  // stays at ten.
  const std::vector<std::uint32_t> now = recent();
  ASSERT_EQ(now.size(), 10u);
  EXPECT_EQ(now[0], id(5));
  EXPECT_EQ(std::count(now.begin(), now.end(), id(5)), 1);
}

// The third call finds P0's window still open, so it brings that window forward and creates none.
TEST_F(OpenProject, AnOpenProjectOnlyComesToTheFront) {
  ops.openProject(id(0));
  ops.openProject(id(1));
  ops.openProject(id(0));
  EXPECT_EQ(windows.fronted, std::vector<std::uint32_t>{id(0)});
  EXPECT_EQ(windows.created.size(), 2u);
  // Bringing a window forward does not count as opening: P1 stays ahead of P0 in the list.
  EXPECT_EQ(recent(), (std::vector<std::uint32_t>{id(1), id(0)}));
}

// Rights 2 and 3 open the project for anyone, while 0, 1 and 4 open it for a system administrator
// alone. Each row gives the right, the administrator flag and the expected outcome.
TEST_F(OpenProject, RefusesRightsZeroOneAndFourToOthersThanAdministrators) {
  struct Case {
    std::uint32_t right;
    bool administrator;
    bool opens;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {4, false, false}, {2, false, true},
                        {3, false, true},  {0, true, true},   {1, true, true},   {4, true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "right " << c.right << " admin " << c.administrator);
    inBlock([&] { admin->setSystemAdministrator(c.administrator ? Account::rsYes : Account::rsNo); });
    access = c.right;
    frame.messages.clear();
    frame.texts.clear();
    const std::vector<std::uint32_t> before = recent();
    // Every row uses a project of its own. With a shared one, a window left open by an earlier row
    // could be brought forward and hide a refusal.
    ops.openProject(id(n));
    if (c.opens) {
      EXPECT_TRUE(frame.messages.empty());
      EXPECT_EQ(windows.created.back(), id(n));
      EXPECT_EQ(recent().front(), id(n));
    } else {
      EXPECT_EQ(frame.messages, std::vector<int>{132});
      EXPECT_EQ(frame.texts.at(0), "You have not access to operate with Project \"P" + std::to_string(n) + "\".");
      EXPECT_FALSE(windows.open.count(id(n)));
      // A refused project must not enter the recent list, nor move the entries already there.
      EXPECT_EQ(recent(), before);
    }
    EXPECT_EQ(frame.cursor, 0);
    ++n;
  }
}

TEST_F(OpenProject, AStaleIdLeavesTheRecentListWithAMessage) {
  ops.openProject(id(0));
  ops.openProject(id(1));
  // The id is saved first because id(0) reads the project, which is deleted two steps later.
  const std::uint32_t stale = id(0);
  // Forgets the open windows, as if the user had closed both projects before one was deleted.
  windows.open.clear();
  inBlock([&] { delete projects[0]; });
  const int rebuilds = windows.reopenRebuilds;
  ops.openProject(stale);
  EXPECT_EQ(frame.texts, std::vector<std::string>{"Project not found,or file may be corrupt."});
  EXPECT_EQ(recent(), std::vector<std::uint32_t>{id(1)});
  // Dropping the dead id changes the list, so the menu is rebuilt once even though nothing was
  // opened.
  EXPECT_EQ(windows.reopenRebuilds, rebuilds + 1);
  EXPECT_EQ(windows.created.size(), 2u);
  EXPECT_EQ(frame.cursor, 0);
}

TEST_F(OpenProject, WithoutAProjectIdTheUserPicks) {
  // No id, and an id of another class, both ask; a cancelled pick opens nothing.
  ops.openProject(0);
  // The administrator's id belongs to an existing object, but one that is not a project; it is
  // treated like no id at all.
  ops.openProject(admin->getId());
  EXPECT_EQ(windows.selectAsks, 2);
  EXPECT_TRUE(windows.created.empty());
  windows.selected = projects[3];
  ops.openProject(0);
  EXPECT_EQ(windows.created, std::vector<std::uint32_t>{id(3)});
  // Only the successful open counts here. The two cancelled picks before it must not have reached
  // this check.
  EXPECT_EQ(windows.showChecks, 1);
}

// Trees an older server stored: In listing its own parent Top (a cycle), and
// Sub moved under Out while In still lists it (two parents). The open says
// which project and task are damaged and opens nothing; a sound project with
// nested tasks still opens afterwards.
TEST_F(OpenProject, RefusesADamagedTaskTreeNamingTheProjectAndTask) {
  struct Case {
    const char* shape;
    const char* task;
    const char* why;
  };
  const Case cases[] = {{"cycle", "Top", "is listed under a task that is not its parent"},
                        {"two parents", "Sub", "is listed twice in the task tree"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // Each case damages a different project, P0 and then P1, so that the second result does not
    // depend on the first.
    Project* damaged = projects[n];
    inBlock([&] {
      TaskTreeNode* top = addTask(damaged->taskTreeRoot(), "Top");
      TaskTreeNode* in = addTask(top, "In");
      if (std::string(c.shape) == "cycle") {
        // Closes the loop Top, In, Top; a walk that simply followed the child lists would go round
        // without end.
        in->addSubNode(top);
      } else {
        TaskTreeNode* sub = addTask(in, "Sub");
        // Sub can now be reached through both In and Out, so a plain walk would end but would meet
        // it twice.
        addTask(damaged->taskTreeRoot(), "Out")->addSubNode(sub);
      }
    });
    frame.texts.clear();
    const std::vector<std::uint32_t> before = recent();
    ops.openProject(id(n));
    const std::string said = "The project \"P" + std::to_string(n) + "\" is damaged: its task \"" + c.task + "\" " +
                             c.why + ". The project is not opened.";
    EXPECT_EQ(frame.texts, std::vector<std::string>{said});
    // Checked after each case and never cleared, so it also shows that the earlier case opened
    // nothing.
    EXPECT_TRUE(windows.created.empty());
    EXPECT_EQ(recent(), before);
    EXPECT_EQ(frame.cursor, 0);
    ++n;
  }

  // P5 was not touched by the cases. Three levels, A, A1 and A11, show that the check accepts
  // ordinary nesting and not just flat trees.
  inBlock([&] { addTask(addTask(addTask(projects[5]->taskTreeRoot(), "A"), "A1"), "A11"); });
  frame.texts.clear();
  ops.openProject(id(5));
  EXPECT_TRUE(frame.texts.empty());
  EXPECT_EQ(windows.created, std::vector<std::uint32_t>{id(5)});
}

}  // namespace
}  // namespace ProjectOperationsTest
