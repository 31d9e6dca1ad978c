// The history dialogs (rows newest first, stepping) and the check-in and
// check-out dialogs with their profile bits.
#include <gtest/gtest.h>

#include "CheckDialogPreferences.h"
#include "CheckInOutForms.h"
#include "DocHistoryForms.h"
#include "DocHistoryRows.h"
#include "DocumentsFixture.h"
#include "ProfileOptions.h"
#include "TDateTime.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace DocumentsTest {
namespace {

using Vexil::DateTime::GDateTime;

// Keeps one document with no revisions yet and both history forms alive for a test. The forms are
// built after the base set-up, which makes the application and the task, and deleted before the
// base tear-down.
class HistoryTest : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    document = addDocument("Brief", "v0");
    history = new TDocHistoryForm;
    details = new THistoryDetailsForm;
    // The global has to point at this test's details form, not at one left from an earlier test.
    HistoryDetailsForm = details;
  }
  void TearDown() override {
    delete history;
    delete details;
    DocumentsFixture::TearDown();
  }
  // Three check-outs, each saving once.
  void threeRevisions() {
    // Clearing the raw revisionBegun byte stands in for a fresh check-out, so each pass starts a
    // revision of its own and the count reaches 3 without any check-in between.
    for (int i = 0; i < 3; ++i) {
      inBlock([&] {
        reinterpret_cast<std::uint8_t*>(document)[TaskDocumentOffsets::revisionBegun] = 0;
        document->beginNewRevision();
      });
    }
    // A failing ASSERT leaves only this helper, not the test that called it; the row count
    // asserted there stops the test itself.
    ASSERT_EQ(document->revisionCount(), 3u);
  }
  TaskDocument* document = nullptr;
  TDocHistoryForm* history = nullptr;
  THistoryDetailsForm* details = nullptr;
  // As a member it lasts for the whole test, so date texts do not depend on the machine's locale.
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
};

TEST_F(HistoryTest, NoRevisionsShowZeroItemsAndNoDetails) {
  history->prepare(document);
  EXPECT_EQ(history->ItemLabel->text(), "0");
  EXPECT_EQ(history->DocLabel->text(), "Brief");
  EXPECT_EQ(history->HistoryView->itemCount(), 0);
  EXPECT_FALSE(history->DetailsBtn->isEnabled());
}

TEST_F(HistoryTest, RowsReadNewestFirstAndDetailsStepThroughThem) {
  threeRevisions();
  history->prepare(document);
  ASSERT_EQ(history->HistoryView->itemCount(), 3);
  for (int r = 0; r < 3; ++r) {
    // The caption is the version number: row 0 reads "3", row 1 "2" and row 2 "1".
    EXPECT_EQ(history->HistoryView->itemCaption(r).toStdString(), std::to_string(3 - r));
    EXPECT_EQ(history->HistoryView->subItem(r, 1).toStdString(), "Admin");
    EXPECT_TRUE(history->HistoryView->subItem(r, 3).isEmpty());  // "Action" stays empty
  }
  // Only the focus mark: Details waits for a selection.
  EXPECT_FALSE(history->DetailsBtn->isEnabled());
  history->HistoryView->setSelectedIndex(0);
  EXPECT_TRUE(history->DetailsBtn->isEnabled());
  history->resize(history->size());
  picture(history, "document_history.png");

  // The top row is version 3; Next does nothing there; Previous goes down to 1.
  details->prepare(document, DocHistory::revisionIndexOfRow(3, 0));
  // With 3 revisions, row 0 maps to the newest one, which the form labels "3".
  EXPECT_EQ(details->Label2->text(), "3");
  details->NextBtnClick();
  EXPECT_EQ(details->Label2->text(), "3");
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    // OKBtnClick is the step to the previous version here. From 3 the clicks give 2, then 1, and
    // the third stays at 1 because there is nothing older.
    details->OKBtnClick();
    shown.push_back(details->Label2->text().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "1"}));
  EXPECT_EQ(details->Label1->text(), "Brief");
  EXPECT_EQ(details->Label6->text(), "Design");
  EXPECT_EQ(details->Label4->text(), "Admin");
  picture(details, "history_details.png");
}

// A midnight time is left out of the text. TDateTime counts days, so 0.5 is noon on day zero and
// only "12:00" remains.
TEST(HistoryDateText, TimeAloneDateAloneOrBoth) {
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  EXPECT_EQ(DocHistory::dateText(GDateTime(2026, 3, 9)), "09/03/2026");
  EXPECT_EQ(DocHistory::dateText(GDateTime(2026, 3, 9, 14, 5, 0, 0)), "09/03/2026 14:05");
  EXPECT_EQ(DocHistory::dateText(TDateTime(0.5).toGDateTime()), "12:00");
}

// ---- check-in and check-out

class CheckDialogsTest : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    options = root->profileOptions();
  }
  void setFlags(std::uint8_t flags) {
    inBlock([&] { options->setBehaviourFlags(flags); });
  }
  ProfileOptions* options = nullptr;
};

// A ticked "show only" clears the show bit of its own dialog and stores the recursive choice; an
// unticked one sets the show bit and leaves the recursive default as it was. So the second row
// keeps the recursive bit despite a false choice, and the fourth does not gain it despite a true
// one.
TEST_F(CheckDialogsTest, ShowOnlyStoresTheShowBitAndWithATickTheRecursiveDefault) {
  struct Case {
    bool checkIn;
    std::uint8_t before;
    bool showOnly;
    bool recursive;
    std::uint8_t after;
  } cases[] = {
      {true, ProfileOptions::kShowCheckinDialog, true, true,
       ProfileOptions::kRecursiveCheckinCheckout},
      {true, ProfileOptions::kRecursiveCheckinCheckout, false, false,
       ProfileOptions::kShowCheckinDialog | ProfileOptions::kRecursiveCheckinCheckout},
      {false, ProfileOptions::kShowCheckoutDialog | ProfileOptions::kRecursiveCheckinCheckout, true, false, 0},
      {false, ProfileOptions::kShowCheckinDialog, false, true,
       ProfileOptions::kShowCheckinDialog | ProfileOptions::kShowCheckoutDialog},
  };
  for (const Case& c : cases) {
    setFlags(c.before);
    CheckDialogPreferences::storeShowOnly(options, c.checkIn, c.showOnly, c.recursive);
    // The casts make a failure print numbers, since a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(int(options->behaviourFlags()), int(c.after)) << c.checkIn << c.showOnly << c.recursive;
  }
}

TEST_F(CheckDialogsTest, TheFormsShowTheCallersChoicesAndHandBackTheTicks) {
  setFlags(ProfileOptions::kShowCheckinDialog);
  TCheckInForm in;
  // Set through the dialog base, because on the form itself the name would also match
  // QObject::objectName().
  Views::CheckInDialog& inFields = in;
  inFields.objectName = "Design";
  in.recursiveVisible = false;
  in.recursive = true;
  in.keepCheckedOut = true;
  // Has to be queued before showModal(), which does not return until the body clicks a button.
  whenShown(&in, [&] {
    EXPECT_EQ(in.NameLabel->text(), "Design");
    EXPECT_FALSE(in.RecursiveChB->isVisible());
    // The caller's true is not shown: the box opens unticked, so the true read back afterwards
    // comes from the tick set below.
    EXPECT_FALSE(in.KeepCheckoutChB->isChecked());
    EXPECT_FALSE(in.ShowonlyChB->isChecked());
    in.KeepCheckoutChB->setChecked(true);
    picture(&in, "check_in.png");
    in.OKBtn->click();
  });
  EXPECT_EQ(in.showModal(), Ui::ModalResult::Ok);
  // The hidden box still carries its tick to the caller.
  EXPECT_TRUE(in.recursive);
  EXPECT_TRUE(in.keepCheckedOut);

  TCheckOutForm out;
  Views::CheckOutDialog& outFields = out;
  outFields.objectName = "Design";
  out.recursiveVisible = true;
  out.recursive = false;
  whenShown(&out, [&] {
    EXPECT_EQ(out.NameLabel->text(), "Design.");
    EXPECT_TRUE(out.RecursiveChB->isVisible());
    EXPECT_TRUE(out.ShowonlyChB->isChecked());  // bit 6 clear
    out.RecursiveChB->setChecked(true);
    // Unticking only switches the dialog back on; the recursive default stays.
    out.ShowonlyChB->click();
    picture(&out, "check_out.png");
    out.CancelBtn->click();
  });
  EXPECT_EQ(out.showModal(), Ui::ModalResult::Cancel);
  // The show bit for check-out was stored although the dialog was cancelled, while the recursive
  // tick was not.
  EXPECT_EQ(int(options->behaviourFlags()),
            int(ProfileOptions::kShowCheckinDialog | ProfileOptions::kShowCheckoutDialog));
}

}  // namespace
}  // namespace DocumentsTest
