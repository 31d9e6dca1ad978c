// The element properties and document properties dialogs offscreen: what
// is writable for whom, OK with only the notes, a refused status that
// keeps the dialog open with nothing stored, the document dialog's
// unchanged OK, read-only showing and one-block write, and their pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "FormUtils.h"
#include "TodoListFixture.h"
#include "Tests/Support/ForcedRetry.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace TodoListTest {
namespace {

class ElementDialog : public TodoListFixture {
protected:
  void SetUp() override {
    TodoListFixture::SetUp();
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, sDoing);
  }
  TTodoElemPropForm& show(TodoElem* element, Account* account) {
    TTodoElemPropForm& d = *elementDialog;
    d.setElement(element);
    d.account = account;
    d.FormShowFill();
    return d;
  }
  static bool allLocked(const TTodoElemPropForm& d) {
    return d.BookedEffortCtrl->isReadOnly() && d.ETCCtrl->isReadOnly() && !d.EDCPicker->isEnabled() &&
           !d.StatusCB->isEnabled();
  }
};

TEST_F(ElementDialog, WhoMayChangeWhat) {
  logIn(b->getId());
  TTodoElemPropForm& d = show(e1, b);
  // The owner books, proposes the ETC and sets the EDC and status.
  EXPECT_FALSE(d.BookedEffortCtrl->isReadOnly());
  EXPECT_FALSE(d.ETCCtrl->isReadOnly());
  EXPECT_TRUE(d.EDCPicker->isEnabled());
  EXPECT_TRUE(d.StatusCB->isEnabled());
  EXPECT_TRUE(d.PlannedEffortCtrl->isReadOnly());
  ASSERT_EQ(d.StatusCB->count(), 6);
  EXPECT_EQ(d.StatusCB->currentText().toStdString(), "Doing");
  EXPECT_EQ(d.AssignTypeCtrl->text().toStdString(), "Put in Todo now (assign task to)");
  EXPECT_EQ(d.AssignedByCtrl->text().toStdString(), "amgr");
  EXPECT_EQ(d.ProjectCtrl->text().toStdString(), "Payroll");

  // A manager with write access on someone else's element: no booking.
  logIn(a->getId());
  writeAccess = true;
  show(e1, b);
  EXPECT_TRUE(d.BookedEffortCtrl->isReadOnly());
  EXPECT_FALSE(d.ETCCtrl->isReadOnly());
  // Archived: everything locked, also for the owner.
  logIn(b->getId());
  inBlock([&] { e2->setClosed(true); });
  EXPECT_TRUE(allLocked(show(e2, b)));
  // A notification element: locked for its owner too.
  TodoElem* note = nullptr;
  inBlock([&] {
    note = new (storage.get()) TodoElem(b, t3, 1, a);
    b->addTodo(note);
  });
  EXPECT_TRUE(allLocked(show(note, b)));
  EXPECT_EQ(d.AssignTypeCtrl->text().toStdString(), "Notify / put in Todo when completed");
}

TEST_F(ElementDialog, OkWithOnlyTheNotesStoresThemAndClearsUnread) {
  inBlock([&] { e1->setChanged(); });
  logIn(b->getId());
  TTodoElemPropForm& d = show(e1, b);
  const DurationValue etcBefore = e1->etc();
  d.NotesCtrl->setPlainText(QStringLiteral("new notes"));
  EXPECT_TRUE(d.notesChanged);
  EXPECT_FALSE(d.etcChanged || d.bookedChanged || d.edcChanged || d.statusChanged);
  d.OKButtonClick();
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(std::string(e1->notes().c_str()), "new notes");
  EXPECT_FALSE(e1->isChanged());
  EXPECT_EQ(e1->etc(), etcBefore);
}

TEST_F(ElementDialog, RefusedStatusKeepsTheDialogOpenAndStoresNothing) {
  logIn(b->getId());
  TTodoElemPropForm& d = show(e1, b);
  d.setModalResult(Ui::ModalResult::None);
  d.NotesCtrl->setPlainText(QStringLiteral("kept out"));
  d.StatusCB->setCurrentIndex(sWaiting);  // back: refused for the owner
  EXPECT_TRUE(d.statusChanged);
  d.OKButtonClick();
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::None);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), Texts::formatMessage(171, {"Waiting"}));
  EXPECT_EQ(d.StatusCB->currentIndex(), int(sDoing));
  EXPECT_EQ(std::string(e1->notes().c_str()), "first notes");
  // The owner closes with his own ETC typed as 0, although the task's list
  // may still hold ETC.
  d.StatusCB->setCurrentIndex(sDone);
  d.ETCCtrl->setText(QStringLiteral("0"));
  d.OKButtonClick();
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(t1->progressState(), sDone);
}

TEST_F(ElementDialog, ManagerClosingIsRefusedWhileTheTaskHasEtc) {
  inBlock([&] { e1->setEstimatedEffort(DurationValue(Vexil::DateTime::GTimeDuration::hours(8), duDays)); });
  logIn(a->getId());
  writeAccess = true;
  inBlock([&] { a->setCanManageProjects(Account::rsYes); });
  TTodoElemPropForm& d = show(e1, b);
  EXPECT_EQ(d.statusRole(t1), TodoViews::srManager);
  d.approverMode = true;
  EXPECT_EQ(d.statusRole(t1), TodoViews::srManager);
  d.approverMode = false;
  ASSERT_NE(t1->todoList()->etcEffort().getDuration().toMilliseconds(), 0);
  EXPECT_FALSE(d.applyStatusChange(false, e1, sDone, "Done"));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), Texts::msg(199));
  EXPECT_EQ(t1->progressState(), sDoing);
}

class ElementDialog_built_ahead_faults : public ElementDialog {
protected:
  void type(Ui::TEdit* edit, const char* text) {
    edit->setText(QString::fromUtf8(text));
    emit edit->textEdited(edit->text());
  }
};

// OK's block may run again after a refresh: the element is found again on
// every run, and one removed meanwhile changes nothing.
TEST_F(ElementDialog_built_ahead_faults, OkFindsTheElementAgainOnEveryRunOfItsBlock) {
  logIn(b->getId());
  TTodoElemPropForm& d = show(e1, b);
  d.NotesCtrl->setPlainText(QStringLiteral("after the retry"));
  {
    SyncTest::ForcedRetry retry;
    d.OKButtonClick();
    EXPECT_EQ(retry.retries(), 1);
  }
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(std::string(e1->notes().c_str()), "after the retry");

  // Another user's change, fetched before the second run, removed it.
  show(e2, b);
  d.setModalResult(Ui::ModalResult::None);
  d.NotesCtrl->setPlainText(QStringLiteral("never stored"));
  const std::uint32_t gone = e2->getId();
  // (Removed as its creator, who holds it.)
  SyncTest::ForcedRetry retry([&] {
    logIn(a->getId());
    inBlock([&] {
      b->todoList()->remove(e2);
      delete e2;
    });
    e2 = nullptr;
    logIn(b->getId());
  });
  d.OKButtonClick();
  EXPECT_EQ(retry.retries(), 1);
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Cancel);
  EXPECT_EQ(d.element(), nullptr);
  EXPECT_EQ(TodoViews::liveElement(storage.get(), gone), nullptr);
}

// Booked and ETC take durations only: text that is none, or a negative
// one, is refused with message 222 before anything is stored, and the
// owner cannot close the task with "abc" typed as the ETC.
TEST_F(ElementDialog_built_ahead_faults, TypedEffortsMustBeDurations) {
  const struct {
    const char* booked;
    const char* etc;
    int status;
    bool stored;
  } cases[] = {
      {"abc", nullptr, -1, false},     {nullptr, "abc", -1, false},  {"-1d", nullptr, -1, false},
      {nullptr, "-99999999999999999999h", -1, false},              {nullptr, "abc", sDone, false},
      {"2", "1.5", -1, true},
  };
  logIn(b->getId());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.booked ? c.booked : "-") + " / " + (c.etc ? c.etc : "-"));
    const DurationValue bookedBefore = e1->bookedEffort(), etcBefore = e1->etc();
    shown.clear();
    TTodoElemPropForm& d = show(e1, b);
    d.setModalResult(Ui::ModalResult::None);
    if (c.booked) type(d.BookedEffortCtrl, c.booked);
    if (c.etc) type(d.ETCCtrl, c.etc);
    if (c.status >= 0) d.StatusCB->setCurrentIndex(c.status);
    d.OKButtonClick();
    if (c.stored) {
      EXPECT_EQ(d.modalResult(), Ui::ModalResult::Ok);
      EXPECT_EQ(e1->bookedEffort().getDuration(), Vexil::DateTime::GTimeDuration::hours(16));
      EXPECT_EQ(e1->etc().getDuration(), Vexil::DateTime::GTimeDuration::hours(12));
      continue;
    }
    EXPECT_EQ(d.modalResult(), Ui::ModalResult::None);
    EXPECT_EQ(shown, std::vector<std::string>{Texts::msg(222)});
    EXPECT_EQ(e1->bookedEffort(), bookedBefore);
    EXPECT_EQ(e1->etc(), etcBefore);
    EXPECT_EQ(t1->progressState(), sDoing);
  }
}

TEST_F(ElementDialog, PictureOfTheDialog) {
  logIn(b->getId());
  TTodoElemPropForm& d = show(e1, b);
  d.show();
  const QImage image = d.grab().toImage();
  EXPECT_FALSE(image.isNull());
  image.save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/todo_elem_properties.png"));
  d.PageControl1->setCurrentIndex(1);
  d.grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/todo_elem_properties_more.png"));
  d.hide();
}

class DocumentDialog : public TodoListFixture {};

TEST_F(DocumentDialog, UnchangedOkIsCancelAndChangedOkWritesAllThree) {
  logIn(a->getId());
  TDocPropertiesForm& d = *documentDialog;
  d.setDocument(brief);
  d.fill();
  EXPECT_EQ(d.NameEdit->text().toStdString(), "Brief");
  EXPECT_EQ(d.VersionEdit->text().toStdString(), "0");
  EXPECT_EQ(d.TypeEdit->text().toStdString(), "Text");
  EXPECT_FALSE(d.modified);
  d.BitBtn1Click();
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Cancel);

  d.fill();
  d.RefEdit->setText(QStringLiteral("REF-7"));
  EXPECT_TRUE(d.modified);
  d.BitBtn1Click();
  EXPECT_EQ(d.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(brief->reference(), "REF-7");
  EXPECT_EQ(std::string(brief->name().c_str()), "Brief");
}

TEST_F(DocumentDialog, ReadOnlyShowingDisablesEditsAndOkUntilClosed) {
  logIn(b->getId());
  TDocPropertiesForm& d = *documentDialog;
  d.setDocument(photo);
  d.readOnly = true;
  d.show();
  EXPECT_FALSE(d.NameEdit->isEnabled());
  EXPECT_FALSE(d.DescriptionMemo->isEnabled());
  EXPECT_FALSE(d.BitBtn1->isEnabled());
  EXPECT_TRUE(d.CancelBtn->isEnabled());
  d.grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/doc_properties_readonly.png"));
  d.close();
  EXPECT_FALSE(d.readOnly);
  d.setDocument(brief);
  d.show();
  EXPECT_TRUE(d.NameEdit->isEnabled());
  EXPECT_TRUE(d.BitBtn1->isEnabled());
  d.grab().toImage().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/doc_properties.png"));
  d.close();
}

}  // namespace
}  // namespace TodoListTest
