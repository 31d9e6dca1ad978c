// The custom views dialog and the to-do list view editor over a profile
// storage: rows, lists and the main window's submenus through create,
// cancel, edit and remove; the editor's fields, sort column and columns
// dialog. Dialogs run offscreen; questions are scripted.
#include <QStandardItemModel>
#include <string>
#include <vector>

#include "CustomViewRules.h"
#include "CustomizeTodoListForm.h"
#include "DisplayOptions.h"
#include "MainWindowMenus.h"
#include "ProfileOptions.h"
#include "ProjectDialogsFixture.h"
#include "ProjectViewEditForm.h"
#include "ProjectViews.h"
#include "TodoViewEditForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"
#include "UniGridColsForm.h"

namespace ProjectDialogsTest {
namespace {

using CustomViewRules::ViewKind;

// Stands in for the columns dialog. It counts its runs, keeps what the editor offered and lets a
// test answer by changing the exchange in place.
class FakeColumnsDialog final : public CombiGridColumnsDialog {
public:
  bool execute(CombiGridColumnsExchange& exchange) override {
    ++runs;
    // Copied before the answer runs, so offered holds what the editor passed in and not what the
    // test made of it.
    offered = exchange;
    // Without an answer the dialog counts as cancelled.
    return answer ? answer(exchange) : false;
  }
  std::function<bool(CombiGridColumnsExchange&)> answer;
  CombiGridColumnsExchange offered;
  int runs = 0;
};

// Drives the real custom views dialog with both editors replaced by hooks, so a test decides
// whether an editor stores or cancels and can see the name the view had when its editor opened.
class CustomViewsDialog : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    form = std::make_unique<TCustomizeTodoListForm>();
    form->profileRoot = [this] { return root; };
    form->editTodoView = [this](TodoCustomView* view) {
      ++editorRuns;
      editorSaw = view->getName().c_str();
      // False plays a cancelled editor and comes before the rename, so a cancelled view keeps the
      // name it was opened with.
      if (!todoEditorStores) return false;
      inBlock([&] { view->setName(todoEditorName.empty() ? editorSaw.c_str() : todoEditorName.c_str()); });
      return true;
    };
    // Unlike the to-do hook this one never renames; it only records the name and gives the chosen
    // answer.
    form->editProjectView = [this](ProjectView* view) {
      ++editorRuns;
      editorSaw = view->getName().c_str();
      return projectEditorStores;
    };
    // Counting the notifications lets the tests tell when the main window would have to rebuild
    // its submenus.
    form->OnViewListsChanged = [this] { ++menuRebuilds; };
  }
  void TearDown() override {
    // The dialog goes first, while the profile its hooks lead to still exists.
    form.reset();
    ProjectDialogsFixture::TearDown();
  }

  TodoCustomViewList* todoList() { return common()->todoCustomViews(); }
  CustomViewList* projectList() { return common()->customViews(); }
  void addTodoViews(std::initializer_list<const char*> names) {
    inBlock([&] {
      for (const char* name : names) {
        auto* view = new (storage.get()) TodoCustomView();
        todoList()->append(view, true);
        view->setName(name);
      }
    });
  }
  void addProjectViews(std::initializer_list<const char*> names) {
    inBlock([&] {
      for (const char* name : names) {
        auto* view = new (storage.get()) ProjectView();
        projectList()->append(view, true);
        view->setName(name);
      }
    });
  }
  // Runs `body` inside the dialog's modal showing for `kind`, then closes it.
  void showing(std::int32_t kind, std::function<void()> body) {
    // The body is registered before execute, which blocks until the dialog closes. The click on
    // Close after the body is what lets execute return, so a body need not close the dialog
    // itself.
    whenShown(form.get(), [this, body = std::move(body)] {
      body();
      form->CloseBtn->click();
    });
    form->execute(kind);
  }
  // Also works after the dialog has closed, as the form and its list live until TearDown.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < form->ListView->itemCount(); ++r) out.push_back(form->ListView->itemCaption(r).toStdString());
    return out;
  }
  // The main window's submenu as it builds it: captions, the list index
  // each entry selects, and the marked entry.
  struct Submenu {
    std::vector<std::string> captions;
    std::vector<std::int64_t> tags;
    std::optional<std::size_t> marked;
  };
  // Builds the entries afresh from the stored views with the main window's own functions, so the
  // tests see what a rebuilt submenu would hold without opening a main window.
  Submenu submenu(ViewKind kind) {
    std::vector<std::string> names;
    for (const auto& v : CustomViewRules::views(*common(), kind)) names.push_back(v.name);
    Submenu s;
    const auto items = AppLogic::customViewItems(names);
    for (const auto& item : items) {
      s.captions.push_back(item.caption);
      s.tags.push_back(item.tag);
    }
    // The marked entry is stored as a position in the submenu, where 0 is "<None>" and list index
    // i is entry i + 1. To-do views keep it in the profile options and project views in the
    // display options.
    const std::int32_t stored = kind == ViewKind::Todo ? root->profileOptions()->todoListOptions()->todoViewIndex()
                                                       : root->displayOptions()->projectViewIndex();
    s.marked = AppLogic::markedCustomViewItem(stored, items.size());
    return s;
  }

  std::unique_ptr<TCustomizeTodoListForm> form;
  bool todoEditorStores = true;
  bool projectEditorStores = true;
  std::string todoEditorName;
  std::string editorSaw;
  int editorRuns = 0;
  int menuRebuilds = 0;
};

// Goes through a cancelled creation for both kinds and then a stored one. The cancelled ones must
// leave no row, no list entry and no menu rebuild behind.
TEST_F(CustomViewsDialog, CreateThenCancelLeavesEverythingAsBefore) {
  todoEditorStores = false;
  showing(1, [&] {
    EXPECT_EQ(form->ListView->itemCount(), 0);
    EXPECT_EQ(form->ListView->selectedIndex(), -1);
    EXPECT_FALSE(form->EditBtn->isEnabled());
    EXPECT_FALSE(form->RemoveBtn->isEnabled());
    EXPECT_TRUE(form->CreateBtn->isEnabled());
    form->CreateBtn->click();
  });
  // The number is the list's size with the new view already in it, so the first view in an empty
  // list gets 1.
  EXPECT_EQ(editorSaw, "Todo List Custom View 1");
  EXPECT_EQ(todoList()->size(), 0u);
  EXPECT_EQ(form->ListView->itemCount(), 0);
  EXPECT_EQ(menuRebuilds, 0);

  projectEditorStores = false;
  showing(0, [&] { form->CreateBtn->click(); });
  EXPECT_EQ(editorSaw, "Project List Custom View 1");
  EXPECT_EQ(projectList()->size(), 0u);
  EXPECT_EQ(menuRebuilds, 0);
  EXPECT_EQ(submenu(ViewKind::Project).captions, std::vector<std::string>{"<None>"});

  // Stored: the new view is row 0 and the submenu's entry 1.
  todoEditorStores = true;
  todoEditorName = "Mine";
  showing(1, [&] { form->CreateBtn->click(); });
  EXPECT_EQ(rows(), std::vector<std::string>{"Mine"});
  EXPECT_EQ(menuRebuilds, 1);
  const Submenu menu = submenu(ViewKind::Todo);
  EXPECT_EQ(menu.captions, (std::vector<std::string>{"<None>", "Mine"}));
  EXPECT_EQ(menu.tags, (std::vector<std::int64_t>{-1, 0}));
  // A stored view must belong to its list's group.
  EXPECT_EQ(todoList()->at(0)->groupId(), todoList()->groupId());
}

// Both kinds leave their list when creation is cancelled, but only the to-do view is also deleted
// from the storage.
TEST_F(CustomViewsDialog, ACancelledTodoViewIsDeletedAProjectViewStays) {
  std::uint32_t todoId = 0, projectId = 0;
  form->editTodoView = [&](TodoCustomView* view) {
    // The id is kept rather than the pointer, because the view may be gone by the time the storage
    // is asked about it.
    todoId = view->getId();
    return false;
  };
  form->editProjectView = [&](ProjectView* view) {
    projectId = view->getId();
    // The group is already set while the editor is open, so it does not wait for the editor's
    // answer.
    EXPECT_EQ(view->groupId(), projectList()->groupId());
    return false;
  };
  showing(1, [&] { form->CreateBtn->click(); });
  showing(0, [&] { form->CreateBtn->click(); });
  // Ids that are not 0 show that both editors ran; otherwise the storage checks would be about no
  // view at all.
  ASSERT_NE(todoId, 0u);
  ASSERT_NE(projectId, 0u);
  EXPECT_FALSE(storage->isAllocated(todoId));
  EXPECT_TRUE(storage->isAllocated(projectId));
  EXPECT_EQ(projectList()->size(), 0u);
}

// Three views plus the appended one make 4. The hook's name is empty here, so the default name is
// also the one stored.
TEST_F(CustomViewsDialog, DefaultNamesCountTheViewsAfterTheAppend) {
  addTodoViews({"A", "B", "C"});
  showing(1, [&] { form->CreateBtn->click(); });
  EXPECT_EQ(editorSaw, "Todo List Custom View 4");
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B", "C", "Todo List Custom View 4"}));
  EXPECT_EQ(CustomViewRules::defaultName(ViewKind::Project, 2), "Project List Custom View 2");
}

// Removing a view shifts the ones after it, so the stored mark has to move with them. "C" is entry
// 3 before the removal and entry 2 after it, and must stay the marked one.
TEST_F(CustomViewsDialog, RemovingRowZeroKeepsEntriesOnTheirViewsAndTheMark) {
  addTodoViews({"A", "B", "C"});
  // Taken before the removal, since the view itself cannot be asked afterwards.
  const std::uint32_t a = todoList()->at(0)->getId();
  inBlock([&] { root->profileOptions()->todoListOptions()->setTodoViewIndex(3); });  // "C" marked
  Ui::ScopedPrompts scoped(prompts);
  // Queued before the dialog opens, because the question appears in the middle of the click on
  // Remove.
  prompts.answerMessage(Ui::ModalResult::Yes);
  // No row is chosen here: the dialog opens with row 0 selected, which the question about "A"
  // confirms.
  showing(1, [&] { form->RemoveBtn->click(); });
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "Are you sure you want to delete custom view \"A\"");
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Confirmation);
  EXPECT_FALSE(storage->isAllocated(a)) << "a removed to-do view is deleted";
  EXPECT_EQ(rows(), (std::vector<std::string>{"B", "C"}));
  // The selection stays at row 0, which now holds "B".
  EXPECT_EQ(form->ListView->selectedIndex(), 0);
  Submenu menu = submenu(ViewKind::Todo);
  EXPECT_EQ(menu.captions, (std::vector<std::string>{"<None>", "B", "C"}));
  EXPECT_EQ(menu.tags, (std::vector<std::int64_t>{-1, 0, 1}));
  ASSERT_TRUE(menu.marked);
  EXPECT_EQ(menu.captions[*menu.marked], "C");

  // Project views: the removed one stays in the storage; the marked view
  // itself going leaves "<None>" marked. Any answer but Yes keeps the view.
  addProjectViews({"P1", "P2", "P3"});
  const std::uint32_t p2 = projectList()->at(1)->getId();
  inBlock([&] { root->displayOptions()->setProjectViewIndex(2); });  // "P2" marked
  // The answers are used in order, so the first click on Remove is refused and the second
  // confirmed.
  prompts.answerMessage(Ui::ModalResult::No);
  prompts.answerMessage(Ui::ModalResult::Yes);
  showing(0, [&] {
    form->ListView->setSelectedIndex(1);
    form->RemoveBtn->click();
    EXPECT_EQ(projectList()->size(), 3u);
    // The row is selected again so that the second attempt does not depend on what the refused one
    // left selected.
    form->ListView->setSelectedIndex(1);
    form->RemoveBtn->click();
  });
  EXPECT_TRUE(storage->isAllocated(p2));
  EXPECT_EQ(rows(), (std::vector<std::string>{"P1", "P3"}));
  menu = submenu(ViewKind::Project);
  ASSERT_TRUE(menu.marked);
  // The stored mark 2 pointed at list index 1, the view just removed, so it falls back to entry 0.
  EXPECT_EQ(*menu.marked, 0u);
  EXPECT_TRUE(prompts.allAnswersUsed());
}

// The stored mark counts from 1, with 0 for "<None>", while the removed row counts from 0, so the
// removed view's own entry is removed + 1. A mark above that entry drops by one (3 and 0 give 2),
// a mark equal to it becomes 0 (2 and 1 give 0), and a lower mark stays (1 and 2 give 1).
TEST(CustomViewRules, MarkAfterRemoval) {
  const struct {
    std::int32_t stored;
    std::uint32_t removed;
    std::int32_t expected;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 2}, {2, 1, 0}, {1, 2, 1}, {3, 2, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CustomViewRules::markAfterRemoval(c.stored, c.removed), c.expected) << c.stored << " " << c.removed;
}

// Here the editor reports a cancel, yet the dialog reads the names again and announces a change. A
// cancelled edit also leaves the view in the list, unlike a cancelled creation.
TEST_F(CustomViewsDialog, EditRewritesTheCaptionsWhateverTheEditorAnswers) {
  addTodoViews({"A", "B"});
  todoEditorStores = false;
  showing(1, [&] {
    // A view renamed elsewhere: the row shows the stored name after Edit.
    inBlock([&] { todoList()->at(1)->setName("B2"); });
    form->ListView->setSelectedIndex(1);
    form->EditBtn->click();
    // No row: a double click does nothing.
    form->ListView->setSelectedIndex(-1);
    form->ListViewDblClick();
  });
  // One run only: the double click without a row did not reach the editor.
  EXPECT_EQ(editorRuns, 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B2"}));
  EXPECT_EQ(menuRebuilds, 1);
}

// Uses the real project view editor in place of the hook, to cover the whole path from Create
// through the editor's OK to the stored columns.
TEST_F(CustomViewsDialog, ANewProjectViewWithoutChosenColumnsIsStoredWhole) {
  TProjectViewEditForm editor;
  // Answers like a columns dialog that was cancelled, so no column is ever chosen.
  editor.editColumns = [](std::vector<TreeGridColumn>&) { return false; };
  form->editProjectView = [&](ProjectView* view) {
    editor.view = view;
    return editor.showModal() == Ui::ModalResult::Ok;
  };
  showing(0, [&] {
    // Two modal showings are nested here. The inner one must be registered before the click on
    // Create, because that click returns only when the editor has closed.
    whenShown(&editor, [&] {
      editor.NameEdit->setText("Renamed");
      editor.OKBtn->click();  // no columns chosen: the default set is stored
      // If OK did not close the editor, this closes it, so the test fails at the checks below
      // instead of waiting forever.
      if (editor.isVisible()) editor.Button2->click();
    });
    form->CreateBtn->click();
  });
  ASSERT_EQ(projectList()->size(), 1u);
  EXPECT_STREQ(projectList()->at(0)->getName().c_str(), "Renamed");
  EXPECT_GT(projectList()->at(0)->columnCount(), 0u);
  EXPECT_EQ(form->ListView->itemCount(), 1);
}

// ---- the to-do list view editor ----

class TodoViewEditor : public ProjectDialogsFixture {
protected:
  // Each test starts with a view named "Plain" that is already in the profile's list. The editor
  // gets it only after it has its name, and opens the fake columns dialog instead of the real one.
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    inBlock([&] {
      view = new (storage.get()) TodoCustomView();
      common()->todoCustomViews()->append(view, true);
      view->setName("Plain");
    });
    editor = std::make_unique<TTodoViewEditForm>();
    editor->setView(view);
    editor->columnsDialog = &columns;
  }
  void TearDown() override {
    // The editor refers to a view in the profile's storage, so it is released before the storage
    // is torn down.
    editor.reset();
    ProjectDialogsFixture::TearDown();
  }
  // The first entry is "<None>", so a column's entry is its position plus one.
  std::vector<std::string> sortItems() const {
    std::vector<std::string> out;
    for (int i = 0; i < editor->SortColCB->count(); ++i) out.push_back(editor->SortColCB->itemText(i).toStdString());
    return out;
  }
  // Runs `body` in the editor's showing; the result is the editor's.
  Ui::ModalResult editing(std::function<void()> body) {
    // Registered ahead of showModal, which returns only once the body has closed the editor.
    whenShown(editor.get(), std::move(body));
    return editor->showModal();
  }

  TodoCustomView* view = nullptr;
  FakeColumnsDialog columns;
  std::unique_ptr<TTodoViewEditForm> editor;
};

// Opens a view that has only been named, and reads both the editor's controls and the columns it
// offers to the columns dialog.
TEST_F(TodoViewEditor, ANewViewOpensWithItsDefaults) {
  bool directionOn = true;
  const Ui::ModalResult result = editing([&] {
    picture(editor.get(), "todo_view_editor_offscreen.png");
    // Read while the editor is open. The direction is off because no sort column is chosen.
    directionOn = editor->SortRG->isEnabled();
    // The fake dialog has no answer and so cancels, but it still records the columns it was
    // offered.
    editor->ColsBtn->click();
    editor->CancelBtn->click();
  });
  EXPECT_EQ(result, Ui::ModalResult::Cancel);
  EXPECT_EQ(editor->NameEdit->text().toStdString(), "Plain");
  EXPECT_EQ(editor->FiltrCB->currentText().toStdString(), "Current");
  EXPECT_EQ(editor->SortColCB->itemIndex(), 0);
  EXPECT_EQ(editor->SortColCB->currentText().toStdString(), "<None>");
  EXPECT_EQ(editor->SortRG->itemIndex(), 0);
  EXPECT_FALSE(directionOn);
  ASSERT_EQ(columns.offered.columns.size(), 17u);
  EXPECT_EQ(columns.offered.columns[2].caption, "Task");
  EXPECT_EQ(columns.offered.columns[16].width, 65);
  EXPECT_FALSE(columns.offered.columns[2].readOnly);
  EXPECT_TRUE(columns.offered.columns[0].readOnly);
  EXPECT_TRUE(columns.offered.images);
  EXPECT_FALSE(columns.offered.treeLines || columns.offered.lineNumbers || columns.offered.boldHeader);
  // 17 columns plus "<None>".
  EXPECT_EQ(sortItems().size(), 18u);
}

// With "<None>" as the sort column, the chosen direction has no column to act on, yet it must
// still be stored.
TEST_F(TodoViewEditor, NoneStoresMinusOneAndKeepsTheDirection) {
  const Ui::ModalResult result = editing([&] {
    editor->SortRG->setItemIndex(1);
    editor->FiltrCB->setItemIndex(6);
    editor->NameEdit->setText("Archive view");
    editor->OKBtn->click();
  });
  ASSERT_EQ(result, Ui::ModalResult::Ok);
  EXPECT_EQ(view->sortColumn(), -1);
  EXPECT_EQ(view->taskFilter(), 6);
  EXPECT_STREQ(view->getName().c_str(), "Archive view");
  // The whole set of flags is compared, so an extra one stored by mistake would fail too.
  EXPECT_EQ(view->options(), TodoCustomView::kShowImages | TodoCustomView::kSortDescending);
}

// Keeps a column's id and its position apart. The list opens as "<None>", Task (id 2), PBS (id 1),
// Project (id 0), and the columns dialog then changes the order underneath it. Entry 1 must still
// mean Task, and what is stored must be its id 2.
TEST_F(TodoViewEditor, TheSortColumnIsStoredByIdInTheOrderTheEditorOpened) {
  // The stored order: Task (2) first, then Project (0); Project hidden.
  inBlock([&] {
    // The first number is the position and the second the column's id. Position 1 is left as it
    // was, with PBS (id 1).
    view->setColumn(0, 2, 120, 0, "Task", false, DBCombiGridColState::kVisible | DBCombiGridColState::kSelectable);
    view->setColumn(2, 0, 150, 0, "Project", true, DBCombiGridColState::kSelectable | 0x80);
    view->setSortColumn(0);
  });
  // The columns dialog moves PBS to the front and hides Task; the sort list
  // keeps the order it opened with.
  columns.answer = [](CombiGridColumnsExchange& e) {
    // After the swap PBS is at position 0 and Task at position 1, so the next line hides Task.
    std::swap(e.columns[0], e.columns[1]);
    e.columns[1].visible = false;
    e.treeLines = e.boldHeader = true;
    return true;
  };
  bool directionOn = false;
  const Ui::ModalResult result = editing([&] {
    EXPECT_EQ(editor->SortColCB->currentText().toStdString(), "Project") << "the stored id 0 is Project's";
    // The columns are changed before the sort column is picked, which is the order that would
    // expose a list rebuilt from the new positions.
    editor->ColsBtn->click();
    editor->SortColCB->setCurrentIndex(1);  // "Task"
    directionOn = editor->SortRG->isEnabled();
    editor->OKBtn->click();
  });
  ASSERT_EQ(result, Ui::ModalResult::Ok);
  EXPECT_TRUE(directionOn);
  const std::vector<std::string> items = sortItems();
  ASSERT_EQ(items.size(), 18u);
  // The list still follows the opening order, although the stored columns checked below are
  // already swapped.
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
            (std::vector<std::string>{"<None>", "Task", "PBS", "Project"}))
      << "hidden columns are listed too";
  EXPECT_EQ(view->sortColumn(), 2) << "the column's id, not its position";
  EXPECT_EQ(view->column(0).columnId, 1);
  EXPECT_EQ(view->column(1).columnId, 2);
  // Hiding Task took away the visible bit and left the selectable one.
  EXPECT_EQ(view->column(1).options, DBCombiGridColState::kSelectable);
  EXPECT_EQ(view->column(2).options, DBCombiGridColState::kSelectable | 0x80) << "other flag bits stay";
  // Tree lines and the bold header come from the columns dialog. The descending flag is absent, as
  // the direction was left at its first choice.
  EXPECT_EQ(view->options(),
            TodoCustomView::kShowImages | TodoCustomView::kShowTreeLines | TodoCustomView::kBoldSelectedHeader);
  EXPECT_TRUE(editor->columnsAccepted);
}

// Covers a cancel at each level: first in the columns dialog with the editor confirmed, then in
// the editor after the columns were accepted.
TEST_F(TodoViewEditor, CancelsStoreNothing) {
  // A cancelled columns dialog leaves the columns; OK stores the rest.
  columns.answer = [](CombiGridColumnsExchange& e) {
    // The exchange is changed although the answer is a cancel, so an editor that took it over
    // without looking at the answer would be caught here.
    e.columns[0].caption = "Changed";
    e.lineNumbers = true;
    return false;
  };
  const Ui::ModalResult ok = editing([&] {
    editor->ColsBtn->click();
    editor->OKBtn->click();
  });
  ASSERT_EQ(ok, Ui::ModalResult::Ok);
  EXPECT_FALSE(editor->columnsAccepted);
  EXPECT_STREQ(view->column(0).captionText().c_str(), "Project");
  EXPECT_EQ(view->options(), TodoCustomView::kShowImages);

  // Cancel in the editor after an accepted columns dialog stores nothing.
  columns.answer = [](CombiGridColumnsExchange& e) {
    // Accepted columns are held by the editor until its own OK, so the cancel that follows must
    // drop them together with the new name.
    e.columns[0].caption = "Changed";
    return true;
  };
  const Ui::ModalResult cancelled = editing([&] {
    editor->ColsBtn->click();
    editor->NameEdit->setText("Other");
    editor->CancelBtn->click();
  });
  EXPECT_EQ(cancelled, Ui::ModalResult::Cancel);
  EXPECT_STREQ(view->column(0).captionText().c_str(), "Project");
  EXPECT_STREQ(view->getName().c_str(), "Plain");
}

// Uses the real columns dialog, whose status bar has a text of its own. The editor must blank it
// for the showing and put it back afterwards, since the same dialog object can be shown again by
// others.
TEST_F(TodoViewEditor, TheColumnsDialogShowsNoSearchHint) {
  TUniGridColsForm dialog;
  editor->columnsDialog = &dialog;
  const QString hint = dialog.StatusBar->text();
  // Starts with a text so that a dialog that never opened fails the check for an empty hint.
  QString shownHint = "unset";
  editing([&] {
    // The columns dialog opens inside the editor's modal showing, so its callback is registered
    // just before the click that opens it.
    whenShown(&dialog, [&] {
      shownHint = dialog.StatusBar->text();
      dialog.CancelBtn->click();
    });
    editor->ColsBtn->click();
    editor->CancelBtn->click();
  });
  EXPECT_TRUE(shownHint.isEmpty());
  EXPECT_EQ(dialog.StatusBar->text(), hint);
}

}  // namespace
}  // namespace ProjectDialogsTest
