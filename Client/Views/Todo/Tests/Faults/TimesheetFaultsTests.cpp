// Faults mended in the timesheet and approvals code: objects found again
// after every dialog, a day dialog that checks before it stores and stores
// only what was changed, numeric day cells, and a state request settled by
// another approver while the approval dialog was open.
#include <gtest/gtest.h>

#include <cmath>

#include "EffortCorrectionForm.h"
#include "TimesheetFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace timesheet_faults_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Vexil::Containers::PolyVar;

class TimesheetFaults : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    logIn(b->getId());
  }
  std::unique_ptr<T_TimesheetViewForm> openAsking(std::function<bool()> answer) {
    TodoViews::TodoViewServices s = services();
    s.confirm = [answer = std::move(answer)](int, const std::string&) { return answer(); };
    auto view = std::make_unique<T_TimesheetViewForm>(s);
    wire(*view);
    view->firstPaint();
    return view;
  }
  void edit(T_TimesheetViewForm& view, TodoElem* e, int column, const std::string& text) {
    CombiGridItem* row = rowOf(view, e->getId());
    ASSERT_NE(row, nullptr);
    view.commitCellEdit(row, column, text, 0);
  }
  // Shows the day dialog for e1 on Monday; `body` runs while it is shown.
  void showing(std::function<void()> body) {
    timesheetDialog->setElement(e1);
    timesheetDialog->account = b;
    timesheetDialog->fDay = monday;
    timesheetDialog->timesheet = true;
    whenShown(timesheetDialog.get(), std::move(body));
    timesheetDialog->showModal();
  }
  void type(std::uint16_t kind, const char* text) {
    CombiGridItem* r = timesheetDialog->valueRow(kind);
    ASSERT_NE(r, nullptr);
    r->fCells[1].text = text;
  }
  // As the user types into the ETC box.
  void typeEtc(const char* text) {
    timesheetDialog->ETCCtrl->setText(QString::fromUtf8(text));
    emit timesheetDialog->ETCCtrl->textEdited(QString::fromUtf8(text));
  }
  void useMainKind(std::uint16_t code) {
    inBlock([&] { kinds()->setDefault(kinds()->findById(code)); });
  }
};

TEST_F(TimesheetFaults, Item01_AnElementRemovedDuringTheFutureDayQuestionIsNotUsed) {
  const std::uint32_t id = e1->getId();
  bool asked = false;
  auto view = openAsking([&] {
    asked = true;
    // A synchronisation during the question removes the assignment.
    inBlock([&] { delete e1; });
    return true;
  });
  edit(*view, e1, tsFirstDay + 3, "3");
  EXPECT_TRUE(asked);
  EXPECT_EQ(liveElement(storage.get(), id), nullptr);
  EXPECT_TRUE(messages.empty());
  view->RefreshActionExecute();
  EXPECT_EQ(rowOf(*view, id), nullptr);
}

TEST_F(TimesheetFaults, Item02_RefusedOkStoresNothing) {
  // Refused for the ETC, then cancelled: the typed hours are not stored.
  showing([&] {
    type(kStandard, "8");
    typeEtc("abc");
    timesheetDialog->OKButton->click();
    EXPECT_EQ(shown, std::vector<std::string>{Texts::msg(222)});
    EXPECT_EQ(hoursOn(e1, monday), GTimeDuration()) << "stored before the checks";
    timesheetDialog->CancelButton->click();
  });
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration());

  // Refused, corrected, OK: what was typed last is stored, ETC with it.
  shown.clear();
  showing([&] {
    type(kStandard, "8");
    typeEtc("abc");
    timesheetDialog->OKButton->click();
    type(kStandard, "6");
    typeEtc("2");
    timesheetDialog->OKButton->click();
  });
  EXPECT_EQ(shown, std::vector<std::string>{Texts::msg(222)});
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration::hours(6));
  EXPECT_EQ(e1->etc().getDuration(), parseTypedDuration("2", durationUnitsOf(p), duDays)->getDuration());

  // A refused value stores none of the element's values either.
  book(e1, monday, kStandard, PolyVar(GTimeDuration()));
  inBlock([&] { e1->setETC(DurationValue(GTimeDuration::hours(1), duHours)); });
  shown.clear();
  showing([&] {
    type(kStandard, "30");  // more than a day
    typeEtc("2");
    timesheetDialog->OKButton->click();
    timesheetDialog->CancelButton->click();
  });
  EXPECT_EQ(shown, std::vector<std::string>{Texts::msg(222)});
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration());
  EXPECT_EQ(e1->etc().getDuration(), GTimeDuration::hours(1));

  // A refused status change (closing with work outstanding) stores nothing.
  shown.clear();
  showing([&] {
    type(kStandard, "4");
    timesheetDialog->StatusCB->setCurrentIndex(sDone);
    timesheetDialog->OKButton->click();
    timesheetDialog->CancelButton->click();
  });
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration());
  EXPECT_EQ(t1->getStateDescr(), model->at(sDoing));
}

TEST_F(TimesheetFaults, Item03_UnchangedValuesKeepTheirExactValue) {
  const std::uint16_t travel = addKind("Travel", TimesheetValueDescr::vtNumeric);
  const std::uint16_t cost = addKind("Cost", TimesheetValueDescr::vtCurrency);
  const std::uint16_t extra = addKind("Extra", TimesheetValueDescr::vtTime);
  const GTimeDuration twentyMinutes = GTimeDuration::fromParts(0, 20 * 60 * 1000);
  book(e1, monday, kStandard, PolyVar(twentyMinutes));
  book(e1, monday, travel, PolyVar(1.23456f));
  book(e1, monday, cost, PolyVar(9.87654f));
  std::string shownTime, shownTravel;
  showing([&] {
    shownTime = timesheetDialog->valueRow(kStandard)->fCells[1].text;
    shownTravel = timesheetDialog->valueRow(travel)->fCells[1].text;
    type(extra, "1");
    timesheetDialog->OKButton->click();
  });
  // The shown texts are rounded; the stored values are not.
  EXPECT_EQ(shownTime, "0.33h");
  EXPECT_NE(shownTravel, "1.23456");
  EXPECT_EQ(hoursOn(e1, monday), twentyMinutes);
  EXPECT_EQ(valueOf(e1, monday, travel).toDouble(), double(1.23456f));
  EXPECT_EQ(valueOf(e1, monday, cost).toDouble(), double(9.87654f));
  EXPECT_EQ(valueOf(e1, monday, extra).toGTimeDuration(), GTimeDuration::hours(1));

  // A changed text is stored, even when it reads as the old one rounded.
  showing([&] {
    type(kStandard, "0.5");
    type(travel, "1.25");
    timesheetDialog->OKButton->click();
  });
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration::fromParts(0, 30 * 60 * 1000));
  EXPECT_EQ(valueOf(e1, monday, travel).toDouble(), 1.25);
  EXPECT_EQ(valueOf(e1, monday, cost).toDouble(), double(9.87654f));
}

TEST_F(TimesheetFaults, Item04_NumericDayCellsRefuseNonFiniteValuesAndReadTheLocaleSeparator) {
  const std::uint16_t travel = addKind("Travel", TimesheetValueDescr::vtNumeric);
  useMainKind(travel);
  struct Case {
    char separator;
    const char* text;
    std::optional<double> stored;  // none: refused
  } cases[] = {
      {'.', "nan", std::nullopt}, {'.', "inf", std::nullopt},  {'.', "-INF", std::nullopt},
      {'.', "1e39", std::nullopt}, {'.', "2.5", 2.5},          {'.', "2,5", std::nullopt},
      {',', "2,5", 2.5},           {',', " 3,25 ", 3.25},      {',', "1.5", 1.5},
      {',', "nan", std::nullopt},
  };
  int day = 0;
  for (const Case& c : cases) {
    Ui::LocaleFacts f = facts;
    f.decimalSeparator = c.separator;
    Ui::ScopedLocaleFacts pinned(f);
    errors.clear();
    auto view = openTimesheet();
    // Monday and Tuesday lie before the fixed clock's Wednesday: no question.
    const GDateTime date = monday + GTimeDuration::days(day % 2);
    book(e1, date, travel, PolyVar(7.0f));
    edit(*view, e1, tsFirstDay + day % 2, c.text);
    const double now = valueOf(e1, date, travel).toDouble();
    if (c.stored) {
      EXPECT_TRUE(errors.empty()) << c.separator << ' ' << c.text;
      EXPECT_EQ(now, *c.stored) << c.separator << ' ' << c.text;
    } else {
      EXPECT_EQ(errors.size(), 1u) << c.separator << ' ' << c.text;
      EXPECT_EQ(now, 7.0) << c.separator << ' ' << c.text;
    }
    ++day;
  }

  // The day dialog refuses them too.
  shown.clear();
  showing([&] {
    type(travel, "inf");
    timesheetDialog->OKButton->click();
    timesheetDialog->CancelButton->click();
  });
  EXPECT_EQ(shown, std::vector<std::string>{"'inf' is not a valid floating point value"});
  EXPECT_TRUE(std::isfinite(valueOf(e1, monday, travel).toDouble()));
}

// A's to-do view of B's list, with the approval dialog answered by the test.
class ApprovalFaults : public TodoListTest::TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
  }
  std::unique_ptr<T_TodoViewForm> openBsList() {
    logIn(a->getId());
    TodoViews::TodoViewServices s = services();
    s.approveEffort = [this](TodoElem* element, bool editable) {
      return askEffortApproval(approvalDialog, element, editable);
    };
    auto view = std::make_unique<T_TodoViewForm>(static_cast<TodoCustomView*>(nullptr), s);
    view->elementDialog = elementDialog.get();
    view->documentDialog = documentDialog.get();
    view->firstPaint();
    view->UserCb->setCurrentIndex(userBoxIndexOf(*view, b));
    view->UserCbChange();
    return view;
  }
  TEffortCorrectionForm approvalDialog;
};

TEST_F(ApprovalFaults, Item06_AStateRequestSettledMeanwhileIsNotAppliedAgain) {
  writableTasks = {t1->getId()};
  inBlock([&] {
    e1->setRequestedState(sReview);
    e1->setStateChangePending(true);
  });
  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // another approver, during the dialog
    State after;
  } cases[] = {
      {"approved and moved on",
       [&] {
         e1->setStateChangePending(false);
         t1->setProgressState(sDone, false);
       },
       sDone},
      {"withdrawn", [&] { e1->setStateChangePending(false); }, sDoing},
      {"asked for another state", [&] { e1->setRequestedState(sDone); }, sDoing},
  };
  for (const Case& c : cases) {
    setState(t1, sDoing);
    inBlock([&] {
      e1->setRequestedState(sReview);
      e1->setStateChangePending(true);
      e1->setBookedEffort(DurationValue(GTimeDuration::hours(3), duHours));
    });
    messages.clear();
    auto view = openBsList();
    view->grid()->focusCell(0, view->grid()->getItemRow(rowOf(*view, e1->getId())));
    QTimer::singleShot(0, &approvalDialog, [&] {
      inBlock(c.meanwhile);
      approvalDialog.StatusCB->setChecked(true);
      approvalDialog.BookedChB->setChecked(true);
      approvalDialog.OKButtonClick();
    });
    view->ApproveActionExecute();
    EXPECT_EQ(t1->getStateDescr(), model->at(std::uint32_t(c.after))) << c.name;
    EXPECT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(e1->bookedEffort().getDuration(), GTimeDuration::hours(3)) << c.name << ": nothing approved";
  }

  // A request that still stands is applied.
  setState(t1, sDoing);
  inBlock([&] {
    e1->setRequestedState(sReview);
    e1->setStateChangePending(true);
  });
  messages.clear();
  auto view = openBsList();
  view->grid()->focusCell(0, view->grid()->getItemRow(rowOf(*view, e1->getId())));
  QTimer::singleShot(0, &approvalDialog, [&] {
    approvalDialog.StatusCB->setChecked(true);
    approvalDialog.OKButtonClick();
  });
  view->ApproveActionExecute();
  EXPECT_EQ(t1->getStateDescr(), model->at(sReview));
  EXPECT_FALSE(e1->isApprovalRequested());
  EXPECT_TRUE(messages.empty());
}

// "Approve All" with the ETC as shown approves the exact proposed value: the
// text is rounded (38.5 h shows as 4.81 days), the value is not. A text the
// approver typed is read as typed.
TEST_F(ApprovalFaults, Item05_ApproveAllKeepsTheExactProposedEtc) {
  writableTasks = {t1->getId()};
  const GTimeDuration proposed = GTimeDuration::minutes(38 * 60 + 30);
  struct Case {
    const char* typed;  // null: left as shown
    GTimeDuration stored;
  } cases[] = {{nullptr, proposed}, {"2", GTimeDuration::hours(16)}};
  for (const Case& c : cases) {
    inBlock([&] { e1->setETC(DurationValue(proposed, duDays)); });
    auto view = openBsList();
    view->grid()->focusCell(0, view->grid()->getItemRow(rowOf(*view, e1->getId())));
    std::string shown;
    QTimer::singleShot(0, &approvalDialog, [&] {
      shown = approvalDialog.ETCEdit->text().toStdString();
      if (c.typed) approvalDialog.ETCEdit->setText(c.typed);
      approvalDialog.AllBtnClick();
    });
    view->ApproveActionExecute();
    EXPECT_NE(shown.find('.'), std::string::npos) << "the shown text is rounded: " << shown;
    EXPECT_EQ(e1->etc().getDuration(), c.stored) << (c.typed ? c.typed : "as shown");
  }
}

// The approvals view of A, who approves B's booked Monday on e1.
class ApprovalsViewFaults : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    inBlock([&] { a->setCanManageProjects(Account::rsYes); });
    book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(6)));
    logIn(a->getId());
  }
  std::unique_ptr<TApprovalsForm> openExpandedApprovals() {
    auto view = openApprovals();
    view->grid()->expandAll();
    return view;
  }
  static void focusDocument(TApprovalsForm& view, TaskDocument* document) {
    for (int r = 1; r < view.grid()->rowCount(); ++r)
      if (CombiGridItem* item = view.grid()->getRowItem(r);
          item && item->fTag != rkElement && item->fData2 == document->getId())
        return view.grid()->focusCell(0, r);
    FAIL() << "no row for the document";
  }
};

TEST_F(ApprovalsViewFaults, Item07_TheDocumentDialogWritesNothingToADocumentGoneMeanwhile) {
  auto view = openExpandedApprovals();
  TDocPropertiesForm& d = *documentDialog;
  const std::uint32_t id = brief->getId();
  focusDocument(*view, brief);
  Ui::ModalResult result = Ui::ModalResult::None;
  whenShown(&d, [&] {
    d.NameEdit->setText(QStringLiteral("Renamed"));
    // Another user removes the document while the dialog is open.
    inBlock([&] {
      for (std::uint32_t i = 0; i < t1->documentCount(); ++i)
        if (t1->document(i) == brief) t1->removeDocument(i);
    });
    d.BitBtn1Click();
    result = d.modalResult();
  });
  view->DocPropertiesActionExecute();
  EXPECT_EQ(result, Ui::ModalResult::Cancel);
  EXPECT_EQ(liveDocument(storage.get(), id), nullptr);

  // One that stays takes the edit.
  focusDocument(*view, plan);
  whenShown(&d, [&] {
    d.NameEdit->setText(QStringLiteral("Renamed"));
    d.BitBtn1Click();
    result = d.modalResult();
  });
  view->DocPropertiesActionExecute();
  EXPECT_EQ(result, Ui::ModalResult::Ok);
  EXPECT_EQ(std::string(plan->name().c_str()), "Renamed");
}

}  // namespace timesheet_faults_tests
