// Removing a project from the main window: the question, No, Yes for a
// local and a server project, and access lists naming accounts this
// profile does not hold.
#include <stdexcept>

#include "../ProjectOperations/OperationsFixture.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "ProjectRemoval.h"
#include "_SyncAbort.h"

namespace ProjectOperationsTest {
namespace {

using AppLogic::Answer;

// Holds one local project in the local list and one server project in a folder, with the removal's
// two callbacks replaced by recorders. The tests compare what was closed, what was fetched and
// what is left in the storage.
class ProjectRemovalTest : public OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    inBlock([&] {
      carol = account("carol");
      local = project("Apollo");
      localProjects()->addProject(local);
      task = addTask(local->taskTreeRoot(), "A");
      node = new (storage.get()) OrgStructNode();
      node->setName("Engineering");
      node->applyTemplateGroup(newGroup());
      folder = node->getProjectFolder();
      folder->setGroupId(newGroup());
      server = project("Gemini");
      folder->addProject(server);
      // Both projects are made the same way; this mark and the folder are what set the server one
      // apart, and it gets question 109 where the local one gets 108.
      server->setOnServer();
    });
    removal.closeProjectWindow = [this](Project* p) {
      // The window goes while the project is still there.
      closedWhileAllocated.push_back(storage->isAllocated(p->getId()));
      closed.push_back(p->getId());
    };
    // The id is recorded before the failure is raised, so a fetch that throws is still counted.
    // With no failure set the call returns without loading anything.
    removal.fetchObject = [this](std::uint32_t id) {
      fetched.push_back(id);
      if (fetchFailure) fetchFailure();
    };
  }

  bool folderHolds(Project* p) {
    for (std::uint32_t i = 0; i < folder->size(); ++i)
      if (folder->at(i) == p) return true;
    return false;
  }
  // Compares ids and not pointers, so it can be asked about a project that has already been
  // deleted.
  bool localListHolds(std::uint32_t id) {
    for (std::uint32_t i = 0; i < localProjects()->count(); ++i)
      if (localProjects()->at(i)->getId() == id) return true;
    return false;
  }
  // Looks from the account's side: whether the account still lists the holder among the places
  // that grant it a right.
  static bool namesHolder(Account* a, Vexil::Sync::SyncObject* holder) {
    for (std::uint32_t i = 0; i < a->explicitRightsCount(); ++i)
      if (a->explicitRightsAt(i) == holder) return true;
    return false;
  }
  // The profile loses carol's record, as a cache eviction does.
  void forgetCarol() {
    // The id is kept first, since the record cannot be asked for it once freed.
    carolId = carol->getId();
    inBlock([&] { storage->freeObject(carol); });
    carol = nullptr;
    ASSERT_FALSE(storage->isAllocated(carolId));
  }

  AppLogic::ProjectRemoval removal;
  Account* carol = nullptr;
  std::uint32_t carolId = 0;
  Project* local = nullptr;
  Project* server = nullptr;
  TaskTreeNode* task = nullptr;
  OrgStructNode* node = nullptr;
  ProjectFolder* folder = nullptr;
  std::vector<std::uint32_t> closed;
  // One entry for each closed window, in step with closed: whether the project was still in the
  // storage at that moment.
  std::vector<bool> closedWhileAllocated;
  std::vector<std::uint32_t> fetched;
  // Empty by default; a test sets it to make the fetch throw.
  std::function<void()> fetchFailure;
};

TEST_F(ProjectRemovalTest, TheQuestionNamesTheProjectAsAnArgument) {
  EXPECT_EQ(AppLogic::ProjectRemoval::question(local), " Are you sure you want to delete Local Project \"Apollo\".");
  EXPECT_EQ(AppLogic::ProjectRemoval::question(server),
            " Are you sure you want to delete Project \"Gemini\" from Server.");
  // A name with format signs must appear in the question letter for letter.
  inBlock([&] { local->setName("100%s %d off"); });
  EXPECT_EQ(AppLogic::ProjectRemoval::question(local),
            " Are you sure you want to delete Local Project \"100%s %d off\".");
}

TEST_F(ProjectRemovalTest, AnythingButYesKeepsTheProject) {
  // Each round scripts one answer for two questions. The local project takes it, and the server
  // project finds none left, which counts as Cancel. Two rounds give 108, 109, 108, 109.
  for (Answer answer : {Answer::No, Answer::Cancel}) {
    frame.answers = {answer};
    EXPECT_FALSE(removal.removeProject(local));
    EXPECT_FALSE(removal.removeProject(server)) << "no answer left: Cancel";
  }
  EXPECT_EQ(frame.messages, (std::vector<int>{108, 109, 108, 109}));
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(localListHolds(local->getId()));
  EXPECT_TRUE(folderHolds(server));
}

TEST_F(ProjectRemovalTest, YesTakesALocalProjectOutOfTheListAndDeletesIt) {
  // Gives bob a right on the project, which also makes its options a holder in bob's account. The
  // removal has to undo that second link as well, or bob would keep a reference to a deleted
  // object.
  inBlock([&] { local->options()->setAccessRight(bob->getId(), 2); });
  ProjectOptions* options = local->options();
  ASSERT_TRUE(namesHolder(bob, options));
  const std::uint32_t id = local->getId();
  frame.answers = {Answer::Yes};
  EXPECT_TRUE(removal.removeProject(local));
  EXPECT_EQ(frame.messages, std::vector<int>{108});
  EXPECT_EQ(closed, std::vector<std::uint32_t>{id});
  EXPECT_EQ(closedWhileAllocated, std::vector<bool>{true});
  EXPECT_FALSE(localListHolds(id));
  EXPECT_FALSE(storage->isAllocated(id));
  EXPECT_EQ(bob->explicitRightsCount(), 0u);
  // Bob's record is loaded, so there was nothing to fetch.
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(folderHolds(server));
}

TEST_F(ProjectRemovalTest, YesTakesAServerProjectOutOfItsFolderAndDeletesIt) {
  const std::uint32_t id = server->getId();
  frame.answers = {Answer::Yes};
  EXPECT_TRUE(removal.removeProject(server));
  EXPECT_EQ(frame.messages, std::vector<int>{109});
  EXPECT_EQ(closed, std::vector<std::uint32_t>{id});
  // Gemini was the folder's one project, so the folder is now empty, while the local list is
  // untouched.
  EXPECT_EQ(folder->size(), 0u);
  EXPECT_FALSE(storage->isAllocated(id));
  EXPECT_TRUE(localListHolds(local->getId()));
}

// Carol is named by the project's own list or by a task's.
struct UnloadedCase {
  const char* name;
  bool onTask;
};
// Lets a failing test print the case's name where GoogleTest would otherwise print the struct's
// bytes.
void PrintTo(const UnloadedCase& c, std::ostream* out) { *out << c.name; }

// Runs each test twice, with carol named on the project's options or on its task, and with her
// record gone from the storage in both.
class UnloadedAccount : public ProjectRemovalTest, public ::testing::WithParamInterface<UnloadedCase> {
protected:
  void SetUp() override {
    ProjectRemovalTest::SetUp();
    inBlock([&] {
      // Bob is on the project's list in both cases, so each removal also has a loaded account to
      // clean up.
      local->options()->setAccessRight(bob->getId(), 2);
      if (GetParam().onTask)
        task->getExtra()->setAccessRight(carol->getId(), 1);
      else
        local->options()->setAccessRight(carol->getId(), 1);
    });
    // Comes after the rights are set, because setting them reads the id from carol's record.
    forgetCarol();
  }
};

TEST_P(UnloadedAccount, IsFetchedFirstAndTheRemovalGoesOn) {
  // Bob is named too but is loaded, so carol's id is the whole answer, wherever she is named.
  EXPECT_EQ(AppLogic::unloadedAccountsOf(local), std::vector<std::uint32_t>{carolId});
  const std::uint32_t id = local->getId();
  frame.answers = {Answer::Yes};
  EXPECT_TRUE(removal.removeProject(local));
  // The recorder does not bring carol back, so the removal also finishes when she is still not
  // loaded after the fetch.
  EXPECT_EQ(fetched, std::vector<std::uint32_t>{carolId});
  EXPECT_FALSE(storage->isAllocated(id));
  EXPECT_FALSE(localListHolds(id));
  EXPECT_EQ(bob->explicitRightsCount(), 0u);
}

TEST_P(UnloadedAccount, OneTheServerNoLongerHasIsLeftOut) {
  // A user exception from the fetch does not leave removeProject: the account is passed over, and
  // bob's right is still cleaned up.
  fetchFailure = [] { throw Vexil::Exceptions::UserExceptionT<int>("The object was deleted."); };
  const std::uint32_t id = local->getId();
  frame.answers = {Answer::Yes};
  EXPECT_TRUE(removal.removeProject(local));
  EXPECT_FALSE(storage->isAllocated(id));
  EXPECT_EQ(bob->explicitRightsCount(), 0u);
}

// Unlike the user exception, UserAbort passes through to the caller. The fetch comes after the Yes
// but before any window is closed, so the project, its list entry and bob's right are all still
// there.
TEST_P(UnloadedAccount, WorkingOfflineStopsBeforeAnythingChanges) {
  fetchFailure = [] { throw UserAbort(); };
  frame.answers = {Answer::Yes};
  EXPECT_THROW(removal.removeProject(local), UserAbort);
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(localListHolds(local->getId()));
  EXPECT_TRUE(namesHolder(bob, local->options()));
}

INSTANTIATE_TEST_SUITE_P(Lists, UnloadedAccount,
                         ::testing::Values(UnloadedCase{"ProjectList", false}, UnloadedCase{"TaskList", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ProjectOperationsTest
