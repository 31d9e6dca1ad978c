// The base views' fixture with a task state model on the project (active
// states the owner may choose, a Closed one, one that asks for approval and
// an invisible one), the program's element and document dialogs replaced by
// test instances, and a pinned locale and clock.
#pragma once

#include <memory>

#include "DbStateModel.h"
#include "DocPropertiesForm.h"
#include "Messages.h"
#include "TodoElemPropForm.h"
#include "TodoListViewForm.h"
#include "TodoViewFixture.h"
#include "TodoViewRules.h"

namespace TodoListTest {

using TodoViewTest::GDateTime;

// The clock source is installed as a plain function address, which cannot capture a fixture, so
// the reading lives in a namespace variable. Being inline, it is one object shared by the test
// sources that include this header. Assigning to it moves the clock for later calls of fixedNow().
inline GDateTime gFixedNow;
inline GDateTime fixedNow() { return gFixedNow; }

// A test sets up its data, logs in, and then opens a view, because openTodoView() fills the grid
// at once from what the model holds. Views keep raw pointers to the two dialogs here, so they have
// to be destroyed before TearDown() runs. A view that is local to the test body meets this by
// itself.
class TodoListFixture : public TodoViewTest::TodoViewFixture {
protected:
  // The values are positions in the model, so they must follow the order of the states[] table in
  // SetUp(). For example, sReview is 2 because "Review" is the third state appended. Inserting a
  // state in one place alone would make setState() set a different one.
  enum State { sWaiting = 0, sDoing = 1, sReview = 2, sDone = 3, sHidden = 4, sPlanned = 5 };

  // The base set-up has to come first, since the storage, the project and the accounts it makes
  // are used below. The locale and the clock are in place before a view can format or filter a
  // date.
  void SetUp() override {
    TodoViewFixture::SetUp();
    facts = Ui::LocaleFacts::english();
    // Days and months carry no leading zero, so 2 January 2025 is shown as "2/1/2025". That makes
    // text order differ from date order, which the sorting test depends on.
    facts.shortDateFormat = "d/m/yyyy";
    locale = std::make_unique<Ui::ScopedLocaleFacts>(facts);
    // Wednesday 12 March 2025, 10:00.
    gFixedNow = GDateTime(2025, 3, 12, 10, 0, 0, 0);
    Vexil::DateTime::setNowSource(&fixedNow);
    // The sink captures this fixture and adds to the same list as the element dialog's
    // showMessage, so shown keeps both kinds of message in the order they came.
    Texts::setPlainMessageSink([this](std::string_view text) { shown.emplace_back(text); });
    inBlock([&] {
      const std::uint32_t g = newGroup();
      model = new (storage.get()) TaskStateModel(g, "Work", false);
      // The states differ just where a test needs it: Review is the one with approve set, Done the
      // one in group 3, and Hidden the one with category 0, which keeps its to-dos out of the
      // lists. A change-by of 3 lets the owner change each of them.
      const struct {
        const char* name;
        int group, changeBy;
        bool byManager, byUser, approve;
        int category;
      } states[] = {{"Waiting", 1, 3, true, true, false, 1}, {"Doing", 2, 3, true, true, false, 1},
                    {"Review", 2, 3, true, true, true, 1},   {"Done", 3, 3, true, true, false, 1},
                    {"Hidden", 2, 3, true, true, false, 0},  {"Planned", 0, 3, true, true, false, 1}};
      for (const auto& s : states) {
        auto* d = new (storage.get()) TaskStateDescr(g, s.name, 0);
        d->setGroup(std::uint8_t(s.group));
        d->setChangeBy(std::uint8_t(s.changeBy));
        d->setSelectByManager(s.byManager);
        d->setSelectByUser(s.byUser);
        d->setRequiresApprove(s.approve);
        d->setTodoCategory(std::uint8_t(s.category));
        model->append(d, true);
      }
      p->setTaskStateModel(model);
      b->setTodoListUser(Account::rsYes);
      a->setTodoListUser(Account::rsYes);
    });
    elementDialog = std::make_unique<TTodoElemPropForm>();
    // The account is looked up again at each call, so a login made after SetUp() is the one the
    // dialog sees.
    elementDialog->currentAccount = [this] { return find<Account>(host.account); };
    // The answer ignores the task and follows the fixture's flag, which a test can switch at any
    // time after set-up.
    elementDialog->writeAccess = [this](TaskTreeNode*) { return writeAccess; };
    elementDialog->showMessage = [this](const std::string& text) { shown.push_back(text); };
    documentDialog = std::make_unique<TDocPropertiesForm>();
  }
  // The message sink and the clock source are process-wide and the sink refers to this fixture, so
  // both are cleared before the fixture goes. The dialogs, whose callbacks also capture it, are
  // freed first, and the base data they look up is torn down last.
  void TearDown() override {
    elementDialog.reset();
    documentDialog.reset();
    Texts::setPlainMessageSink(nullptr);
    Vexil::DateTime::setNowSource(nullptr);
    locale.reset();
    TodoViewFixture::TearDown();
  }

  // Straight into the state, as the server's copy would bring it.
  void setState(TaskTreeNode* task, State state) {
    // This goes past the status rule and its messages. The second date, 7 March 2025, is the one a
    // Done task shows as its actual end.
    inBlock([&] { task->getExtra()->setUpgradedState(std::uint8_t(state), GDateTime(2025, 3, 3), GDateTime(2025, 3, 7)); });
  }
  // Adds a task under the project's root, planned for eight hours from start, and a to-do for it.
  // A start given without a time is midnight, so such a task ends at 08:00 the same day.
  TodoElem* plannedTodo(const char* name, const GDateTime& start, State state = sDoing) {
    TodoElem* element = nullptr;
    inBlock([&] {
      TaskTreeNode* task = addTask(p->taskTreeRoot(), name);
      task->setPlannedDates(start, start + Vexil::DateTime::GTimeDuration::hours(8));
      task->getExtra()->setUpgradedState(std::uint8_t(state), start, start);
      element = todo(b, task, "");
    });
    return element;
  }
  // The null custom view asks for the default columns, sort and filter. The dialogs are attached
  // before the first paint, so that the view is complete when its rows appear.
  std::unique_ptr<T_TodoViewForm> openTodoView() {
    auto view = std::make_unique<T_TodoViewForm>(static_cast<TodoCustomView*>(nullptr), services());
    view->elementDialog = elementDialog.get();
    view->documentDialog = documentDialog.get();
    view->firstPaint();
    return view;
  }
  // Task names from top to bottom in the displayed order, so a comparison checks the sort as well
  // as the filter. Document rows are passed over by their tag.
  static std::vector<std::string> taskColumn(const T_TodoViewForm& view) {
    std::vector<std::string> out;
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r))
        if (item->fTag == TodoViews::rkElement) out.push_back(item->fCells[TodoViews::tcTask].text);
    return out;
  }
  // Matches by account id and not by the displayed name. The result is -1 when the account is not
  // offered in the box.
  static int userBoxIndexOf(const T_TodoViewForm& view, const Account* account) {
    for (int i = 0; i < view.UserCb->count(); ++i)
      if (view.UserCb->itemData(i).toUInt() == account->getId()) return i;
    return -1;
  }
  // The item belongs to the grid, and a cell edit refills rows, so look it up again after an edit
  // instead of keeping the pointer. The result is null when the to-do is filtered out.
  static CombiGridItem* rowOf(const T_TodoViewForm& view, std::uint32_t elementId) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r))
        if (item->fTag == TodoViews::rkElement && item->fId == elementId) return item;
    return nullptr;
  }
  // Document rows carry the document's id in fData2, whereas element rows are found by fId, hence
  // the test on the tag. Expand the grid first, as the search covers just the rows it currently
  // lists.
  static CombiGridItem* documentRowOf(const T_TodoViewForm& view, std::uint32_t documentId) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r))
        if (item->fTag != TodoViews::rkElement && item->fData2 == documentId) return item;
    return nullptr;
  }

  Ui::LocaleFacts facts;
  std::unique_ptr<Ui::ScopedLocaleFacts> locale;
  TaskStateModel* model = nullptr;
  std::unique_ptr<TTodoElemPropForm> elementDialog;
  std::unique_ptr<TDocPropertiesForm> documentDialog;
  bool writeAccess = false;
  std::vector<std::string> shown;
};

}  // namespace TodoListTest
