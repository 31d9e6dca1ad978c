// Databases past the size they were opened with, against the real server
// in one run: the server keeps taking commits until its data file passes
// 64 MiB, a new computer then logs in for the first time, and its new
// profile opens the whole project the server holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "../Support/ServerSession.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "_SyncTransactBlock.h"

using namespace AppLogicTest;

VEXIL_TRACE_GROUP()

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

std::uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

class StorageCapacity : public ServerSession {
protected:
  StorageCapacity() : ServerSession("capacityprofiles") {}
  void TearDown() override {
    ServerSession::TearDown();
    if (HasFailure()) ADD_FAILURE() << "server log:\n" << ServerTest::readFile(folder.path("tolmsrv9x.log"));
  }
  // A computer logs in as Admin with its own identity and a new profile
  // filled from the server.
  void openComputer(const std::string& name, AppLogic::MemoryIdentity& identity) {
    logic.connectLogin(settings, &identity, "Admin", "");
    ASSERT_TRUE(logic.isConnected());
    openProfile(name);  // first mapped at 20 MB
    logic.getInitialDatabase(storage.get());
    auto* accounts = dynamic_cast<Accounts*>(host.root->common()->accounts());
    ASSERT_NE(accounts, nullptr);
    host.account = accounts->findAccountByLogin("Admin");
    AppLogic::AccessRights::instance().setAccount(host.account);
    host.folder = dynamic_cast<OrgStructNode*>(host.root->common()->orgStructRoot())->getProjectFolder();
  }
};

TEST_F(StorageCapacity, TheServerTakesCommitsPastSixtyFourMebibytesAndANewComputerLogsIn) {
  AppLogic::MemoryIdentity first;
  openComputer("first", first);
  ASSERT_FALSE(HasFatalFailure());
  Project* project = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto* group = new (storage.get()) Vexil::Sync::SyncGroupId();
    project = new (storage.get()) Project(group->getId());
    project->setName("Archive");
  });
  logic.addProjectToServer(project);
  ASSERT_TRUE(project->isOnServer());
  const std::uint32_t projectId = storage->getMasterId(project->getId());

  // Tasks with long notes and no blob: few commits carry many megabytes.
  // Each commit also grows the profile past the size it was opened with.
  const std::string notes(512 * 1024, 'n');
  constexpr int kTasksPerCommit = 8;
  const std::string data = folder.path("tolm.odb");
  int commits = 0;
  while (fileSize(data) <= 64 * kMiB) {
    ASSERT_LT(commits, 40) << "the data file stays at " << fileSize(data) << " bytes";
    std::vector<TaskTreeNode*> added;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      added.clear();
      for (int i = 0; i < kTasksPerCommit; ++i) {
        auto* task = new (storage.get()) TaskTreeNode();
        project->taskTreeRoot()->addSubNode(task);
        task->setName(("Part " + std::to_string(commits * kTasksPerCommit + i)).c_str());
        task->setNotes(notes.c_str());
        added.push_back(task);
      }
    });
    for (TaskTreeNode* task : added) logic.checkin(task, false, false);
    ++commits;
  }
  // The task list reaches other computers with the tree root's check-in.
  logic.checkin(project->taskTreeRoot(), false, false);
  EXPECT_TRUE(host.messages.empty()) << ::testing::PrintToString(host.texts);
  const int tasks = project->taskTreeRoot()->subNodeCount();
  EXPECT_EQ(tasks, commits * kTasksPerCommit);
  closeProfile();

  // A computer the server has never seen: its certificate is stored at
  // this size, and its new profile takes the whole project.
  AppLogic::MemoryIdentity second;
  openComputer("second", second);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(second.hasClientUuid());
  EXPECT_NE(second.certificateId(), first.certificateId());
  logic.getObjectRecursive(projectId);
  auto* fetched = dynamic_cast<Project*>(storage->findObject(storage->toObjectId(projectId)));
  ASSERT_NE(fetched, nullptr);
  ASSERT_EQ(fetched->taskTreeRoot()->subNodeCount(), tasks);
  auto* last = dynamic_cast<TaskTreeNode*>(fetched->taskTreeRoot()->subNode(tasks - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->notes().length(), notes.size());
  EXPECT_GT(fileSize(profiles.path("second.odb")), 64 * kMiB);
  EXPECT_TRUE(host.messages.empty()) << ::testing::PrintToString(host.texts);
}

}  // namespace
