// The synchronisation controller against the real server on a temporary
// data folder and free loopback ports: log-in, the initial database, the
// password change, a project added to the server with a task checked out
// and in, and a server killed while the client is on-line.
#include <gtest/gtest.h>

#include <csignal>

#include "../Support/ServerSession.h"
#include "ConnectionIdentity.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "AccessRights.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "ProjectModel.h"
#include "_SyncTransactBlock.h"
#include "ModelHost.h"
#include "Process/ServerProcess.h"
#include "SynchroLogic.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncSleeper.h"

using namespace AppLogicTest;
using AppLogic::SynchroLogic;
using ServerTest::ServerFolder;
using ServerTest::ServerProcess;

VEXIL_TRACE_GROUP()

namespace {

class SynchroServer : public ServerSession {
protected:
  SynchroServer() : ServerSession("synchroprofiles") {}
  void SetUp() override {
    ServerSession::SetUp();
    logic.setLogObserver([this](const std::string& line) { log.push_back(line); });
  }
  void openProfile() { ServerSession::openProfile("main"); }
  // Logged in as Admin on a new profile, with the project "Shared" on the
  // server and its task "Design" checked in.
  TaskTreeNode* sharedTask() {
    logic.connectLogin(settings, &identity, "Admin", "");
    openProfile();
    logic.getInitialDatabase(storage.get());
    auto* accounts = dynamic_cast<Accounts*>(host.root->common()->accounts());
    host.account = accounts->findAccountByLogin("Admin");
    AppLogic::AccessRights::instance().setAccount(host.account);
    host.folder = dynamic_cast<OrgStructNode*>(host.root->common()->orgStructRoot())->getProjectFolder();
    Project* project = nullptr;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // The group first: its id is the project's constructor argument.
      auto* group = new (storage.get()) Vexil::Sync::SyncGroupId();
      project = new (storage.get()) Project(group->getId());
      project->setName("Shared");
    });
    logic.addProjectToServer(project);
    TaskTreeNode* task = nullptr;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      task = new (storage.get()) TaskTreeNode();
      project->taskTreeRoot()->addSubNode(task);
      task->setName("Design");
    });
    logic.checkin(task, false, false);
    return task;
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : log)
      if (line == text) return true;
    return false;
  }

  AppLogic::MemoryIdentity identity;
  std::vector<std::string> log;
};

TEST_F(SynchroServer, ASessionFromLogInToAKilledAndRestartedServer) {
  // A new profile: connect first, then fill the profile from the server.
  logic.connectLogin(settings, &identity, "Admin", "");
  ASSERT_TRUE(logic.isConnected());
  EXPECT_TRUE(identity.hasClientUuid());
  EXPECT_TRUE(identity.hasServerUuid());
  EXPECT_TRUE(logic.restoreMarkPending());
  openProfile();
  ASSERT_FALSE(HasFatalFailure());
  logic.getInitialDatabase(storage.get());
  EXPECT_FALSE(logic.restoreMarkPending());
  EXPECT_TRUE(logged("First time getting common root.")) << ::testing::PrintToString(log);
  ASSERT_NE(host.root->common(), nullptr);
  auto* accounts = dynamic_cast<Accounts*>(host.root->common()->accounts());
  ASSERT_NE(accounts, nullptr);
  Account* admin = accounts->findAccountByLogin("Admin");
  ASSERT_NE(admin, nullptr);
  host.account = admin;

  // A local project goes to the server into the organisation's folder;
  // the current account manages it.
  AppLogic::AccessRights::instance().setAccount(admin);
  auto* org = dynamic_cast<OrgStructNode*>(host.root->common()->orgStructRoot());
  ASSERT_NE(org, nullptr);
  host.folder = org->getProjectFolder();
  ASSERT_NE(host.folder, nullptr);
  Project* project = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto* group = new (storage.get()) Vexil::Sync::SyncGroupId();
    project = new (storage.get()) Project(group->getId());
    project->setName("Shared");
  });
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(AppLogic::AccessRights::instance().getAccess(project), AppLogic::AccessRights::oarWrite);
  logic.addProjectToServer(project);
  EXPECT_TRUE(project->isOnServer());
  EXPECT_EQ(host.removedLocal, (std::vector<Project*>{project}));
  EXPECT_EQ(project->groupId(), host.folder->groupId());
  EXPECT_EQ(AppLogic::getProjectRight(project->options(), admin->getId()), AppLogic::AccessRights::oarWrite);
  EXPECT_EQ(AppLogic::AccessRights::instance().getAccessListCount(project), 1u);
  // Adding it again only says so.
  logic.addProjectToServer(project);
  EXPECT_EQ(host.messages.back(), 40);

  // A task of it: checked in, taken again, and a second check-out refused
  // with message 46 (the object is held, here by the same account).
  TaskTreeNode* task = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    task = new (storage.get()) TaskTreeNode();
    project->taskTreeRoot()->addSubNode(task);
    task->setName("Design");
  });
  ASSERT_NE(task, nullptr);
  logic.checkin(task, false, false);
  EXPECT_FALSE(task->isCheckedOut());
  logic.checkout(task);
  EXPECT_TRUE(task->isCheckedOutByCurrentAccount());
  try {
    logic.checkout(task);
    ADD_FAILURE() << "checked out twice";
  } catch (const SynchroLogic::AlreadyCheckoutError& e) {
    EXPECT_EQ(e.message, 46);
  }
  logic.checkin(task, true, false);
  EXPECT_TRUE(task->isCheckedOutByCurrentAccount());

  // A second refresh only checks the common root.
  log.clear();
  logic.refreshDatabase();
  EXPECT_FALSE(logged("First time getting common root."));

  // The new password is the only one the server takes afterwards, asked
  // on the logged-in link itself: the old one is refused with status 5.
  logic.changePassword("n3w-secret");
  Transport::ServerConnection& c = *logic.connection();
  const auto logIn = [&](const std::string& password) {
    c.writeWord(151);
    c.writeString("Admin");
    c.writeString(password);
    c.write(identity.clientUuid(), 16);
    c.writeU32(identity.certificateId());
    const std::int16_t status = c.readWord();
    if (status == 0) {
      std::uint8_t rest[36];
      c.read(rest, sizeof rest);
    }
    return status;
  };
  EXPECT_EQ(logIn(""), 5);
  EXPECT_EQ(logIn("n3w-secret"), 0);

  // The server dies while the client is on-line: the next operation finds
  // no server, shows the notice and goes off-line.
  server.signal(SIGKILL);
  ASSERT_TRUE(server.waitExit().has_value());
  host.chooseWorkOffline = true;
  EXPECT_THROW(logic.refreshDatabase(), UserAbort);
  EXPECT_EQ(host.notices.back(), 55);
  EXPECT_TRUE(logic.isOffline());
  EXPECT_EQ(host.status, " Offline");

  // After the restart the client comes back, logging in with the password
  // it committed before the server died.
  ServerProcess restarted;
  ASSERT_TRUE(folder.start(restarted));
  ASSERT_TRUE(restarted.waitReady()) << restarted.stderrText();
  logic.setOnline();
  logic.refreshDatabase();
  EXPECT_TRUE(logic.isConnected());
  EXPECT_EQ(host.status, " Online");
  restarted.signal(SIGTERM);
  restarted.waitExit();
}

// The to-do elements of the account for the task, by assignment type.
std::vector<int> todoTypes(Account* account, TaskTreeNode* task) {
  std::vector<int> types;
  AccountTodoList* list = account->todoList();
  for (std::uint32_t i = 0; list && i < list->count(); ++i)
    if (auto* todo = dynamic_cast<TodoElem*>(list->at(i)); todo && todo->getTask() == task)
      types.push_back(todo->getAssignType());
  return types;
}

TEST_F(SynchroServer, AssignmentsWithTheirToDoElements) {
  TaskTreeNode* task = sharedTask();
  ASSERT_NE(task, nullptr);
  Account* admin = host.account;
  ASSERT_TRUE(admin->isProjectManager());
  logic.checkout(task);
  // Two type-0 assignments put two matching elements next to each other;
  // another type puts none.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    logic.addAssignment(admin, task, 0);
    logic.addAssignment(admin, task, 0);
    logic.addAssignment(admin, task, 1);
  });
  TaskAssignments* list = task->assignments();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(todoTypes(admin, task), (std::vector<int>{0, 0}));

  // Another type asks nothing and leaves the to-do list alone.
  host.messages.clear();
  logic.removeAssignment(list->at(2));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(todoTypes(admin, task), (std::vector<int>{0, 0}));

  // No keeps the elements; Yes removes every matching one, adjacent too.
  host.answers = {AppLogic::Answer::No};
  logic.removeAssignment(list->at(0));
  EXPECT_EQ(host.messages, (std::vector<int>{57}));
  EXPECT_NE(host.texts.back().find("Admin"), std::string::npos) << host.texts.back();
  EXPECT_EQ(todoTypes(admin, task), (std::vector<int>{0, 0}));
  host.answers = {AppLogic::Answer::Yes};
  logic.removeAssignment(list->at(0));
  EXPECT_EQ(list->size(), 0u);
  EXPECT_TRUE(todoTypes(admin, task).empty());
  // The removals were committed on the server: a refresh brings none back.
  logic.refreshObject(task);
  EXPECT_EQ(task->assignments()->size(), 0u);

  // An account without the project-manager right assigns nothing.
  Account* clerk = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto* accounts = dynamic_cast<Accounts*>(host.root->common()->accounts());
    clerk = Account::create(accounts, "clerk");
    clerk->setCanLogIn(Account::rsYes);
    accounts->addAccount(clerk);
  });
  host.account = clerk;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { logic.addAssignment(clerk, task, 0); });
    ADD_FAILURE() << "assigned";
  } catch (const SynchroLogic::Error& e) {
    EXPECT_EQ(e.message, 59);
  }
  EXPECT_EQ(task->assignments()->size(), 0u);
  EXPECT_TRUE(todoTypes(clerk, task).empty());
}

// The undo reads the server's version and sends it back unheld in one
// transaction; the local change made under the check-out is gone.
TEST_F(SynchroServer, UndoingACheckOutGivesTheTaskBack) {
  TaskTreeNode* task = sharedTask();
  ASSERT_NE(task, nullptr);
  // Not held: nothing to undo.
  logic.undoCheckout(task);
  EXPECT_FALSE(task->isCheckedOut());
  logic.checkout(task);
  logic.undoCheckout(task);
  EXPECT_FALSE(task->isCheckedOut());
  logic.checkout(task);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { task->setName("Scratch"); });
  logic.undoCheckout(task);
  EXPECT_EQ(std::string(task->name().c_str()), "Design");
  EXPECT_FALSE(task->isCheckedOut());
  // The server agrees: the task may be taken again.
  logic.checkout(task);
  EXPECT_TRUE(task->isCheckedOutByCurrentAccount());
}

}  // namespace
