// Custom-detail columns of the project window, end to end over the real grid
// and tree provider (offscreen): a column names its descriptor by object id
// whether it came from a stored project view, a saved desktop or the column
// dialog. Its cells show the task's stored value, typed text and a clicked
// check box reach the model and come back after the storage is reopened,
// and a column whose descriptor was deleted shows nothing and takes no edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "../ProjectWindow/ProjectWindowFixture.h"
#include "CustomDetails.h"
#include "DbRoot.h"
#include "DesktopLayouts.h"
#include "ProjectFormCommandSet.h"
#include "ProjectFormUnattendedDialogs.h"
#include "ProjectLayouts.h"
#include "ProjectRowImages.h"
#include "ProjectViewEditForm.h"
#include "ProjectViews.h"
#include "TreeGridColSettingsForm.h"
#include "TreeGridInput.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/Keyboard.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/RecordingCanvas.h"

namespace ProjectWindowTest {
namespace {

using Vexil::Containers::PolyVar;
namespace PolyVarType = Vexil::Containers::PolyVarType;
using Vexil::DateTime::GDateTime;

// The main window's menu marks, which these windows do not have.
struct NoMarks final : AppLogic::LayoutMenuMarks {
  void markLayout(AppLogic::ViewLayout) override {}
  void uncheckCustomViews() override {}
  void markCustomViewsMenu() override {}
};

// The program's column dialog over the window's grid; the other side
// dialogs answer as unattended.
struct ColumnDialog final : Views::ProjectSideDialogs {
  bool checkIn(const std::string& n, bool& keep) override { return other.checkIn(n, keep); }
  std::uint32_t taskDocuments(TaskTreeNode* t, bool w) override { return other.taskDocuments(t, w); }
  void documentProperties(TaskDocument* d, bool r) override { other.documentProperties(d, r); }
  void documentHistory(TaskDocument* d) override { other.documentHistory(d); }
  bool repeatTasks(Views::RepeatTasksAnswer& a) override { return other.repeatTasks(a); }
  bool regeneratePbs(const std::string& n, bool& r) override { return other.regeneratePbs(n, r); }
  bool setEdc(Views::EdcAnswer& a) override { return other.setEdc(a); }
  bool saveDocumentTemplate(TaskDocument* d, Views::DocTemplateAnswer& a) override {
    return other.saveDocumentTemplate(d, a);
  }
  void columnOptions(TreeGrid& grid) override { editProjectGridColumns(grid, nullptr, storage); }
  Views::UnattendedSideDialogs other;
  // Null until the test sets it; columnOptions hands it to the dialog, so it must be set before
  // the column menu item is clicked.
  Vexil::Odb::OdbStorage* storage = nullptr;
};

// SetUp builds five detail descriptors and the values of a1, while a2 keeps none, so each test has
// both a filled and an empty row. Windows take their columns from `view` through the applyView
// hook, from a desktop record through restore, or from the column dialog. The object pointers stay
// good only until reopenStorage, which looks them up again by id.
class DetailColumn : public ProjectWindowFixture {
 protected:
  void SetUp() override {
    ProjectWindowFixture::SetUp();
    inBlock([&] {
      AccountExtraParamDescrList* list = common()->taskExtraParamDescrs();
      // Creates a descriptor in the list's group and appends it at once, so the list order is the
      // order of the calls below. The storage is the placement argument of new, and nothing here
      // deletes the object.
      auto add = [&](const char* name, std::uint8_t type) {
        auto* d = new (storage.get()) AccountExtraParamDescr(list->groupId());
        d->setName(name);
        d->setType(type);
        list->append(d);
        return d;
      };
      customer = add("Customer", AccountExtraParamDescr::ptString);
      budget = add("Budget", 6);
      due = add("Due", 4);
      approved = add("Approved", AccountExtraParamDescr::ptCheckBox);
      old = add("Old", AccountExtraParamDescr::ptString);
      // The line break is deliberate: the cell is expected to show only "ACME", while the model
      // holds both lines.
      a1->detailValues().setValue(customer, PolyVar("ACME\r\nsecond line"));
      a1->detailValues().setValue(budget, PolyVar(1234.5));
      a1->detailValues().setValue(due, PolyVar(GDateTime(2024, 5, 17)));
      a1->detailValues().setValue(approved, PolyVar(true));
      a1->detailValues().setValue(old, PolyVar("ghost"));
      // Removing the last entry hits "Old" only because it was added last; a descriptor added
      // after it would be deleted instead. The value is set before the removal, so a1 ends up with
      // a value whose descriptor is gone from the list.
      list->removeAt(list->size() - 1);  // "Old" is deleted; its value stays
      desktop = new (storage.get()) ProfileDesktop();
    });
    // Checks that leaving the list also marks the descriptor as deleted; the expectations on `old`
    // in the tests rest on this.
    ASSERT_TRUE(old->isDeleted());
    // The hook reads `view` when it is called, not when it is installed, so storeView has to run
    // before the window opens. With no view, or a window that is not a TProjectForm, it changes
    // nothing and reports false.
    Views::projectWindowHost().applyView = [this](Views::ProjectWindowController& c) {
      auto* w = dynamic_cast<TProjectForm*>(c.parts().window);
      if (!view || !w) return false;
      const AppLogic::StoredProjectView stored = AppLogic::storedViewOf(*view);
      NoMarks marks;
      inBlock([&] { AppLogic::applyProjectView(&stored, w->layoutWindow(), marks); });
      return true;
    };
  }
  void TearDown() override {
    // The dialog test installs a factory that captures its local ColumnDialog by reference. That
    // object is gone once the test body ends, so the factory is dropped before the base class
    // tears down the rest.
    Views::setProjectWindowDialogs({});
    ProjectWindowFixture::TearDown();
  }

  // A stored project view: Name, then one column per detail, "Old" last.
  void storeView() {
    inBlock([&] {
      view = new (storage.get()) ProjectView();
      view->setName("Details");
      auto column = [&](std::int32_t id, const char* caption, AccountExtraParamDescr* detail) {
        auto* c = new (storage.get()) DBTGColumnDescr();
        c->setColumnId(id);
        c->setWidth(90);
        c->setCaption(caption);
        c->setFlags(DBTGColumnDescr::kShown);
        // Null for a plain column such as Name; for a detail column this link alone tells which
        // descriptor it shows.
        c->setCustomDetail(detail);
        view->addColumn(c);
      };
      column(0, "Name", nullptr);
      // All five detail columns share the column id 19, the same id columnOf searches for. The
      // deleted "Old" is included on purpose, to get a column whose descriptor is no longer valid.
      for (AccountExtraParamDescr* d : {customer, budget, due, approved, old}) column(19, d->getName().c_str(), d);
    });
  }
  // Saves the window's state into the desktop and returns its record. Forms saved earlier are
  // cleared first, so a second call does not leave the older record beside the new one.
  ProjectFormDisplayOptions* saveDesktop(TProjectForm& w) {
    ProjectFormDisplayOptions* record = nullptr;
    inBlock([&] {
      desktop->savedForms().clear();
      record = w.saveDesktopState(*desktop);
    });
    return record;
  }
  // Opens a second window on the project from a saved record. The restoring flag is raised only
  // around open, so windows opened later are not taken for restored ones. The tree is expanded
  // because the cell helpers look up the rows of a1 and a2.
  TProjectForm& restore(ProjectFormDisplayOptions* record) {
    Views::setRestoringDesktop(true);
    TProjectForm& w = open(p, record);
    Views::setRestoringDesktop(false);
    w.controller().grid().expandAll();
    return w;
  }
  // Despite the name, a view is applied only if storeView ran before; otherwise `view` is null and
  // the hook declines.
  TProjectForm& openWithView() {
    TProjectForm& w = open();
    w.controller().grid().expandAll();
    return w;
  }

  // The shown column of the detail, -1 when none.
  static int columnOf(TreeGrid& grid, const AccountExtraParamDescr* d) {
    // The id 19 says only that this is a detail column; fParam holds the descriptor's object id
    // and tells the five apart. The index counts shown columns, which is what setCol and cellText
    // are given.
    for (std::uint32_t i = 0; i < grid.fShownColumns.size(); ++i)
      if (grid.fShownColumns[i].fId == 19 && grid.fShownColumns[i].fParam == d->getId()) return static_cast<int>(i);
    return -1;
  }
  // Returns a marker text instead of asking the grid for column -1, so a missing column fails the
  // caller's comparison too. An expected empty text for `old` therefore means that the column is
  // there and blank, not that it is absent.
  static std::string cell(TreeGrid& grid, const TaskTreeNode* task, const AccountExtraParamDescr* d) {
    const int col = columnOf(grid, d);
    EXPECT_GE(col, 0) << d->getName().c_str();
    return col < 0 ? std::string("<no column>") : grid.input().cellText(task->getId(), col);
  }
  // Grid row 0 is the header, so data row n is grid row n + 1. Neither lookup is checked: the task
  // must have a row and the detail a shown column.
  static void select(TreeGrid& grid, const TaskTreeNode* task, const AccountExtraParamDescr* d) {
    grid.setRow(grid.findRow(task->getId()) + 1);
    grid.setCol(columnOf(grid, d));
  }
  // Typed into the in-place editor and left with Enter.
  static void type(TreeGrid& grid, const TaskTreeNode* task, const AccountExtraParamDescr* d, const char* text) {
    select(grid, task, d);
    // The editor goes to the cell select has just made current, so select has to come first. The
    // same steps run for a deleted detail, where the stored value is expected to stay as it was.
    grid.input().placeEditor(grid.col(), grid.row(), true);
    grid.input().editor().setText(text);
    grid.input().commit();
  }
  // The space bar on the cell, as a click on the box does.
  static void toggle(TreeGrid& grid, const TaskTreeNode* task, const AccountExtraParamDescr* d) {
    select(grid, task, d);
    int key = Ui::Keys::Space;
    grid.input().keyUp(key, {});
  }
  static std::string value(const TaskTreeNode* t, const AccountExtraParamDescr* d) {
    const PolyVar v = t->detailValues().getValue(d);
    return v.getType() == PolyVarType::Empty ? "<none>" : std::string(v.toString().c_str());
  }
  // Formats the date SetUp stored for a1, so the tests need no written-out date text; both dates
  // must be changed together.
  std::string dueText() const { return Ui::formatDateTime("ddddd", GDateTime(2024, 5, 17).toTDateTime()); }

  // Reopens the storage as the client does at its next start; the objects
  // are found again by id.
  void reopenStorage() {
    // The ids are copied while the objects can still be read; after close the old pointers must
    // not be followed.
    const std::uint32_t projectId = p->getId(), taskIds[2] = {a1->getId(), a2->getId()};
    const std::uint32_t detailIds[5] = {customer->getId(), budget->getId(), due->getId(), approved->getId(),
                                        old->getId()};
    const std::uint32_t desktopId = desktop->getId(), meId = me->getId();
    // The operation controller and both sync managers let go of the storage before it is closed,
    // and are bound to the new one further down.
    AppLogic::OperationController::instance().setStorage(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    close();
    // The new storage is built on the same folder before the assignment destroys the old object,
    // so both exist for a moment; the old one has to be closed by then.
    storage =
        std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000, true, 8);
    // The start order matters: the client manager is bound before the storage opens, the
    // transaction manager and the operation controller only after the login.
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->addEventHandler(&script);
    logIn(meId);
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    AppLogic::OperationController::instance().setStorage(storage.get());
    auto find = [&](std::uint32_t id) { return storage->findObject(id); };
    // The cast gives null both for an id that is not found and for an object of another type; the
    // one assertion below catches either case for all pointers.
    p = dynamic_cast<Project*>(find(projectId));
    a1 = dynamic_cast<TaskTreeNode*>(find(taskIds[0]));
    a2 = dynamic_cast<TaskTreeNode*>(find(taskIds[1]));
    AccountExtraParamDescr** details[5] = {&customer, &budget, &due, &approved, &old};
    // The details are refilled in the order detailIds was written. "Old" is looked up as well: a
    // deleted descriptor is still expected to be found by its id.
    for (int i = 0; i < 5; ++i) *details[i] = dynamic_cast<AccountExtraParamDescr*>(find(detailIds[i]));
    desktop = dynamic_cast<ProfileDesktop*>(find(desktopId));
    ASSERT_TRUE(p && a1 && a2 && customer && budget && due && approved && old && desktop);
    // The old pointers of the other objects are gone with the old mapping.
    me = nullptr;
  }

  // Held for the whole test, so that expected texts such as "1234.50" do not hang on the machine's
  // own locale.
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  AccountExtraParamDescr *customer = nullptr, *budget = nullptr, *due = nullptr, *approved = nullptr, *old = nullptr;
  ProjectView* view = nullptr;
  ProfileDesktop* desktop = nullptr;
};

TEST_F(DetailColumn, AStoredViewAndASavedDesktopShowTheStoredValues) {
  storeView();
  TProjectForm& first = openWithView();
  TProjectForm& second = restore(saveDesktop(first));
  // Both windows are open at once over the same model and must pass the same checks; the trace
  // tells which one failed.
  for (TProjectForm* w : {&first, &second}) {
    SCOPED_TRACE(w == &first ? "stored view" : "saved desktop");
    TreeGrid& grid = w->controller().grid();
    EXPECT_EQ(cell(grid, a1, customer), "ACME") << "up to the first line break";
    EXPECT_EQ(cell(grid, a1, budget), "1234.50");
    EXPECT_EQ(cell(grid, a1, due), dueText());
    // The text of a check-box cell is the index of its picture among the row pictures: 22 ticked,
    // 21 empty. The next test checks what is really drawn.
    EXPECT_EQ(cell(grid, a1, approved), "22") << "a ticked box";
    EXPECT_EQ(cell(grid, a2, approved), "21") << "no value: an empty box";
    EXPECT_EQ(cell(grid, a1, old), "") << "a deleted descriptor shows nothing";
    const TreeGridColumn& box = grid.fShownColumns[static_cast<std::uint32_t>(columnOf(grid, approved))];
    EXPECT_EQ(box.fType, 5) << "a check-box column";
    // Read-only here does not freeze the value: the space bar still flips the box, as the editing
    // test shows. The text column for Customer, by contrast, must accept the editor.
    EXPECT_TRUE(box.fReadOnly);
    EXPECT_FALSE(grid.fShownColumns[static_cast<std::uint32_t>(columnOf(grid, customer))].fReadOnly);
  }
}

TEST_F(DetailColumn, ACheckBoxCellShowsItsBoxFromTheRowPictures) {
  storeView();
  TreeGrid& grid = openWithView().controller().grid();
  // What the cell draws: the box picture, never the index as text.
  auto drawn = [&](const TaskTreeNode* task) {
    Ui::RecordingCanvas canvas;
    grid.paintCell(canvas, columnOf(grid, approved), grid.findRow(task->getId()) + 1, 90, 18);
    std::string out;
    for (const Ui::RecordedOp& op : canvas.ops()) {
      if (op.kind == Ui::RecordedOp::Kind::Text) out += "text " + op.text + ";";
      // An index means something only within its image list, so pictures from other lists are left
      // out.
      if (op.kind == Ui::RecordedOp::Kind::StretchImage && op.images == &Views::projectRowImages())
        out += "picture " + std::to_string(op.imageIndex) + ";";
    }
    return out;
  };
  EXPECT_EQ(drawn(a1), "picture 22;") << "a ticked box";
  EXPECT_EQ(drawn(a2), "picture 21;") << "an empty box";
}

TEST_F(DetailColumn, TypedTextAndAClickedBoxReachTheModelAndComeBackAfterReopening) {
  storeView();
  TProjectForm& w = openWithView();
  TreeGrid& grid = w.controller().grid();
  type(grid, a1, customer, "Globex");
  type(grid, a1, budget, "77");
  // One toggle each turns the two boxes in opposite directions: a1 goes from true to 0, a2 from no
  // value to a non-zero one.
  toggle(grid, a1, approved);
  toggle(grid, a2, approved);
  type(grid, a1, old, "typed into a deleted detail");
  EXPECT_EQ(value(a1, customer), "Globex");
  // Compared as a number, since the typed text "77" has to arrive as a budget value and not merely
  // as the same characters.
  EXPECT_EQ(a1->detailValues().getValue(budget).toDouble(), 77.0);
  EXPECT_EQ(a1->detailValues().getValue(approved).toInt64(), 0);
  EXPECT_NE(a2->detailValues().getValue(approved).toInt64(), 0);
  EXPECT_EQ(value(a1, old), "ghost") << "a deleted descriptor takes no edit";
  EXPECT_EQ(cell(grid, a1, old), "");
  // Only the id is kept, because the record's pointer does not outlive the reopening.
  const std::uint32_t record = saveDesktop(w)->getId();
  // The windows show objects of the current storage, so they go before it is closed.
  windows.clear();

  reopenStorage();
  auto* saved = dynamic_cast<ProjectFormDisplayOptions*>(storage->findObject(record));
  ASSERT_NE(saved, nullptr);
  TreeGrid& again = restore(saved).controller().grid();
  // These texts come from the reopened storage through a new window. The "77" typed earlier now
  // reads "77.00", and the two box pictures have changed places.
  EXPECT_EQ(cell(again, a1, customer), "Globex");
  EXPECT_EQ(cell(again, a1, budget), "77.00");
  EXPECT_EQ(cell(again, a1, approved), "21");
  EXPECT_EQ(cell(again, a2, approved), "22");
  EXPECT_EQ(cell(again, a1, old), "");
}

TEST_F(DetailColumn, TheColumnDialogsChoiceAndARestoredDesktopGiveTheSameColumn) {
  ColumnDialog dialogs;
  dialogs.storage = storage.get();
  // The factory hands out a pointer to the local `dialogs`, which therefore has to outlive every
  // use the window makes of it.
  Views::setProjectWindowDialogs([&dialogs] {
    Views::ProjectWindowDialogs d;
    d.side = &dialogs;
    return d;
  });
  // No view was stored, so the detail columns can come only from the dialog.
  TProjectForm& first = openWithView();
  bool chosen = false;
  // Queued before the menu item is clicked, because the modal dialog blocks that call; the timer
  // then fires inside the dialog's own event loop. An assertion in the lambda leaves only the
  // lambda, so `chosen` stays false and the test stops after the click.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TTreeGridColSetingsForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    for (const char* name : {"Due", "Approved"}) {
      // The row is searched by caption anew for each name, so the second search does not depend on
      // what the first choice did to the list.
      int row = -1;
      for (int i = 0; i < form->TaskDetailLV->itemCount(); ++i)
        if (form->TaskDetailLV->itemCaption(i) == name) row = i;
      ASSERT_GE(row, 0) << name;
      form->TaskDetailLV->setSelectedIndex(row);
      form->BitBtn2Click();
    }
    chosen = true;
    // Ends the modal loop, which lets the OnClick call below return.
    form->OKBtn->click();
  });
  // "Column Options" of the column header's menu.
  auto* item = first.findChild<Ui::TMenuItem*>(QStringLiteral("ColumnOptions1"));
  ASSERT_NE(item, nullptr);
  item->OnClick(*item);
  ASSERT_TRUE(chosen);
  // The saved record carries the dialog's choice into a second window, whose columns are then
  // compared field by field with the first.
  TProjectForm& second = restore(saveDesktop(first));
  for (const AccountExtraParamDescr* d : {due, approved}) {
    SCOPED_TRACE(d->getName().c_str());
    TreeGrid& chosenGrid = first.controller().grid();
    TreeGrid& restoredGrid = second.controller().grid();
    const int c1 = columnOf(chosenGrid, d), c2 = columnOf(restoredGrid, d);
    ASSERT_GE(c1, 0);
    ASSERT_GE(c2, 0);
    const TreeGridColumn& a = chosenGrid.fShownColumns[static_cast<std::uint32_t>(c1)];
    const TreeGridColumn& b = restoredGrid.fShownColumns[static_cast<std::uint32_t>(c2)];
    EXPECT_EQ(a.fParam, d->getId()) << "the descriptor's object id";
    EXPECT_EQ(b.fParam, a.fParam);
    EXPECT_EQ(b.fType, a.fType);
    EXPECT_EQ(b.fReadOnly, a.fReadOnly);
    EXPECT_EQ(b.fWidth, a.fWidth);
    EXPECT_EQ(std::string(b.fCaption.c_str()), a.fCaption.c_str());
    EXPECT_EQ(cell(restoredGrid, a1, d), cell(chosenGrid, a1, d));
  }
  // The loop only compares the windows with each other; this pins the actual text, so two equally
  // wrong cells cannot pass.
  EXPECT_EQ(cell(first.controller().grid(), a1, due), dueText());
  EXPECT_EQ(first.controller()
                .grid()
                .fShownColumns[static_cast<std::uint32_t>(columnOf(first.controller().grid(), approved))]
                .fType,
            5);
}

}  // namespace
}  // namespace ProjectWindowTest
