// The views' shared actions on the to-do list view: the enabling table, the
// Edit caption, check-in and check-out with their recursion, remove,
// archive, the document status menus, the Gantt chart, the e-mail link,
// "Approve..." through the real dialog, and opening a document. Dialogs and
// answers are scripted through the view's services.
#include <gtest/gtest.h>

#include <QTimer>

#include "DbStateModel.h"
#include "DurationText.h"
#include "EffortCorrectionForm.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "SharedActionRules.h"
#include "TodoList/TodoListFixture.h"
#include "TodoListViewForm.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Menus.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/Shell.h"
#include "Ui/TextControls.h"
#include "_SyncCheckoutable.h"

namespace view_shared_actions_tests {

using TodoViews::SharedActionStates;
using TodoViews::SharedRowFacts;
using Ids = std::vector<std::uint32_t>;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// The views' services are replaced by lambdas that record each call in a member and answer from
// another, so a test sets the answers, runs an action's handler and compares the recorded ids.
// Nothing is really checked in or out.
class ViewSharedActions : public TodoListTest::TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    // The tasks start in an open state, so archiving stays disabled until a test sets one to
    // sDone.
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
    Ui::setShell(&shell);
  }
  void TearDown() override {
    // The shell is a member of this fixture while the pointer to it is global, so the pointer must
    // be cleared before the fixture goes.
    Ui::setShell(nullptr);
    TodoListFixture::TearDown();
  }

  TodoViews::TodoViewServices services() {
    TodoViews::TodoViewServices s = TodoViewFixture::services();
    s.confirm = [this](int number, const std::string&) {
      questions.push_back(number);
      return answerYes;
    };
    // Read through the fixture on each call, so a test may change the flags after the view is
    // open.
    s.behaviourFlags = [this] { return flags; };
    // With Shift never down, only the profile's flags decide whether the check-in and check-out
    // dialogs appear.
    s.shiftDown = [] { return false; };
    // One entry per dialog shown, telling whether recursion was offered. The size of the list
    // therefore also proves that a dialog was skipped.
    s.askCheck = [this](TodoViews::TodoViewServices::CheckChoice& choice) {
      offered.push_back(choice.recursiveVisible);
      choice.recursive = tickRecursive;
      return dialogOk;
    };
    // Only the id is recorded and the object stays held. Tests that need it free call release.
    s.checkin = [this](Vexil::Sync::SyncObject* o, bool) { checkedIn.push_back(o->getId()); };
    s.checkout = [this](Vexil::Sync::SyncObject* o) { checkedOut.push_back(o->getId()); };
    s.showProject = [this](QWidget* owner, Project* project, bool milestone) {
      shownProject = {owner, project, milestone};
    };
    s.openAddress = [](const std::string& address) { return Ui::shell().open(address); };
    // Returning true reports the document as opened. The callback is dropped, so nothing happens
    // when the document would be closed.
    s.watchDocument = [this](TaskDocument* d, std::function<void()>) {
      watchedOpen.push_back(d->getId());
      return true;
    };
    s.openDocumentWindow = [this](TaskDocument* d) { windowOpen.push_back(d->getId()); };
    // Approval is the one dialog that is not faked: the real form runs and is operated through
    // whenApprovalShows.
    s.approveEffort = [this](TodoElem* element, bool editable) {
      return askEffortApproval(approvalDialog, element, editable);
    };
    return s;
  }
  // A's view of B's list (A made everything and holds it), rows expanded.
  std::unique_ptr<T_TodoViewForm> openBsList() {
    logIn(a->getId());
    // The cast gives the null a type, which settles which constructor is meant.
    auto view = std::make_unique<T_TodoViewForm>(static_cast<TodoCustomView*>(nullptr), services());
    view->elementDialog = elementDialog.get();
    view->documentDialog = documentDialog.get();
    view->firstPaint();
    // The index is set and the change handler then called by hand, so the switch to B's list does
    // not depend on a signal.
    view->UserCb->setCurrentIndex(userBoxIndexOf(*view, b));
    view->UserCbChange();
    // Document rows can be focused only while their element is expanded.
    view->grid()->expandAll();
    return view;
  }
  void select(T_TodoViewForm& view, CombiGridItem* item) {
    // A fatal assertion leaves only this helper, so the calling test goes on with the old
    // selection after reporting the failure.
    ASSERT_NE(item, nullptr);
    view.grid()->focusCell(0, view.grid()->getItemRow(item));
  }
  void selectElement(T_TodoViewForm& view, TodoElem* e) { select(view, rowOf(view, e->getId())); }
  void selectDocument(T_TodoViewForm& view, TaskDocument* d) { select(view, documentRowOf(view, d->getId())); }
  // As the server's answer to a check-in would leave them.
  void release(std::initializer_list<Vexil::Sync::SyncCheckoutable*> objects) {
    // The held flag is cleared by writing its byte directly. The parameter type matters: each
    // argument is converted to SyncCheckoutable first, so the layout's offset counts from that
    // base and not from the start of the derived object.
    inBlock([&] {
      for (Vexil::Sync::SyncCheckoutable* o : objects)
        reinterpret_cast<std::uint8_t*>(o)[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
    });
  }
  // Keeps the order of its arguments, so comparisons with the recorded lists check the order of
  // the calls too.
  static Ids ids(std::initializer_list<Vexil::Odb::OdbObject*> objects) {
    Ids out;
    for (auto* o : objects) out.push_back(o->getId());
    return out;
  }
  // The dialog answered when it shows.
  void whenApprovalShows(std::function<void()> body) { QTimer::singleShot(0, &approvalDialog, std::move(body)); }

  Ui::FakeShell shell;
  TEffortCorrectionForm approvalDialog;
  // Both dialogs are on by default. Assigning other flags without these bits makes the actions run
  // without asking.
  std::uint8_t flags = ProfileOptions::kShowCheckinDialog | ProfileOptions::kShowCheckoutDialog;
  bool answerYes = true, dialogOk = true, tickRecursive = true;
  std::vector<int> questions;
  std::vector<bool> offered;
  Ids checkedIn, checkedOut, watchedOpen, windowOpen;
  struct {
    QWidget* owner = nullptr;
    Project* project = nullptr;
    bool milestone = false;
  } shownProject;
};

TEST(ViewSharedActionRules, EnablingTable) {
  // Builds the facts for one row: logged in and with both view rights, all else at its default,
  // then the case's own change. Kind 0 is an element, 1 a document of its task and 2 an
  // attachment, so each case shows the effect of the few facts it names.
  auto row = [](int kind, auto change) {
    SharedRowFacts f;
    f.rowKind = kind;
    f.loggedIn = f.canViewDocuments = f.canViewGanttChart = true;
    change(f);
    return TodoViews::sharedActionStates(f);
  };
  const struct {
    const char* name;
    SharedActionStates states;
    // A pointer to member lets each case name the one action it checks; the other states in the
    // same result are ignored.
    bool SharedActionStates::*action;
    bool expected;
  } cases[] = {
      {"no row: nothing", TodoViews::sharedActionStates({}), &SharedActionStates::email, false},
      {"element row: no Edit", row(0, [](auto&) {}), &SharedActionStates::edit, false},
      {"document without the view right", row(1, [](auto& f) { f.canViewDocuments = false; }),
       &SharedActionStates::edit, false},
      {"check in a task nobody holds", row(0, [](auto&) {}), &SharedActionStates::checkIn, false},
      {"check in with children", row(0, [](auto& f) { f.hasChildren = true; }), &SharedActionStates::checkIn, true},
      {"check out a task another holds", row(0, [](auto& f) { f.checkedOutByAnyone = true; }),
       &SharedActionStates::checkOut, false},
      {"check out with children", row(0, [](auto& f) { f.checkedOutByAnyone = f.hasChildren = true; }),
       &SharedActionStates::checkOut, true},
      {"check in my document", row(2, [](auto& f) { f.checkedOutByMe = f.checkedOutByAnyone = true; }),
       &SharedActionStates::checkIn, true},
      {"collapse an expanded row", row(0, [](auto& f) { f.hasChildren = f.expanded = true; }),
       &SharedActionStates::collapse, true},
      {"expand an expanded row", row(0, [](auto& f) { f.hasChildren = f.expanded = true; }),
       &SharedActionStates::expand, false},
      {"remove an element needs the write right", row(0, [](auto&) {}), &SharedActionStates::remove, false},
      {"a viewer of another's list cannot detach", row(2, [](auto&) {}), &SharedActionStates::remove, false},
      {"the element's account detaches", row(2, [](auto& f) { f.currentIsElementAccount = true; }),
       &SharedActionStates::remove, true},
      {"a writer detaches", row(2, [](auto& f) { f.writeRight = true; }), &SharedActionStates::remove, true},
      {"archive a closed task", row(0, [](auto& f) { f.taskClosed = true; }), &SharedActionStates::archive, true},
      {"archive while awaiting approval", row(0, [](auto& f) { f.taskClosed = f.awaitsApproval = true; }),
       &SharedActionStates::archive, false},
      {"archive an open task", row(0, [](auto&) {}), &SharedActionStates::archive, false},
      {"archive a notification", row(0, [](auto& f) { f.taskClosed = true, f.assignType = 1; }),
       &SharedActionStates::archive, false},
      {"unarchive an archived one", row(0, [](auto& f) { f.archived = true; }), &SharedActionStates::unarchive, true},
      {"Gantt without the right", row(0, [](auto& f) { f.canViewGanttChart = false; }),
       &SharedActionStates::showGantt, false},
      {"attach in another's list", row(0, [](auto&) {}), &SharedActionStates::attach, false},
      {"attach in one's own list", row(0, [](auto& f) { f.currentIsShown = true; }), &SharedActionStates::attach,
       true},
      {"attach to an archived one", row(0, [](auto& f) { f.currentIsShown = f.archived = true; }),
       &SharedActionStates::attach, false},
      {"approve a task document", row(1, [](auto& f) { f.writeRight = true; }), &SharedActionStates::approve, false},
      {"approve an attachment", row(2, [](auto& f) { f.writeRight = true; }), &SharedActionStates::approve, true},
  };
  // Children widen check-in and check-out. A task that nobody holds cannot be checked in by
  // itself, but with hasChildren set the action is enabled; likewise a held task with children can
  // still start a check-out. Archiving is narrower: a closed task qualifies, but awaiting approval
  // or assign type 1 rules it out again.
  for (const auto& c : cases) EXPECT_EQ(c.states.*(c.action), c.expected) << c.name;
}

TEST(ViewSharedActionRules, EditCaptionObjectsAndMailAddress) {
  EXPECT_EQ(TodoViews::editCaption(true).message, 228);
  EXPECT_EQ(TodoViews::editCaption(true).image, 1);
  EXPECT_EQ(TodoViews::editCaption(false).message, 227);
  EXPECT_EQ(TodoViews::editCaption(false).image, 16);
  // The order is the task, its documents, then the attachments: 5, then 6 and 7, then 8. Without
  // recursion only 5 is left, a document row yields just that document, and a task id of 0 yields
  // nothing even though attachment 8 is given.
  EXPECT_EQ(TodoViews::checkInOutObjects(0, 0, 5, {6, 7}, {8}, true), (Ids{5, 6, 7, 8}));
  EXPECT_EQ(TodoViews::checkInOutObjects(0, 0, 5, {6, 7}, {8}, false), (Ids{5}));
  EXPECT_EQ(TodoViews::checkInOutObjects(2, 8, 5, {6, 7}, {8}, true), (Ids{8}));
  EXPECT_EQ(TodoViews::checkInOutObjects(0, 0, 0, {}, {8}, true), (Ids{}));
  // In a mailto address a bare & would begin another field and # a fragment, so the title is
  // percent-encoded: & becomes %26, ? becomes %3F, # becomes %23 and % becomes %25.
  EXPECT_EQ(TodoViews::taskMailAddress("Alpha", "A&B? #50%"), "mailto:?subject=Alpha%20-%20A%26B%3F%20%2350%25");
  // A line break in a task name is encoded as %0D%0A and so remains part of the subject.
  EXPECT_EQ(TodoViews::taskMailAddress("P", "x\r\nbody"), "mailto:?subject=P%20-%20x%0D%0Abody");
}

TEST_F(ViewSharedActions, EditCaptionFollowsTheDocumentsHolder) {
  // Edit on a document row needs the right to view documents; without it the caption could change
  // while the action stayed disabled.
  inBlock([&] { a->setCanViewDocuments(Account::rsYes); });
  auto view = openBsList();
  selectDocument(*view, brief);
  Ui::updateActions(view.get());
  EXPECT_TRUE(view->Editaction->isEnabled());
  EXPECT_TRUE(view->HistoryAction->isEnabled());
  EXPECT_EQ(view->Editaction->caption().toStdString(), Texts::msg(228));
  EXPECT_EQ(view->Editaction->imageIndex(), 1);
  // With brief no longer held, message 228 and image 1 give way to 227 and 16, but only once the
  // actions are updated again.
  release({brief});
  Ui::updateActions(view.get());
  EXPECT_EQ(view->Editaction->caption().toStdString(), Texts::msg(227));
  EXPECT_EQ(view->Editaction->imageIndex(), 16);
  selectElement(*view, e1);
  Ui::updateActions(view.get());
  EXPECT_FALSE(view->Editaction->isEnabled());
}

TEST_F(ViewSharedActions, CheckInCoversTheTasksDocumentsThenTheAttachments) {
  auto view = openBsList();
  selectElement(*view, e3);
  view->CheckinExecute();
  EXPECT_EQ(checkedIn, ids({t3, log, scan}));
  EXPECT_EQ(offered, (std::vector<bool>{true}));

  // Without documents no recursion is offered.
  TodoElem* bare = plannedTodo("Bare", GDateTime(2025, 3, 12, 8, 0, 0, 0));
  // The new element has no row until the view is refreshed, and selecting it needs one.
  view->RefreshActionExecute();
  selectElement(*view, bare);
  checkedIn.clear();
  view->CheckinExecute();
  // The list of offers was not cleared, so the first entry is from e3 and the second from the bare
  // element.
  EXPECT_EQ(offered, (std::vector<bool>{true, false}));
  EXPECT_EQ(checkedIn, ids({bare->getTask()}));

  // Only what the user holds is checked in.
  release({t2});
  selectElement(*view, e2);
  checkedIn.clear();
  view->CheckinExecute();
  EXPECT_EQ(checkedIn, ids({photo}));
}

TEST_F(ViewSharedActions, CheckOutActsOnTheTaskAndSkipsWhatAnyoneHolds) {
  auto view = openBsList();
  // Everything starts out held by A, so only these two can be checked out at all.
  release({t1, plan});
  selectElement(*view, e1);
  view->CheckOutExecute();
  // The element's task, then Plan; Brief is still held.
  EXPECT_EQ(checkedOut, ids({t1, plan}));
  checkedOut.clear();
  // The recorder leaves t1 and plan free, so the same check-out can run again; without recursion
  // it stops at the task.
  tickRecursive = false;
  view->CheckOutExecute();
  EXPECT_EQ(checkedOut, ids({t1}));

  // No dialog without Shift or the profile's bit: the profile's Recursive.
  checkedOut.clear();
  // This replaces both dialog bits. tickRecursive is still false from above, so plan can only be
  // included because of the profile's flag.
  flags = ProfileOptions::kRecursiveCheckinCheckout;
  const std::size_t asked = offered.size();
  view->CheckOutExecute();
  EXPECT_EQ(offered.size(), asked);
  EXPECT_EQ(checkedOut, ids({t1, plan}));
}

TEST_F(ViewSharedActions, ACancelledDialogOrNoChangesNothing) {
  auto view = openBsList();
  dialogOk = false;
  selectElement(*view, e3);
  view->CheckinExecute();
  EXPECT_TRUE(checkedIn.empty());
  // Without the write right the removal would end before the question, and the refused answer
  // would prove nothing.
  writableTasks = {t1->getId(), t2->getId(), t3->getId()};
  answerYes = false;
  view->DeleteActionExecute();
  // The question was asked once and the "no" was obeyed: both the element and the document of its
  // task are still there.
  EXPECT_EQ(questions, (std::vector<int>{175}));
  EXPECT_NE(find<TodoElem>(e3->getId()), nullptr);
  EXPECT_EQ(t3->documentCount(), 1u);
}

TEST_F(ViewSharedActions, RemoveDeletesAnElementOrATaskDocumentAndDetachesAnAttachment) {
  auto view = openBsList();
  writableTasks = {t1->getId(), t2->getId(), t3->getId()};
  // The ids are copied first because log and e2 are deleted below. After that they can only be
  // looked up by id, not through their pointers.
  const std::uint32_t scanId = scan->getId(), logId = log->getId(), e2Id = e2->getId();
  selectDocument(*view, scan);
  view->DeleteActionExecute();
  EXPECT_EQ(e3->attachedDocumentCount(), 0u);
  EXPECT_NE(find<TaskDocument>(scanId), nullptr) << "a detached document stays";
  // The removal changed the list, so the rows are expanded again to make sure that log has one to
  // focus.
  view->grid()->expandAll();
  selectDocument(*view, log);
  view->DeleteActionExecute();
  EXPECT_EQ(t3->documentCount(), 0u);
  EXPECT_EQ(find<TaskDocument>(logId), nullptr);
  selectElement(*view, e2);
  view->DeleteActionExecute();
  EXPECT_EQ(find<TodoElem>(e2Id), nullptr);
  // Both kinds of document ask question 177, whether the document is detached or deleted; an
  // element asks 175.
  EXPECT_EQ(questions, (std::vector<int>{177, 177, 175}));
  EXPECT_EQ(rowOf(*view, e2Id), nullptr);
}

TEST_F(ViewSharedActions, AViewerOfAnothersListCannotDetach) {
  auto view = openBsList();
  selectDocument(*view, photo);
  Ui::updateActions(view.get());
  EXPECT_FALSE(view->DeleteAction->isEnabled());
  // Nor by running the handler.
  view->DeleteActionExecute();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(e2->attachedDocumentCount(), 1u);
  // B detaches from B's own list.
  logIn(b->getId());
  Ui::updateActions(view.get());
  EXPECT_TRUE(view->DeleteAction->isEnabled());
}

TEST_F(ViewSharedActions, ArchiveOnlyAClosedAssignmentNotAwaitingApproval) {
  auto view = openBsList();
  selectElement(*view, e1);
  Ui::updateActions(view.get());
  EXPECT_FALSE(view->ArchiveAction->isEnabled()) << "an open task";
  setState(t1, sDone);
  // The request flag alone does not put the element in the approval lists; checkApprovalList
  // enters it. The assertion below makes sure that the refusal is tested for that reason.
  inBlock([&] {
    e1->setApprovalRequested(true);
    e1->checkApprovalList();
  });
  ASSERT_TRUE(e1->isInApprovalLists());
  view->RefreshActionExecute();
  selectElement(*view, e1);
  Ui::updateActions(view.get());
  EXPECT_FALSE(view->ArchiveAction->isEnabled()) << "awaiting approval";
  // Run although the action is disabled: the handler must refuse as well.
  view->ArchiveActionExecute();
  EXPECT_FALSE(e1->isArchived());
  // The request and the list entry are both taken back, which leaves the closed task as the only
  // fact that counts.
  inBlock([&] {
    e1->setApprovalRequested(false);
    e1->clearApprovalList();
  });
  view->RefreshActionExecute();
  selectElement(*view, e1);
  Ui::updateActions(view.get());
  ASSERT_TRUE(view->ArchiveAction->isEnabled());
  view->ArchiveActionExecute();
  EXPECT_TRUE(e1->isArchived());
  EXPECT_EQ(b->todoList()->closedCount(), 1u) << "in B's list, the element's own";
  // An archived element leaves the normal list, so the filter has to change before its row can be
  // selected and unarchived.
  view->FiltrCB->setCurrentIndex(TodoViews::tfArchive);
  view->FiltrCBChange();
  selectElement(*view, e1);
  Ui::updateActions(view.get());
  EXPECT_TRUE(view->UnarchiveAction->isEnabled());
  view->UnarchiveActionExecute();
  EXPECT_FALSE(e1->isArchived());
}

TEST_F(ViewSharedActions, ArchiveRefusedForANotification) {
  // With the task closed, the only thing left to prevent archiving is the element's assign type.
  setState(t1, sDone);
  inBlock([&] {
    auto* notification = new (storage.get()) TodoElem(b, t1, 1, a);
    b->addTodo(notification);
  });
  auto view = openBsList();
  // The notification is found by its assign type. Counting starts at 1, where the grid's item rows
  // begin.
  for (int r = 1; r < view->grid()->rowCount(); ++r)
    if (TodoElem* e = view->rowElement(view->grid()->getRowItem(r)); e && e->getAssignType() == 1) {
      view->grid()->focusCell(0, r);
      Ui::updateActions(view.get());
      EXPECT_FALSE(view->ArchiveAction->isEnabled());
      view->ArchiveActionExecute();
      EXPECT_FALSE(e->isArchived());
    }
}

TEST_F(ViewSharedActions, ChangeStatusListsTheDocumentStatesAndSetsTheChosenOne) {
  DocStateModel* docModel = nullptr;
  inBlock([&] {
    const std::uint32_t g = newGroup();
    docModel = new (storage.get()) DocStateModel(g, "Docs", false);
    // Draft may be chosen by managers and users, Final by managers only, which gives the menus one
    // enabled and one disabled entry for B.
    for (auto [name, manager, user] : {std::tuple{"Draft", true, true}, {"Final", true, false}}) {
      auto* d = new (storage.get()) DocStateDescr(g, name, 0);
      d->setSelectByManager(manager);
      d->setSelectByUser(user);
      docModel->append(d, true);
    }
    p->setDocStateModel(docModel);
  });
  logIn(b->getId());
  auto view = openTodoView();
  view->grid()->expandAll();
  selectDocument(*view, plan);
  // Both menus list both states: a state the user may not choose is disabled, not left out.
  ASSERT_EQ(view->DocChangeStatusMI->count(), 2);
  ASSERT_EQ(view->DocChangeStatusMMI->count(), 2);
  EXPECT_EQ(view->DocChangeStatusMI->item(0)->caption().toStdString(), "Draft");
  EXPECT_TRUE(view->DocChangeStatusMI->item(0)->isEnabled());
  EXPECT_FALSE(view->DocChangeStatusMMI->item(1)->isEnabled()) << "a user may not choose Final";
  EXPECT_FALSE(view->DocChangeStatusMI->item(0)->isChecked());
  // Final is disabled for B, so A logs in before it is chosen. Item 1 of the menu then gives state
  // index 1.
  logIn(a->getId());
  view->onDocumentStatusClick(view->DocChangeStatusMI->item(1));
  EXPECT_EQ(plan->stateIndex(), 1u);
}

TEST_F(ViewSharedActions, GanttChartAndMailAboutTheRowsTask) {
  inBlock([&] {
    p->setName("Alpha");
    t3->setName("A&B? #50%");
    a->setCanViewGanttChart(true);
    a->setCanViewMilestoneChart(true);
  });
  auto view = openBsList();
  // The selected row is an attachment, yet the chart and the mail concern the task of the element
  // it hangs on, here t3 in project p.
  selectDocument(*view, scan);
  Ui::updateActions(view.get());
  ASSERT_TRUE(view->ShowGantAction->isEnabled());
  view->ShowGantActionExecute();
  EXPECT_EQ(shownProject.owner, view.get());
  EXPECT_EQ(shownProject.project, p);
  EXPECT_TRUE(shownProject.milestone);
  view->EmailAboutTaskActionExecute();
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"mailto:?subject=Alpha%20-%20A%26B%3F%20%2350%25"}));
}

TEST_F(ViewSharedActions, ApproveAppliesTheTickedValues) {
  writableTasks = {t1->getId(), t2->getId(), t3->getId()};
  auto view = openBsList();
  selectElement(*view, e1);
  const DurationValue before = e1->etc();
  // An ETC that is no duration is said in the dialog, which stays open for
  // the approver; cancelled, nothing is stored.
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerMessage(Ui::ModalResult::Ok);
  // Queued before the action runs, because the action blocks in the dialog's own event loop. The
  // zero timer fires inside that loop, while the form is open and the locals captured by reference
  // still exist.
  whenApprovalShows([&] {
    approvalDialog.ETCEdit->setText("abc");
    approvalDialog.ETCChB->setChecked(true);
    approvalDialog.OKButtonClick();
    // Invalid input leaves the result at None, which keeps the form open, so the script has to
    // cancel it or the action would not return.
    EXPECT_EQ(approvalDialog.modalResult(), Ui::ModalResult::None);
    approvalDialog.setModalResult(Ui::ModalResult::Cancel);
  });
  view->ApproveActionExecute();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "ETC Effort: " + Texts::msg(222));
  // The complaint came through the dialog's prompts, not through the view's own messages.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(e1->etc().getDuration(), before.getDuration()) << "nothing stored";

  whenApprovalShows([&] {
    approvalDialog.ETCEdit->setText("2.5");
    approvalDialog.ETCChB->setChecked(true);
    approvalDialog.OKButtonClick();
  });
  view->ApproveActionExecute();
  // The expected value is parsed with an explicit "d" and the project's units. The default unit
  // passed here is hours, so the "2.5" typed without a unit was taken as days by the dialog.
  const std::optional<DurationValue> days = parseTypedDuration("2.5d", durationUnitsOf(p), duHours);
  ASSERT_TRUE(days);
  EXPECT_EQ(e1->getEstimatedEffort().getDuration(), days->getDuration()) << "the approved ETC is 2.5 days";
  EXPECT_EQ(e1->getEstimatedEffort().unit(), duDays);

  // A requested state becomes the task's and the request ends.
  inBlock([&] {
    e1->setRequestedState(sReview);
    e1->setStateChangePending(true);
  });
  whenApprovalShows([&] {
    approvalDialog.StatusCB->setChecked(true);
    approvalDialog.OKButtonClick();
  });
  view->ApproveActionExecute();
  EXPECT_EQ(t1->getStateDescr(), model->at(sReview));
  EXPECT_FALSE(e1->isApprovalRequested());

  // An attachment moves into the task's documents.
  selectDocument(*view, scan);
  // No script is queued here: an attachment is approved without the dialog. It becomes the second
  // document of t3, at index 1 after log.
  view->ApproveActionExecute();
  EXPECT_EQ(e3->attachedDocumentCount(), 0u);
  ASSERT_EQ(t3->documentCount(), 2u);
  EXPECT_EQ(t3->document(1), scan);
}

TEST_F(ViewSharedActions, AnElementGoneDuringTheDialogChangesNothing) {
  writableTasks = {t1->getId()};
  auto view = openBsList();
  selectElement(*view, e1);
  // Copied now, since e1 is deleted while the dialog is open and must not be touched afterwards.
  const std::uint32_t id = e1->getId();
  whenApprovalShows([&] {
    // The element vanishes between the showing of the dialog and OK. The action has to look it up
    // again before storing, and it ends without a message.
    inBlock([&] { delete e1; });
    approvalDialog.ETCEdit->setText("2.5");
    approvalDialog.ETCChB->setChecked(true);
    approvalDialog.OKButtonClick();
  });
  view->ApproveActionExecute();
  EXPECT_EQ(find<TodoElem>(id), nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(rowOf(*view, id), nullptr);
}

TEST_F(ViewSharedActions, ABookedTimeChangedWhileTheDialogShowedItApprovesNothing) {
  writableTasks = {t1->getId()};
  // Booked before the view opens, so the dialog shows 3 hours while the element holds 5 by the
  // time OK is pressed.
  inBlock([&] { e1->setBookedEffort(DurationValue(GTimeDuration::hours(3), duHours)); });
  auto view = openBsList();
  selectElement(*view, e1);
  const DurationValue estimateBefore = e1->getEstimatedEffort();
  whenApprovalShows([&] {
    // What the server brings at the approval's lock, typed by B meanwhile.
    inBlock([&] { e1->setBookedEffort(DurationValue(GTimeDuration::hours(5), duHours)); });
    // Two values are ticked but only the booked time has changed. The approval is all or nothing,
    // so the untouched ETC must not be stored either.
    approvalDialog.BookedChB->setChecked(true);
    approvalDialog.ETCEdit->setText("2.5");
    approvalDialog.ETCChB->setChecked(true);
    approvalDialog.OKButtonClick();
  });
  view->ApproveActionExecute();
  EXPECT_EQ(e1->bookedEffort().getDuration(), GTimeDuration::hours(5)) << "still waiting";
  EXPECT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration()) << "nothing approved";
  EXPECT_EQ(e1->getEstimatedEffort().getDuration(), estimateBefore.getDuration()) << "nor by halves";
  // Unlike a deleted element, a changed value is reported to the approver.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("changed on the server after the dialog showed it"), std::string::npos) << messages[0];
}

TEST_F(ViewSharedActions, ANotificationLeavesOnlyCancel) {
  writableTasks = {t1->getId()};
  TodoElem* notification = nullptr;
  inBlock([&] {
    notification = new (storage.get()) TodoElem(b, t1, 1, a);
    b->addTodo(notification);
  });
  auto view = openBsList();
  selectElement(*view, notification);
  // Each starts at the opposite of what is expected, so the test fails if the dialog never shows
  // and the script does not run.
  bool okEnabled = true, cancelEnabled = false, boxEnabled = true;
  whenApprovalShows([&] {
    okEnabled = approvalDialog.OKButton->isEnabled() || approvalDialog.AllBtn->isEnabled();
    boxEnabled = approvalDialog.ETCChB->isEnabled();
    cancelEnabled = approvalDialog.CancelButton->isEnabled();
    // Cancel is the only way out of this dialog, and without it the action would not return.
    approvalDialog.setModalResult(Ui::ModalResult::Cancel);
  });
  view->ApproveActionExecute();
  EXPECT_FALSE(okEnabled);
  EXPECT_FALSE(boxEnabled);
  EXPECT_TRUE(cancelEnabled);
}

TEST_F(ViewSharedActions, EditOpensAFileDocumentThroughTheWatcher) {
  TaskDocument* file = nullptr;
  inBlock([&] {
    // Opening a document needs this right, just as enabling Edit does.
    a->setCanViewDocuments(Account::rsYes);
    file = new (storage.get()) TaskDocument(t1, "Sheet", "File", "sheet.ods", 1);
    t1->addDocument(file);
  });
  auto view = openBsList();
  selectDocument(*view, file);
  view->EditactionExecute();
  selectDocument(*view, brief);
  view->EditactionExecute();
  // Each list holds exactly one id: the file document went only to the watcher and brief only to
  // the document window.
  EXPECT_EQ(watchedOpen, ids({file}));
  EXPECT_EQ(windowOpen, ids({brief}));
}

}  // namespace view_shared_actions_tests
