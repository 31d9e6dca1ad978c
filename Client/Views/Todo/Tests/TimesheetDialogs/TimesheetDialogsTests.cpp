// The timesheet's dialogs: one day's values of an element, the export
// dialog (and the server's state it writes), the week picker, and the value
// kinds with their editor.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "CombiGrid.h"
#include "TimesheetFixture.h"
#include "TimesheetValueDeskrForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/Timer.h"

namespace timesheet_dialogs_tests {

using namespace TimesheetTest;
using Vexil::Containers::PolyVar;

// Opens the real dialogs modally and lets queued bodies fill in cells, press buttons and note what
// is visible. Results are checked after the modal call returns, against the store through b's
// manager or against the texts collected in shown. A body has to end its dialog itself, also after
// a refused OK, which leaves the dialog open. The value kind tests further down use a fixture of
// their own, with the administrator logged in and a list that opens an editor.
class TimesheetDialogs : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    logIn(b->getId());
  }
  // Shows the day dialog for e1 on Monday; `body` runs while it is shown.
  void showing(bool editable, std::function<void()> body) {
    // The element, account, day and mode are set before the dialog is shown, and the body is
    // queued before showModal blocks.
    timesheetDialog->setElement(e1);
    timesheetDialog->account = b;
    timesheetDialog->fDay = monday;
    // False gives the read-only showing, in which the approved label is visible and OK stores
    // nothing.
    timesheetDialog->timesheet = editable;
    whenShown(timesheetDialog.get(), std::move(body));
    timesheetDialog->showModal();
  }
  CombiGridItem* row(std::uint16_t kind) { return timesheetDialog->valueRow(kind); }
  // Writes into the value column without an editor. For a list kind the value is the index of the
  // choice, for a check box 1 means checked.
  void type(std::uint16_t kind, const char* text, float value = 0) {
    CombiGridItem* r = row(kind);
    // A failed assertion leaves this helper and not the test, so the body still goes on to close
    // the dialog.
    ASSERT_NE(r, nullptr);
    r->fCells[1].text = text;
    r->fCells[1].value = value;
  }
  bool stored(std::uint16_t kind) {
    Manager* m = Manager::get(b);
    bool found = false;
    // Walks the day's values instead of asking for one, because a missing time reads as zero hours
    // and could not be told from a stored zero. The iterator ends with the loop, before the
    // manager is released.
    for (Manager::MultiValueIter it(m, e1, monday); it.isValid(); it.next()) found = found || it.valueId() == kind;
    Manager::release(m);
    return found;
  }
};

TEST_F(TimesheetDialogs, DayValuesShowAndStoreByKind) {
  const std::uint16_t place = addKind("Place", TimesheetValueDescr::vtPopupList, "Office,Home");
  const std::uint16_t night = addKind("Night", TimesheetValueDescr::vtCheckBox);
  book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(8)));
  std::string shownHours;
  std::vector<std::string> choices;
  showing(true, [&] {
    shownHours = row(kStandard)->fCells[1].text;
    timesheetDialog->valueGrid()->focusCell(1, 2);
    // Called directly, so the choices can be read without opening the drop-down list.
    timesheetDialog->valueGrid()->onFillList(row(place), choices);
    type(place, "Home", 2);
    type(night, "", 1);
    QImage picture = timesheetDialog->grab().toImage();
    // The picture is for looking at; no check depends on it.
    picture.save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/timesheet_element_dialog.png");
    timesheetDialog->OKButton->click();
  });
  EXPECT_EQ(shownHours, "8h");
  EXPECT_EQ(choices, (std::vector<std::string>{"", "Office", "Home"}));
  // A list value is stored as its index: the empty choice is 0, Office 1 and Home 2.
  EXPECT_EQ(valueOf(e1, monday, place).toInt32(), 2);
  EXPECT_EQ(valueOf(e1, monday, night).toInt32(), 1);

  // Emptied text and the empty choice remove the values.
  showing(true, [&] {
    // Blanks alone count as emptied text.
    type(kStandard, "  ");
    type(place, "", 0);
    timesheetDialog->OKButton->click();
  });
  EXPECT_FALSE(stored(kStandard));
  EXPECT_FALSE(stored(place));
  // The check box was not touched in the second showing, so the value loaded from the store goes
  // back unchanged.
  EXPECT_TRUE(stored(night));
}

TEST_F(TimesheetDialogs, AnInvalidTimeStoresNothingOfTheDay) {
  const std::uint16_t overtime = addKind("Overtime", TimesheetValueDescr::vtTime);
  bool stillOpen = false;
  showing(true, [&] {
    // The valid 6 stands next to the bad 25, so a dialog that stored row by row would leave the 6
    // behind.
    type(kStandard, "6");
    type(overtime, "25");
    timesheetDialog->OKButton->click();
    // Read between the refused OK and Cancel; without the Cancel the modal loop would not end.
    stillOpen = timesheetDialog->isVisible();
    timesheetDialog->CancelButton->click();
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(shown, (std::vector<std::string>{Texts::msg(222)}));
  EXPECT_FALSE(stored(kStandard));
  EXPECT_FALSE(stored(overtime));
}

TEST_F(TimesheetDialogs, AReadOnlyShowingSaysApprovedAndStoresNothing) {
  book(e1, monday, kStandard, PolyVar(GTimeDuration::hours(8)));
  // Starts as true, so the check fails if the body never runs.
  bool approvedShown = false, editorOpened = true;
  showing(false, [&] {
    approvedShown = timesheetDialog->AppLabel->isVisible();
    // Fired by hand, so the test does not wait for the timer.
    timesheetDialog->Timer1->fire();
    editorOpened = timesheetDialog->valueGrid()->editorVisible();
    // The text is forced into the cell, which shows that OK ignores it in this mode and not merely
    // that typing is barred.
    type(kStandard, "3");
    timesheetDialog->OKButton->click();
  });
  EXPECT_TRUE(approvedShown);
  EXPECT_FALSE(editorOpened);
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration::hours(8));
}

TEST_F(TimesheetDialogs, TheFirstRowsEditorOpensOnTheTimerAndShowingsKeepTheReferences) {
  // The test's own reference keeps the manager and its count readable through all showings.
  Manager* m = Manager::get(b);
  const int before = m->refCount();
  bool editorOpened = false, approvedShown = true;
  showing(true, [&] {
    approvedShown = timesheetDialog->AppLabel->isVisible();
    timesheetDialog->Timer1->fire();
    editorOpened = timesheetDialog->valueGrid()->editorVisible();
    timesheetDialog->CancelButton->click();
  });
  EXPECT_TRUE(editorOpened);
  EXPECT_FALSE(approvedShown);
  for (int i = 0; i < 10; ++i) showing(true, [&] { timesheetDialog->CancelButton->click(); });
  // Eleven showings have ended by now, the first included; one reference kept by any of them would
  // raise the count.
  EXPECT_EQ(m->refCount(), before);
  Manager::release(m);
}

// ---- the export dialog and the week picker ----

TEST_F(TimesheetDialogs, ExportRefusesAnEmptyNameAndABackwardPeriodAndKeepsItsChoices) {
  exportDialog->fAccount = b;
  exportDialog->setWeeks(monday, monday + GTimeDuration::days(6));
  std::string users;
  bool openAfterEmpty = false, openAfterBackward = false;
  // All three OK attempts happen in one showing, as the two refused ones leave the dialog open.
  whenShown(exportDialog.get(), [&] {
    users = exportDialog->UserPanel->caption().toStdString();
    exportDialog->FileNameCtrl->setText(" ");
    exportDialog->Button2->click();
    openAfterEmpty = exportDialog->isVisible();
    exportDialog->FileNameCtrl->setText("out.csv");
    // The start is a week after the end, which is the refused order.
    exportDialog->setWeeks(monday + GTimeDuration::days(7), monday);
    exportDialog->Button2->click();
    openAfterBackward = exportDialog->isVisible();
    // The same day as start and end is accepted.
    exportDialog->setWeeks(monday, monday);
    exportDialog->OverwriteBtn->setChecked(true);
    exportDialog->Button2->click();
  });
  EXPECT_EQ(exportDialog->showModal(), Ui::ModalResult::Ok);
  // The leading blank is part of the caption, as exportUsersText puts one before each name.
  EXPECT_EQ(users, " buser");
  EXPECT_TRUE(openAfterEmpty);
  EXPECT_TRUE(openAfterBackward);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], Texts::msg(101));
  // The file name and Overwrite stay for the next export.
  whenShown(exportDialog.get(), [&] { exportDialog->Button3->click(); });
  // A new showing ended by Button3, which cancels; the choices of the confirmed one must still be
  // there.
  exportDialog->showModal();
  EXPECT_EQ(exportDialog->FileNameCtrl->text().toStdString(), "out.csv");
  EXPECT_TRUE(exportDialog->OverwriteBtn->isChecked());
}

TEST_F(TimesheetDialogs, SelectOffersOnlyTheAllowedAccountsAndAPlainUserSeesNoSelect) {
  // A plain user's timesheet view has no "Select...".
  auto view = openTimesheet();
  std::vector<TimesheetExportRequest> written;
  view->exportWriter = [&](const TimesheetExportRequest& r) { written.push_back(r); };
  bool selectShown = true;
  whenShown(exportDialog.get(), [&] {
    selectShown = exportDialog->UsersBtn->isVisible();
    exportDialog->Button3->click();
  });
  view->ExportToCSVActionExecute();
  EXPECT_FALSE(selectShown);

  // Without a picker "Select..." answers as cancelled.
  exportDialog->fAccount = b;
  exportDialog->offeredUsers = {b};
  // The picker is static and shared by all export dialogs, so it is set explicitly here and
  // cleared at the end.
  TTimesheetExportForm::usersPicker = nullptr;
  whenShown(exportDialog.get(), [&] {
    exportDialog->UsersBtnClick();
    exportDialog->Button3->click();
  });
  exportDialog->showModal();
  EXPECT_EQ(exportDialog->fUsers, (std::vector<Account*>{b}));
  // A picker's choice outside the offered accounts is dropped.
  TTimesheetExportForm::usersPicker = [&](const std::vector<Account*>&, const std::vector<Account*>&,
                                          std::vector<Account*>& picked) {
    // The administrator is not among the offered users, so b alone remains in the caption.
    picked = {admin, b};
    return 1;
  };
  std::string users;
  whenShown(exportDialog.get(), [&] {
    exportDialog->UsersBtnClick();
    users = exportDialog->UserPanel->caption().toStdString();
    exportDialog->Button3->click();
  });
  exportDialog->showModal();
  // The picker captures local variables by reference and must not outlast this test.
  TTimesheetExportForm::usersPicker = nullptr;
  EXPECT_EQ(users, " buser");
}

// The export writes what the server holds: it fetches first, and a fetch
// that fails writes nothing.
TEST_F(TimesheetDialogs, TheExportFetchesFromTheServerBeforeItWrites) {
  std::vector<std::string> steps;
  bool fetchFails = false;
  TodoViews::TodoViewServices withServer = services();
  withServer.refreshFromServer = [&] {
    // Noted before the throw, so a failed fetch still leaves its step in the list.
    steps.push_back("fetch");
    if (fetchFails) throw std::runtime_error("the server is gone");
  };
  T_TimesheetViewForm view(withServer);
  wire(view);
  view.firstPaint();
  view.exportWriter = [&](const TimesheetExportRequest&) { steps.push_back("write"); };
  // Queues the confirmation for one showing, so it is called again before each export.
  const auto confirmed = [&] {
    whenShown(exportDialog.get(), [&] {
      exportDialog->FileNameCtrl->setText("out.csv");
      exportDialog->Button2->click();
    });
  };
  confirmed();
  view.ExportToCSVActionExecute();
  EXPECT_EQ(steps, (std::vector<std::string>{"fetch", "write"}));

  steps.clear();
  fetchFails = true;
  confirmed();
  // The failure passes through to the caller, and the steps show that the writer was not reached.
  EXPECT_THROW(view.ExportToCSVActionExecute(), std::runtime_error);
  EXPECT_EQ(steps, std::vector<std::string>{"fetch"});
}

TEST_F(TimesheetDialogs, ThisWeekPicksToday) {
  // A date far from the fixed clock, so that a picker which merely kept its date would fail.
  picker->setDate(GDateTime(2024, 1, 3));
  whenShown(picker.get(), [&] { picker->Button1->click(); });
  EXPECT_EQ(picker->showModal(), Ui::ModalResult::Ok);
  // The result is the plain day; the clock's 10:00 is not part of it.
  EXPECT_EQ(picker->date(), GDateTime(2025, 3, 12));
}

// ---- value kinds ----

class ValueKindsDialog : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    logIn(admin->getId());
    editor = std::make_unique<TValueDeskrEditForm>();
    editor->showMessage = [this](const std::string& text) { shown.push_back(text); };
    list = std::make_unique<TTimesheetValueDeskrForm>();
    // A plain pointer to the fixture's editor, which is why TearDown resets the list first.
    list->editor = editor.get();
    // Asked for through a function, so a test can put another list of kinds in its place.
    list->valueKinds = [this] { return kinds(); };
    list->showMessage = [this](const std::string& text) { shown.push_back(text); };
    // Answers yes and notes the question in shown, next to the ordinary messages.
    list->confirm = [this](const std::string& text) {
      shown.push_back(text);
      return true;
    };
  }
  void TearDown() override {
    list.reset();
    editor.reset();
    TimesheetFixture::TearDown();
  }
  // Five texts: the caption, then four sub-items. The one at index 3 marks the main kind.
  std::vector<std::string> rowTexts(int row) {
    std::vector<std::string> out{list->DeskrLV->itemCaption(row).toStdString()};
    for (int c = 1; c < 5; ++c) out.push_back(list->DeskrLV->subItem(row, c).toStdString());
    return out;
  }
  void showingList(std::function<void()> body) {
    // Closes the list after the body, so a body passed in here must not close it. The body is
    // captured by value and stays valid until the timer fires.
    whenShown(list.get(), [this, body] {
      body();
      list->Button1->click();
    });
    list->showModal();
  }
  std::unique_ptr<TValueDeskrEditForm> editor;
  std::unique_ptr<TTimesheetValueDeskrForm> list;
};

TEST_F(ValueKindsDialog, ANewDatabaseListsStandardHours) {
  showingList([&] {
    // A failed assertion leaves the inner body alone; the list is still closed afterwards.
    ASSERT_EQ(list->DeskrLV->itemCount(), 1);
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"Standard Hours", "Time", " In Use.", "Yes", "Yes"}));
    list->DeskrLV->setSelectedIndex(0);
    EXPECT_TRUE(list->EditBtn->isEnabled());
    EXPECT_FALSE(list->RemoveBtn->isEnabled());
  });
}

TEST_F(ValueKindsDialog, TheEditorsRefusalsComeInOrder) {
  addKind("Travel", TimesheetValueDescr::vtNumeric);
  // The editor is used without being shown, so what it checks against is set by hand. The null
  // editedKind stands for a new kind.
  editor->kinds = kinds();
  editor->editedKind = nullptr;
  // Each case clears the hurdle of the one before: a taken name, an empty name, a text that is no
  // number, then values on either side of the range. " Travel " shows that names are trimmed
  // before they are compared.
  struct Case {
    const char* name;
    const char* decimals;
    std::string message;
  } cases[] = {{" Travel ", "x", Texts::msg(236)},
               {"  ", "x", Texts::msg(237)},
               {"Km", "x", "'x' is not a valid integer value"},
               {"Km", "256", Texts::msg(238)},
               {"Km", "-1", Texts::msg(238)}};
  for (const Case& c : cases) {
    shown.clear();
    editor->DescriptionEdit->setText(c.name);
    editor->DecimalsEdit->setText(c.decimals);
    editor->Button1Click();
    EXPECT_EQ(shown, (std::vector<std::string>{c.message})) << c.name << c.decimals;
    // A refusal must not set a result, as that would end a modal showing.
    EXPECT_EQ(editor->modalResult(), Ui::ModalResult::None);
  }
  shown.clear();
  // The name is still "Km" from the last case, so the decimals alone decide, and the field is
  // rewritten without its blanks.
  editor->DecimalsEdit->setText(" 7 ");
  editor->Button1Click();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(editor->DecimalsEdit->text().toStdString(), "7");
}

TEST_F(ValueKindsDialog, AnInUseListKindKeepsItsNumberOfItems) {
  // Each line of the memo is one item. The disabled type box puts the editor in the state of a
  // kind in use.
  editor->TypeCB->setCurrentIndex(TodoViews::vtPopupList);
  editor->Memo->setPlainText("Office\nHome");
  editor->TypeCB->setEnabled(false);
  whenShown(editor.get(), [&] {
    // The property is true just around this change, unlike the text set before the showing. The
    // third line is refused and the two old ones return; stored values are indexes into these
    // items.
    editor->Memo->setProperty("typing", true);
    editor->Memo->setPlainText("Office\nHome\nCar");
    editor->Memo->setProperty("typing", false);
    editor->Button2->click();
  });
  editor->showModal();
  EXPECT_EQ(shown, (std::vector<std::string>{Texts::msg(239)}));
  EXPECT_EQ(editor->Memo->toPlainText().toStdString(), "Office\nHome");
}

TEST_F(ValueKindsDialog, RemovingTheMainKindHandsMainToTheFirstOtherKind) {
  const std::uint16_t travel = addKind("Travel", TimesheetValueDescr::vtNumeric);
  const std::uint16_t place = addKind("Place", TimesheetValueDescr::vtPopupList, "Office,Home");
  inBlock([&] { kinds()->setDefault(kinds()->findById(place)); });
  showingList([&] {
    // Rows follow the order of creation: Standard Hours 0, Travel 1, Place 2.
    list->DeskrLV->setSelectedIndex(2);
    list->RemoveBtnClick();
    EXPECT_EQ(list->DeskrLV->itemCount(), 2);
  });
  EXPECT_EQ(shown.back(), "Are you sure you want to delete Place .");
  // With the main kind gone, the first entry takes over, although Travel is left as well.
  EXPECT_EQ(kinds()->defaultDescr(), kinds()->getAt(0));
  EXPECT_NE(kinds()->findById(travel), nullptr);
  EXPECT_EQ(kinds()->findById(place), nullptr);
}

TEST_F(ValueKindsDialog, AddWithoutAFreeIdSaysSo) {
  // A list with one id, taken by Standard Hours.
  inBlock([&] {
    // Allocated in storage and not deleted by the test. The single createDescr below uses up its
    // only id.
    auto* full = new (storage.get()) TimesheetValueDescrList(kinds()->groupId(), 1, 1);
    full->createDescr()->setName("Only");
    list->valueKinds = [full] { return full; };
  });
  showingList([&] {
    // Queued inside the list's body, before AddBtnClick opens the editor as a second modal dialog
    // on top.
    whenShown(editor.get(), [&] {
      editor->DescriptionEdit->setText("More");
      editor->Button1->click();
    });
    list->AddBtnClick();
  });
  EXPECT_EQ(shown.back(), "No free timesheet value kind left");
}

TEST_F(ValueKindsDialog, AddMakesANewMainKind) {
  showingList([&] {
    whenShown(editor.get(), [&] {
      editor->DescriptionEdit->setText("Travel");
      // The index in the type box equals the numeric value of the kind's type.
      editor->TypeCB->setCurrentIndex(TodoViews::vtNumeric);
      editor->DecimalsEdit->setText("2");
      editor->DefaultChB->setChecked(true);
      editor->Button1->click();
    });
    list->AddBtnClick();
    // There is one main kind at a time, so Standard Hours loses its mark when Travel is added as
    // the main one.
    EXPECT_EQ(rowTexts(0)[3], "");
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"Travel", "Numeric", " Not Used.", "Yes", ""}));
    EXPECT_FALSE(list->EditBtn->isEnabled());
  });
  // Read from the kinds themselves, so both the new main kind and its decimals have reached the
  // store.
  EXPECT_EQ(kinds()->defaultDescr()->decimals(), 2);
}

}  // namespace timesheet_dialogs_tests
