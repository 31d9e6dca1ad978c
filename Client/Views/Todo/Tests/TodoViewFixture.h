// A profile storage as the client opens it (a client database root over a
// common root, the transaction manager without a server) with manager A,
// user B and an administrator; B has three to-dos on a project that A
// manages, with task documents and attached documents. A stub view derives
// from the base form the way the to-do, timesheet and approvals views do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClientDatabaseRoot.h"
#include "CombiGrid.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DesktopLayouts.h"
#include "IconsEditor.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/Application.h"
#include "Ui/DateFormat.h"
#include "Ui/TextControls.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace TodoViewTest {

using Vexil::DateTime::GDateTime;

// A view as the real ones are built: its columns, then initView; rows of
// every to-do of the shown account, in list order.
class StubView : public TTodoAndTimesheetBaseForm {
public:
  // Sets up the columns before initView. Both calls stand here and not in the base constructor
  // because a virtual call made while the base part is being built would not reach the overrides
  // below.
  explicit StubView(TodoViews::TodoViewServices services)
      : TTodoAndTimesheetBaseForm("StubViewForm", "TStubViewForm", std::move(services)) {
    defaultColumnStates();
    initView();
  }
  // Builds the view from stored display options. Unlike the other constructor it does not call
  // defaultColumnStates here, but hands over to initRestoredView at once.
  StubView(TodoAndTimesheetFormDisplayOptions* options, TodoViews::TodoViewServices services)
      : TTodoAndTimesheetBaseForm("StubViewForm", "TStubViewForm", options, std::move(services)) {
    initRestoredView();
  }

  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::TodoView; }
  void defaultColumnStates() override {
    const struct {
      int id;
      const char* caption;
      int width;
      bool readOnly;
    } columns[] = {{0, "Task", 150, true}, {1, "Status", 60, true}, {2, "Notes", 160, false}};
    for (const auto& c : columns) {
      CombiGrid::ColState state;
      state.field = c.id;
      state.caption = c.caption;
      state.width = c.width;
      state.readOnly = c.readOnly;
      fGrid->setColumn(state);
    }
    fGrid->showImages(true);
  }
  // Rebuilds the rows from nothing. The rows and fShownElements are cleared together and filled in
  // the same loop, so the id list stays in step with the element rows.
  void fillGrid() override {
    ++fills;
    fGrid->fRoot->clearChildren();
    fShownElements.clear();
    applyStoredExpandedRows();
    Account* account = shownAccount();
    AccountTodoList* list = account ? account->todoList() : nullptr;
    AccountTodoList::Iterator it;
    for (it.begin(list, 7); list && it.isValid(); it.next())
      if (auto* element = dynamic_cast<TodoElem*>(it.current())) {
        fShownElements.push_back(element->getId());
        addElementRow(element);
      }
  }
  // Pads the row to three cells first, because the columns use fields 0 to 2 and the code below
  // indexes the cells directly. An element row gets picture, status and notes; a document row gets
  // a picture only.
  void fillRow(CombiGridItem* item) override {
    while (item->fCells.size() < 3) item->addField("");
    if (TodoElem* element = rowElement(item)) {
      // The image rule asks for "collapsed", so the row's expanded flag is passed negated.
      item->fCells[0].setImageIndex(elementImageIndex(element, !item->fExpanded));
      item->fCells[1].text = std::to_string(elementTaskStatus(element));
      item->fCells[2].text = element->notesText().c_str();
      item->fFontStyle = element->isChanged() ? 1 : 0;
    } else if (TaskDocument* document = rowDocument(item)) {
      item->fCells[0].setImageIndex(documentImageIndex(document));
    }
  }
  TodoAndTimesheetFormDisplayOptions* createDisplayOptions(ProfileDesktop& desktop) override {
    // Placement new puts the options into the desktop's storage, not on the heap.
    return new (desktop.storage()) TodoFormDisplayOptions2(formBounds());
  }
  // A null account counts as id 0, so it is accepted unless a test puts 0 into the refused set.
  bool canShowAccount(Account* account) override { return !refused.count(account ? account->getId() : 0); }
  // What the views do on a user-box change: show that account.
  void UserCbChange(int index) {
    // Stands in for a user picking an entry. fShownAccount has to be set before the refresh, so
    // that the refill works on the new account; an entry without an account gives id 0.
    UserCb->setCurrentIndex(index);
    Account* account = userBoxAccount(index);
    fShownAccount = account ? account->getId() : 0;
    ensureEventHandler();
    RefreshActionExecute();
  }

  // Starts at row 1 because row 0 is the header. Children of collapsed rows are not counted by the
  // grid, so the result grows once a test calls expandAll.
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> out;
    for (int r = 1; r < fGrid->rowCount(); ++r)
      if (CombiGridItem* item = fGrid->getRowItem(r)) out.push_back(item->fCells[0].text);
    return out;
  }
  // Names the column that the header menu handlers act on. Tests call those handlers directly, so
  // they set it first.
  void setMenuColumn(int col) { fMenuColumn = col; }

  // Counts the calls of fillGrid, which lets a test prove that an action refilled the grid or left
  // it alone.
  int fills = 0;
  // Accounts the view refuses (canShowAccount), for every stub view.
  static inline std::set<std::uint32_t> refused;
};

class TodoViewFixture : public TaskTest::TaskStoreTest {
protected:
  // Widgets need a running application object, so it is made before the first test of the suite
  // builds a view.
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    // The set is static and outlives a test, so entries left by the previous one must go.
    StubView::refused.clear();
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    // IconsEdit is global: the first test creates it and later tests in the process use the same
    // one.
    if (!IconsEdit) {
      IconsEdit = new TIconsEdit();
      IconsEdit->applyLevelColours(static_cast<const DisplayOptions*>(nullptr));
    }
    openStorage(true);
    // The sample data is written inside one transaction block, once the storage and both sync
    // managers are ready.
    inBlock([&] { build(); });
  }
  void TearDown() override {
    closeStorage();
    TaskStoreTest::TearDown();
  }
  // Opens the store in a fixed order: client manager, storage, root, then the transaction manager.
  // With fresh set it creates and commits the roots, so that a later call without it finds them in
  // the same file.
  void openStorage(bool fresh) {
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    if (fresh) {
      root = new (storage.get()) ClientDatabaseRoot();
      storage->setRoot(root);
      root->setCommon(new (storage.get()) CommonRoot());
      storage->commit();
    } else {
      root = dynamic_cast<ClientDatabaseRoot*>(storage->getRoot());
    }
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
  }
  void closeStorage() {
    // Makes a second call harmless, and covers a SetUp that stopped before it opened a storage.
    if (!storage) return;
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->commit();
    storage->close();
    storage.reset();
    // The root lived in the storage just closed, so the pointer must not survive it.
    root = nullptr;
  }
  // Closes and opens the store to show what was really kept. The ids are read first, because the
  // account pointers die with the old storage. Only these three are looked up again; a test that
  // needs a task, document or to-do afterwards has to find it by id.
  void reopenStorage() {
    const std::uint32_t ids[] = {a->getId(), b->getId(), admin->getId()};
    closeStorage();
    openStorage(false);
    a = find<Account>(ids[0]);
    b = find<Account>(ids[1]);
    admin = find<Account>(ids[2]);
  }

  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("TodoViewFixture.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }

  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  Account* person(const char* userId, const char* fullName) {
    Account* p = Account::create(directory(), userId);
    EXPECT_TRUE(directory()->addAccount(p));
    p->setFullName(fullName);
    return p;
  }
  // Makes a document on the task. With listed it also joins the task's own documents (row kind 1);
  // without it the caller attaches it to a to-do (row kind 2).
  TaskDocument* document(TaskTreeNode* task, const char* name, bool listed) {
    auto* d = new (storage.get()) TaskDocument(task, name, "Text", "doc.txt", 0);
    if (listed) task->addDocument(d);
    return d;
  }
  TodoElem* todo(Account* owner, TaskTreeNode* task, const char* notes) {
    auto* t = new (storage.get()) TodoElem(owner, task, 0, a);
    t->setNotes(notes);
    // Puts the to-do into its owner's list, which is what fillGrid walks. The order of these calls
    // is therefore the row order.
    owner->addTodo(t);
    return t;
  }
  //   P: T1 (documents "Brief", "Plan"), T2 (none), T3 (document "Log")
  //   B's to-dos on T1, T2 and T3; "Photo" attached to the T2 to-do,
  //   "Scan" to the T3 to-do.
  void build() {
    a = person("amgr", "Anna Manager");
    b = person("buser", "Ben User");
    admin = person("root", "Rita Admin");
    // The project is made by A, who holds what it makes.
    logIn(a->getId());
    a->setCanManageProjects(Account::rsYes);
    admin->setSystemAdministrator(Account::rsYes);
    admin->setCanManageProjects(Account::rsYes);
    p = project("Payroll");
    p->options()->setAccessRight(a->getId(), 2);
    t1 = addTask(p->taskTreeRoot(), "Build");
    t2 = addTask(p->taskTreeRoot(), "Test");
    t3 = addTask(p->taskTreeRoot(), "Ship");
    brief = document(t1, "Brief", true);
    plan = document(t1, "Plan", true);
    log = document(t3, "Log", true);
    e1 = todo(b, t1, "first notes");
    e2 = todo(b, t2, "second notes");
    e3 = todo(b, t3, "third notes");
    photo = document(t2, "Photo", false);
    scan = document(t3, "Scan", false);
    e2->attachDocument(photo);
    e3->attachDocument(scan);
  }

  // The lambdas capture the fixture and read its members at each call, so a test can log in
  // another account or change offline or watched while a view is open. A view must not outlive the
  // fixture.
  TodoViews::TodoViewServices services() {
    TodoViews::TodoViewServices s;
    s.currentAccount = [this] { return find<Account>(host.account); };
    s.databaseRoot = [this]() -> DatabaseRoot* { return root; };
    s.offline = [this] { return offline; };
    s.connected = [this] { return connected; };
    s.markReadSeconds = [] { return 7; };
    s.documentWatched = [this](const TaskDocument* d) { return watched.count(d->getId()) > 0; };
    s.writeAccess = [this](TaskTreeNode* task) { return task && writableTasks.count(task->getId()) > 0; };
    // Messages are collected as text, so a test can compare them and no dialog stops the run.
    s.showMessage = [this](const std::string& text) { messages.push_back(text); };
    s.reportError = [this](const std::string& text) { errors.push_back(text); };
    return s;
  }
  // A new view of the logged-in account after its first paint.
  std::unique_ptr<StubView> openView() {
    // The first paint is called by hand, since the view is not shown on screen. Until then
    // firstPaintPending is true.
    auto view = std::make_unique<StubView>(services());
    view->firstPaint();
    return view;
  }
  // Entries carry the account id as item data, so the search does not depend on the caption. Gives
  // -1 when the account is not listed.
  int userBoxIndexOf(const StubView& view, const Account* account) const {
    for (int i = 0; i < view.UserCb->count(); ++i)
      if (view.UserCb->itemData(i).toUInt() == account->getId()) return i;
    return -1;
  }

  ClientDatabaseRoot* root = nullptr;
  // These point at objects living in the storage; the fixture does not delete them.
  Account *a = nullptr, *b = nullptr, *admin = nullptr;
  Project* p = nullptr;
  TaskTreeNode *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
  TaskDocument *brief = nullptr, *plan = nullptr, *log = nullptr, *photo = nullptr, *scan = nullptr;
  TodoElem *e1 = nullptr, *e2 = nullptr, *e3 = nullptr;
  bool offline = false;
  bool connected = true;
  std::set<std::uint32_t> watched;
  // Tasks the logged-in account may write.
  std::set<std::uint32_t> writableTasks;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
};

}  // namespace TodoViewTest
