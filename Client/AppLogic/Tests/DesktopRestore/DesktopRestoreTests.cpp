// Re-creating the saved views after log-in: the order, the checks on each
// entry, the mark of a restore that never ended and a restore that fails.
#include "DesktopFixture.h"

using namespace DesktopTest;
using AppLogic::AccessRights;
using Strings = std::vector<std::string>;

namespace {

// Tests fill the saved list by hand, call restoreDesktop() and compare the "open" lines in the
// desktop's log with the entries that should have come back.
class Restore : public DesktopFixture {
protected:
  Project* onServer(const char* name, std::uint32_t level) {
    Project* p = newProject(name);
    inBlock([&] {
      p->setOnServer();
      // With oarNoEntry no access is set at all, which is a different case from an entry with a
      // low level. Both have to keep the project closed.
      if (level != AccessRights::oarNoEntry) AccessRights::instance().setAccess(p, alice, level);
    });
    return p;
  }
};

TEST_F(Restore, WalksLastToFirstSoTheTopViewEndsOnTopWithTheMarkUpMeanwhile) {
  Project* top = newProject("Top");
  Project* middle = newProject("Middle");
  Project* bottom = newProject("Bottom");
  // Saved in MDI order: the active view first.
  saveProject(top->getId());
  saveProject(middle->getId());
  saveProject(bottom->getId());
  // Two windows of one project both come back.
  saveProject(bottom->getId());

  AppLogic::restoreDesktop();

  // The list is Top, Middle, Bottom, Bottom and is walked from its end. As each new view goes to
  // the front, the last one opened, Top, ends at index 0 and the saved order is back.
  EXPECT_EQ(opened(), (Strings{"open Bottom (restoring)", "open Bottom (restoring)", "open Middle (restoring)",
                               "open Top (restoring)"}));
  EXPECT_EQ(desktop.names(), (Strings{"Top", "Middle", "Bottom", "Bottom"}));
  EXPECT_FALSE(marked());
  EXPECT_FALSE(AppLogic::isDesktopRestoring());
  // The saved list stays for the next start.
  EXPECT_EQ(saved().size(), 4u);
}

TEST_F(Restore, ARestoreThatNeverEndedEmptiesTheListAndOpensNothing) {
  saveProject(newProject("Left open")->getId());
  // Setting the mark by hand leaves the profile as a restore does when the program ends in the
  // middle of it.
  inBlock([&] { options().setViewFlags(options().viewFlags() | ProfileOptions::kDesktopRestoring); });

  AppLogic::restoreDesktop();

  EXPECT_TRUE(opened().empty());
  // The list is emptied so that the entries which may have stopped the last restore are not tried
  // again at each log-in.
  EXPECT_EQ(saved().size(), 0u);
  EXPECT_FALSE(marked());
  // The next log-in restores normally again (nothing left to restore).
  AppLogic::restoreDesktop();
  EXPECT_TRUE(opened().empty());
}

TEST_F(Restore, WithoutReloadWorkSpaceNothingOpensAndTheMarkIsCleared) {
  saveProject(newProject("Kept")->getId());
  // Clears this one bit and leaves the other desktop flags as they are.
  options().setDesktopFlags(options().desktopFlags() & ~ProfileOptions::kSaveWorkspace);
  AppLogic::restoreDesktop();
  EXPECT_TRUE(opened().empty());
  EXPECT_FALSE(marked());
  // The entry is kept, so switching the option off does not lose the saved desktop.
  EXPECT_EQ(saved().size(), 1u);
}

TEST_F(Restore, ProjectEntriesOpenOnlyForALiveProjectWithWriteOrSomeTasksAccess) {
  // Made and deleted at once to get an id that was in use and has no object any more.
  auto* gone = new (storage.get()) ProjectFormDisplayOptions(FormBounds{}, 0);
  const std::uint32_t deadId = gone->getId();
  delete gone;
  // One saved entry and whether it should open. The local project has no access entry and opens
  // all the same, while the server project without one does not: rights count for projects on the
  // server.
  struct Case {
    std::string name;
    std::uint32_t id;
    std::int32_t restoreMode;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"negative restore mode", onServer("Negative", AccessRights::oarWrite)->getId(), -1, false},
      {"dead id", deadId, 0, false},
      {"never allocated id", 0x07FFFFF0u, 0, false},
      {"not a project", alice->getId(), 0, false},
      {"level 0", onServer("Level0", 0)->getId(), 0, false},
      {"level 1", onServer("Level1", 1)->getId(), 0, false},
      {"no entry", onServer("NoEntry", AccessRights::oarNoEntry)->getId(), 0, false},
      {"write", onServer("Write", AccessRights::oarWrite)->getId(), 0, true},
      {"some tasks", onServer("SomeTasks", AccessRights::oarSomeTasks)->getId(), 0, true},
      {"local project", newProject("Local")->getId(), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.calls.clear();
    inBlock([&] {
      // Each case starts from a list with just its own entry, so the number of opens is 0 or 1 and
      // cannot come from an earlier case.
      saved().clear();
      saveProject(c.id, c.restoreMode);
    });
    AppLogic::restoreDesktop();
    EXPECT_EQ(opened().size(), c.opens ? 1u : 0u);
    EXPECT_FALSE(marked());
  }
}

// A saved window over a project whose task tree became a cycle is passed
// over with the message naming it; the other windows still come back.
TEST_F(Restore, ADamagedTaskTreeIsNotRestoredAndTheOthersAre) {
  Project* broken = newProject("Broken");
  Project* sound = newProject("Sound");
  inBlock([&] {
    TaskTreeNode* top = addTask(broken->taskTreeRoot(), "Top");
    // Lists Top under its own child, which gives the cycle Top, In, Top. A walk down this tree
    // without a check would not end.
    addTask(top, "In")->addSubNode(top);
    addTask(sound->taskTreeRoot(), "Fine");
    saveProject(sound->getId());
    // Broken is saved last and so is visited first. Sound opening afterwards shows that the walk
    // goes on past the damaged project.
    saveProject(broken->getId());
  });

  AppLogic::restoreDesktop();

  // Broken does not appear even as an attempt: the tree is checked before the desktop is asked for
  // a window.
  EXPECT_EQ(opened(), Strings{"open Sound (restoring)"});
  EXPECT_EQ(frame.texts, Strings{"The project \"Broken\" is damaged: its task \"Top\" is listed under a task that is "
                                 "not its parent. The project is not opened."});
  EXPECT_FALSE(marked());
}

TEST_F(Restore, ToDoAndTimesheetEntriesNeedALiveAccountWithTheRight) {
  // An account keeps a to-do list or a timesheet, never both.
  Account* tina = person("tina");
  Account* tom = person("tom");
  Account* plain = person("paul");
  Account* deleted = person("dora");
  inBlock([&] {
    tina->setTodoListUser(Account::rsYes);
    tom->setTimesheetUser(Account::rsYes);
    plain->setTodoListUser(Account::rsNo);
    plain->setTimesheetUser(Account::rsNo);
    // Dora has the to-do right, so the deletion is what keeps her list closed, not a missing
    // right.
    deleted->setTodoListUser(Account::rsYes);
  });
  // The id is read before the deletion, for use in a saved entry that then points to a deleted
  // account.
  const std::uint32_t deletedId = deleted->getId();
  inBlock([&] { dynamic_cast<Accounts*>(common()->accounts())->deleteAccount("dora"); });
  ASSERT_TRUE(deleted->isDeleted());

  saveList<TodoFormDisplayOptions2>(tina->getId());
  saveList<TodoFormDisplayOptions2>(tom->getId());
  saveList<TodoFormDisplayOptions2>(plain->getId());
  saveList<TodoFormDisplayOptions2>(deletedId);
  // The id is valid but belongs to a project, so the entry is passed over because of the object's
  // type.
  saveList<TodoFormDisplayOptions2>(newProject("Not an account")->getId());
  saveList<TimesheetFormDisplayOptions2>(tom->getId());
  saveList<TimesheetFormDisplayOptions2>(tina->getId());
  saveList<TimesheetFormDisplayOptions2>(plain->getId());
  // A view kind this build cannot make is passed over.
  saved().append(new (storage.get()) AccountsFormDisplayOptions(FormBounds{}, 0));

  AppLogic::restoreDesktop();
  // The timesheet comes first because the list is walked from its end. Of the nine entries, just
  // the two that match the account's own right open.
  EXPECT_EQ(opened(), (Strings{"open timesheet tom (restoring)", "open todo tina (restoring)"}));
}

TEST_F(Restore, AFailureEmptiesTheListClearsMarkAndFlagAndGoesOn) {
  saveProject(newProject("Fine")->getId());
  saveProject(newProject("Broken")->getId());
  saveProject(newProject("Never reached")->getId());
  desktop.throwAt = "Broken";

  EXPECT_THROW(AppLogic::restoreDesktop(), std::runtime_error);

  // The walk starts at the end, so "Never reached" is the first to open, "Broken" throws, and
  // "Fine" is the one that is not tried.
  EXPECT_EQ(opened(), (Strings{"open Never reached (restoring)", "open Broken (restoring)"}));
  EXPECT_EQ(saved().size(), 0u);
  EXPECT_FALSE(marked());
  EXPECT_FALSE(AppLogic::isDesktopRestoring());
  // The emptied list is committed: it survives a reopen of the storage.
  Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
  Vexil::Sync::SyncClientManager::instance().shutdown();
  close();
  // A new storage object over the same path reads what was committed, so the checks below cannot
  // be met by objects still in memory.
  storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                      true, 8);
  Vexil::Sync::SyncClientManager::instance().init(storage.get());
  ASSERT_TRUE(storage->open());
  Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
  // The root is fetched again because the fixture's own pointer belongs to the storage object that
  // was just replaced.
  auto* reopened = dynamic_cast<ClientDatabaseRoot*>(storage->getRoot());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->profileDesktop()->savedForms().size(), 0u);
  EXPECT_FALSE(reopened->profileOptions()->viewFlags() & ProfileOptions::kDesktopRestoring);
}

TEST_F(Restore, SavingWritesTheViewsInIndexOrderAndRestoringRebuildsThatOrder) {
  Project* a = newProject("A");
  Project* b = newProject("B");
  Project* c = newProject("C");
  saveProject(a->getId());  // an old entry the save replaces
  // The views carry real project ids here, since those ids are what the save writes and the
  // restore looks up.
  desktop.open("C", c->getId());
  desktop.open("B", b->getId());
  desktop.open("A", a->getId());
  ASSERT_EQ(desktop.names(), (Strings{"A", "B", "C"}));

  AppLogic::saveDesktop();
  // Three entries and not four: the save replaces the old list instead of adding to it.
  ASSERT_EQ(saved().size(), 3u);
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < saved().size(); ++i)
    ids.push_back(dynamic_cast<ProjectFormDisplayOptions*>(saved().at(i))->projectId());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{a->getId(), b->getId(), c->getId()}));

  // Drops the views without closing them, as if the client had been started anew with the saved
  // list alone.
  desktop.children.clear();
  AppLogic::restoreDesktop();
  EXPECT_EQ(desktop.names(), (Strings{"A", "B", "C"}));
}

}  // namespace
