// A profile storage as the client opens it (a client database root over a
// common root, the transaction manager without a server), a logged-in
// account, and a fake main window whose views record what is asked of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../Support/ScriptedHost.h"
#include "AccessRights.h"
#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "ProfileOptions.h"
#include "Tests/Support/TaskTestSupport.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace DesktopTest {

// Declared ahead because a view holds a reference to its desktop. The view's bodies that use the
// desktop's log follow after both classes.
class FakeDesktop;

// A view that says what it is, what was asked of it, and saves itself as a
// project entry for its id.
class FakeView : public AppLogic::DesktopView {
public:
  FakeView(FakeDesktop& desktop, std::string name, std::uint32_t projectId)
      : fDesktop(desktop), name(std::move(name)), projectId(projectId) {}
  bool canClose() override;
  void onClose() override;
  void saveDesktopState(ProfileDesktop& desktop) override;

  // The desktop owns the view through its children list, so the reference stays valid for as long
  // as the view is in that list.
  FakeDesktop& fDesktop;
  std::string name;
  std::uint32_t projectId;
  bool mayClose = true;
  // Optional hook, run by onClose after the call is logged. Tests use it to call back into the
  // closing code or to throw in the middle of it.
  std::function<void()> duringClose;
};

// Stands in for the main window. Index 0 is the active view, and the desktop and its views write
// to one log, so a test can check the order of calls across all of them.
class FakeDesktop : public AppLogic::DesktopViews {
public:
  int mdiChildCount() const override { return int(children.size()); }
  // An index out of range throws instead of reading past the list. A null entry is handed on as
  // null.
  AppLogic::DesktopView* mdiChild(int index) const override { return children.at(std::size_t(index)).get(); }
  void destroyView(AppLogic::DesktopView* view) override {
    // The name is logged before the erase, because the erase deletes the view and the pointer is
    // dead afterwards.
    calls.push_back("destroy " + static_cast<FakeView*>(view)->name);
    std::erase_if(children, [&](const std::unique_ptr<FakeView>& c) { return c.get() == view; });
  }
  FakeView* open(const std::string& name, std::uint32_t projectId = 0) {
    // The suffix "(restoring)" needs both signs of a running restore: the flag in memory and the
    // mark in the stored options. If one of them is missing while a view opens, the log shows it.
    const bool marked = root && (root->profileOptions()->viewFlags() & ProfileOptions::kDesktopRestoring);
    calls.push_back("open " + name + (AppLogic::isDesktopRestoring() && marked ? " (restoring)" : ""));
    // The attempt is already logged when this throws, but no view has been added. A failed open
    // therefore appears in the calls and not in the children.
    if (name == throwAt) throw std::runtime_error("the view cannot be built");
    // A new view becomes the active child.
    children.insert(children.begin(), std::make_unique<FakeView>(*this, name, projectId));
    return children.front().get();
  }
  AppLogic::DesktopView* openProjectWindow(Project* project, ProjectFormDisplayOptions* entry) override {
    // The view takes over the id from the entry, so saving the desktop later writes the same
    // project again.
    return open(std::string(project->name().c_str()), entry->projectId());
  }
  AppLogic::DesktopView* openTodoView(Account* account, TodoFormDisplayOptions2*) override {
    return open("todo " + std::string(account->userId().c_str()));
  }
  AppLogic::DesktopView* openTimesheetView(Account* account, TimesheetFormDisplayOptions2*) override {
    return open("timesheet " + std::string(account->userId().c_str()));
  }
  // After the log-out there is no profile for the code under test, while the root pointer itself
  // stays set and tests can still read the saved list.
  ClientDatabaseRoot* profileRoot() const override { return loggedIn ? root : nullptr; }
  void saveLayout() override {
    calls.push_back("saveLayout");
    AppLogic::saveDesktop();
  }
  void logoutSession() override {
    calls.push_back("logoutSession");
    loggedIn = false;
  }
  void showLoggedOut() override { calls.push_back("showLoggedOut"); }

  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& c : children) n.push_back(c->name);
    return n;
  }

  ClientDatabaseRoot* root = nullptr;
  bool loggedIn = true;
  std::string throwAt;
  std::vector<std::unique_ptr<FakeView>> children;
  std::vector<std::string> calls;
};

inline bool FakeView::canClose() {
  fDesktop.calls.push_back("canClose " + name);
  return mayClose;
}

inline void FakeView::onClose() {
  fDesktop.calls.push_back("onClose " + name);
  if (duringClose) duringClose();
}

inline void FakeView::saveDesktopState(ProfileDesktop& desktop) {
  // The entry is allocated in the storage that holds the profile desktop. Entries are appended, so
  // the saved order is the order in which the views are asked to save.
  desktop.savedForms().append(new (desktop.storage()) ProjectFormDisplayOptions(FormBounds{}, projectId));
}

class DesktopFixture : public TaskTest::TaskStoreTest {
protected:
  // The order matters. The client manager gets the storage before it is opened, the common root
  // must exist before the first account can be added, and the first objects are committed before
  // the transaction manager starts. The fake desktop is installed last, when its root is ready.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    alice = person("alice");
    logIn(alice->getId());
    AppLogic::AccessRights::instance().setAccount(alice);
    frame.account = alice;
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    // From here on person() makes accounts inside a transaction block. Alice had to be made
    // without one, as the transaction manager was not yet running.
    transactions = true;
    desktop.root = root;
    AppLogic::DesktopViews::install(&desktop);
  }
  // Takes things down roughly in reverse: the desktop pointer, the closing flag and the current
  // account live outside the fixture and would reach into the next test. The transaction manager
  // stops before the client manager, and the base class comes last.
  void TearDown() override {
    AppLogic::DesktopViews::install(nullptr);
    AppLogic::setClosingMdiChildren(false);
    AppLogic::AccessRights::instance().setAccount(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    TaskStoreTest::TearDown();
  }

  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("DesktopFixture.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }

  // Model objects are made inside a client transaction, as the client does.
  Account* person(const char* userId) {
    Account* a = nullptr;
    const auto make = [&] {
      auto* directory = dynamic_cast<Accounts*>(common()->accounts());
      a = Account::create(directory, userId);
      EXPECT_TRUE(directory->addAccount(a));
    };
    if (transactions)
      inBlock(make);
    else
      make();
    return a;
  }
  Project* newProject(const char* name) {
    Project* p = nullptr;
    inBlock([&] { p = project(name); });
    return p;
  }
  ProfileOptions& options() { return *root->profileOptions(); }
  // Returns the stored list itself, not a copy, so appending or clearing through it changes the
  // profile.
  Vexil::Odb::OdbObjPtrVector<FormDisplayOptions>& saved() { return root->profileDesktop()->savedForms(); }
  bool marked() { return options().viewFlags() & ProfileOptions::kDesktopRestoring; }
  // Appended in list order: the first appended is the top view.
  ProjectFormDisplayOptions* saveProject(std::uint32_t id, std::int32_t restoreMode = 0) {
    auto* entry = new (storage.get()) ProjectFormDisplayOptions(FormBounds{}, id);
    entry->setRestoreMode(restoreMode);
    saved().append(entry);
    return entry;
  }
  template <class Entry>
  void saveList(std::uint32_t accountId) {
    auto* entry = new (storage.get()) Entry(FormBounds{});
    entry->setAccountId(accountId);
    saved().append(entry);
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> o;
    // Keeps the lines that begin with "open ", including the one for an open that then threw, in
    // the order they were logged.
    for (const std::string& c : desktop.calls)
      if (c.rfind("open ", 0) == 0) o.push_back(c);
    return o;
  }

  AppLogicTest::ScriptedHost frame;
  ClientDatabaseRoot* root = nullptr;
  Account* alice = nullptr;
  bool transactions = false;
  FakeDesktop desktop;
};

}  // namespace DesktopTest
