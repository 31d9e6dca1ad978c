// A profile database as the client keeps it (its root with the local project
// list and the desktop), the real model classes, client transaction blocks
// without a server, a scripted frame and main window, and a private
// temporary folder (TMPDIR) so a test sees every folder left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "../Support/ScriptedHost.h"
#include "AccessRights.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DesktopLayouts.h"
#include "OperationController.h"
#include "ProjectFiling.h"
#include "ProjectOperations.h"
#include "Tests/Support/TaskTestSupport.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace ProjectOperationsTest {

// The scripted frame with a real profile root and a preset answer for the project folder. Both
// pointers are borrowed from the test's storage.
class ProfileHost : public AppLogicTest::ScriptedHost {
public:
  DatabaseRoot* databaseRoot() const override { return root; }
  // A null folder stands for a cancelled choice. The counter lets a test prove that the question
  // was not asked at all.
  Vexil::Sync::SyncObject* chooseProjectFolder(Project*) override {
    ++folderAsks;
    return folder;
  }
  ClientDatabaseRoot* root = nullptr;
  Vexil::Sync::SyncObject* folder = nullptr;
  int folderAsks = 0;
};

struct ShownForm {
  std::uint32_t projectId;
  bool informationStep;
};

// Stands in for the main window: every question is answered from a field the test sets beforehand,
// and calls are recorded or counted for checking afterwards.
class RecordingWindows : public AppLogic::ProjectWindows {
public:
  // The call is recorded before the answer is given, so a cancelled form still leaves its project
  // id behind.
  bool showProjectForm(Project* project, bool informationStep) override {
    shown.push_back({project->getId(), informationStep});
    return !cancelInformation;
  }
  // Also marks the window as open, which makes the next showOpenProjectForm() for this project
  // succeed.
  void createProjectForm(Project* project) override {
    created.push_back(project->getId());
    open.insert(project->getId());
  }
  // False means that no window exists for the project and the caller has to create one; nothing is
  // recorded then.
  bool showOpenProjectForm(Project* project) override {
    if (!open.count(project->getId())) return false;
    fronted.push_back(project->getId());
    return true;
  }
  void checkShowDocumentsAndAssignments() override { ++showChecks; }
  void rebuildReopenMenu() override { ++reopenRebuilds; }
  // No preset answer means the dialog was cancelled, and choice is left as it came in. Otherwise
  // the whole choice is replaced, including fields the caller had filled.
  bool chooseTemplate(AppLogic::TemplateChoice& choice) override {
    if (!templateAnswer) return false;
    choice = *templateAnswer;
    return true;
  }
  bool chooseTemplateFolder(AppLogic::TemplateChoice& choice) override {
    // Taken before the answer overwrites choice, and even when the dialog is cancelled, so a test
    // can see which name was proposed.
    presetName = choice.name;
    if (!templateAnswer) return false;
    choice = *templateAnswer;
    return true;
  }
  bool instantiateAssignments(TaskTreeRoot*) override {
    ++instantiateAsks;
    return instantiateOk;
  }
  // Null, the default, means the user picked nothing.
  Project* selectProject() override {
    ++selectAsks;
    return selected;
  }
  void refreshOrgStructView() override { ++orgStructRefreshes; }

  std::vector<ShownForm> shown;
  std::vector<std::uint32_t> created;
  std::vector<std::uint32_t> fronted;
  // Ids of the projects whose windows are open. Tests erase entries to act out the closing of a
  // window.
  std::set<std::uint32_t> open;
  bool cancelInformation = false;
  std::optional<AppLogic::TemplateChoice> templateAnswer;
  std::string presetName;
  bool instantiateOk = true;
  Project* selected = nullptr;
  int showChecks = 0, reopenRebuilds = 0, instantiateAsks = 0, selectAsks = 0, orgStructRefreshes = 0;
};

// SetUp builds the profile in a fresh folder and hands the storage to the process-wide managers;
// TearDown takes it away from them again. Tests derive from this, change the model through
// inBlock() and call ops.
class OperationsFixture : public TaskTest::TaskStoreTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    tmp = dir.path("tmp");
    std::filesystem::create_directories(tmp);
    // The old value must be read before it is overwritten below. When the variable was not set,
    // oldTmp stays empty and TearDown unsets it again.
    if (const char* old = std::getenv("TMPDIR")) oldTmp = old;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    initDataModel();
    ModelHost::install(&host);
    host.user = "Admin";
    TimesheetAccess::install(&timesheet);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                       true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    // The root must exist before the rest: localProjects(), directory() and the accounts created
    // below are all reached through it or its common root.
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    admin = account("Admin");
    bob = account("bob");
    // Admin has to exist by now, as the login goes by the account's id.
    logIn(admin->getId());
    // The starting profile is committed before the transaction manager is set up, so it is not
    // part of any block a test runs.
    storage->commit();
    // The null argument leaves the manager without a server connection.
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    AppLogic::OperationController::instance().setStorage(storage.get());
    AppLogic::AccessRights::instance().setAccount(admin);
    frame.account = admin;
    frame.root = root;
  }
  // The managers outlive the test, so they must give up their pointers to the storage and the
  // account before the base class tears down what it holds.
  void TearDown() override {
    AppLogic::OperationController::instance().setStorage(nullptr);
    AppLogic::AccessRights::instance().setAccount(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    TaskStoreTest::TearDown();
    ProjectFilingHooks::install(nullptr);
    // An empty oldTmp is taken as not set, so a variable that was set but empty ends up unset.
    if (oldTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  // The register is created on first use and shared by all later blocks of the process.
  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("OperationsFixture.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    // Changes to stored objects belong inside such a block, and the tests put even a single
    // setName() in one.
    Vexil::Sync::runTransactBlock(group(), body);
  }

  // Gives null if the common root's account list is of another class, so callers rely on the
  // profile that SetUp built.
  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  Account* account(const char* userId) {
    // The common root starts with the built-in administrator.
    if (Account* existing = directory()->findAccountByLogin(userId)) return existing;
    Account* a = Account::create(directory(), userId);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(directory()->addAccount(a));
    return a;
  }
  LocalProjectList* localProjects() { return root->localProjectList(); }
  // Copies the ids out in list order, newest first, so that tests can compare them with a plain
  // vector.
  std::vector<std::uint32_t> recent() {
    std::vector<std::uint32_t> ids;
    auto& list = root->profileDesktop()->recentProjects();
    for (std::uint32_t i = 0; i < list.size(); ++i) ids.push_back(list[i]);
    return ids;
  }
  // Every live project of the storage with that name.
  std::vector<Project*> projectsNamed(const std::string& name) {
    std::vector<Project*> found;
    // Tries ids 1 to 19999 one by one; a project stored under a higher id would be missed. Free
    // ids are skipped before the lookup, and objects of other classes drop out at the cast.
    for (std::uint32_t id = 1; id < 20000; ++id)
      if (storage->isAllocated(id))
        if (auto* p = dynamic_cast<Project*>(storage->findObject(id)))
          if (std::string(p->name().c_str()) == name) found.push_back(p);
    return found;
  }
  // Entries left in the private temporary folder.
  std::vector<std::string> tmpEntries() {
    std::vector<std::string> names;
    // Looks at the top level only: a leftover folder counts as one entry, whatever it holds.
    for (const auto& e : std::filesystem::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    return names;
  }

  ProfileHost frame;
  RecordingWindows windows;
  // Members are initialised in the order they are declared, so windows has to stay above ops,
  // which is built from it.
  AppLogic::ProjectOperations ops{windows};
  ClientDatabaseRoot* root = nullptr;
  Account* admin = nullptr;
  Account* bob = nullptr;
  std::string tmp;
  std::string oldTmp;
};

}  // namespace ProjectOperationsTest
