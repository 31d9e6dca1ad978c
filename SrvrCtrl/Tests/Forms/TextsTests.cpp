// The monitor's messages by position from "tolmmon.eng" and its form texts
// by component name from "tolmctrl.eng".
#include <gtest/gtest.h>

#include "LanguageFile.h"
#include "MonitorMessages.h"
#include "MonitorTranslation.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/Form.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace MonitorTest {
namespace {

using Monitor::getMessage;

class Messages : public ::testing::Test {
protected:
  // The message table outlives a test, so a test's entries must be taken out again: an empty
  // language file brings back the built-in texts, which other tests compare with.
  void TearDown() override { Monitor::loadMessages(Texts::LanguageFile()); }
};

TEST_F(Messages, FiveEntriesReplaceMessages0To4Only) {
  // Sechs stands in another section. Were sections ignored, it would become message 5, which the
  // loop below compares with the built-in text.
  Monitor::loadMessages(Texts::LanguageFile::fromText(
      "[DLGMSG]\nA=Eins\nB=Zwei\nC=Drei\nD=Vier\nE=Fuenf\n[Other]\nF=Sechs\n"));
  EXPECT_EQ(getMessage(0), "Eins");
  EXPECT_EQ(getMessage(4), "Fuenf");
  for (int n = 5; n < Monitor::kMessageCount; ++n) EXPECT_EQ(getMessage(n), Monitor::builtInMessage(n)) << n;
  EXPECT_EQ(getMessage(0).size(), 4u);
}

TEST_F(Messages, KeysCountByPositionNotByName) {
  Monitor::loadMessages(Texts::LanguageFile::fromText("[DLGMSG]\nmsg1=Second\nmsg0=First\n"));
  EXPECT_EQ(getMessage(0), "Second");
  EXPECT_EQ(getMessage(1), "First");
}

TEST_F(Messages, TheBuiltInTableKeepsItsBlanksAndTheNewTextComesLast) {
  EXPECT_EQ(getMessage(0), " Cannot login to server ");
  EXPECT_EQ(getMessage(8), "Started");
  EXPECT_EQ(getMessage(22), "Are you sure you want to disable database integrity active checking?");
  EXPECT_FALSE(getMessage(Monitor::msgPortOutOfRange).empty());
  // Valid numbers run from 0 to kMessageCount - 1; one past the end gives an empty text.
  EXPECT_EQ(getMessage(Monitor::kMessageCount), "");
}

// A form with one component of each kind the language file addresses.
class SampleForm : public Ui::Form {
public:
  // The second argument of each component is the name that its keys in the language file start
  // with, so the two must match.
  SampleForm() : Ui::Form("SampleForm", "TSampleForm", nullptr) {
    setWindowTitle(QStringLiteral("Sample"));
    Label1 = new Ui::TLabel(this, "Label1");
    Label1->setText(QStringLiteral("User:"));
    Edit1 = new Ui::TEdit(this, "Edit1");
    Edit1->setText(QStringLiteral("localhost"));
    List1 = new Ui::TListView(this, "List1");
    List1->setViewStyle(Ui::TListView::Report);
    List1->addColumn(QStringLiteral("Name"));
    List1->addColumn(QStringLiteral("State"));
    Combo1 = new Ui::TComboBox(this, "Combo1");
    Combo1->setStyle(Ui::TComboBox::DropDown);
    Combo1->addItems({QStringLiteral("Sunday"), QStringLiteral("Monday")});
    Combo1->setEditText(QStringLiteral("Sunday"));
    Radio1 = new Ui::TRadioGroup(this, "Radio1");
    Radio1->setItems({QStringLiteral("Weekly"), QStringLiteral("Daily")});
  }
  Ui::TLabel* Label1;
  Ui::TEdit* Edit1;
  Ui::TListView* List1;
  Ui::TComboBox* Combo1;
  Ui::TRadioGroup* Radio1;
};

TEST(FormTexts, TranslateByComponentNameExceptExcludedClassesAndTheCaption) {
  Ui::ensureApplication();
  // A bare component name addresses the text or title; the endings LISTCOL, CBITEM and RGITEM with
  // an index from 0 address a column, a combo box item and a radio item. The keys SampleForm and
  // Edit1 are there to be ignored.
  auto file = std::make_shared<const Texts::LanguageFile>(Texts::LanguageFile::fromText(
      "[SampleForm]\nSampleForm=Beispiel\nLabel1=Benutzer:\nEdit1=anderswo\nList1LISTCOL0=Name (de)\n"
      "List1LISTCOL1=Zustand\nCombo1=Sonntag\nCombo1CBITEM0=Sonntag\nCombo1CBITEM1=Montag\n"
      "Radio1=Plan\nRadio1RGITEM1=Taeglich\n"));
  SampleForm form;
  Monitor::translateForm(&form, file);
  EXPECT_EQ(form.windowTitle(), "Sample");
  EXPECT_EQ(form.Label1->text(), "Benutzer:");
  EXPECT_EQ(form.Edit1->text(), "localhost");  // TEdit keeps its text
  // TListView is on the exclusion list, yet its column captions are still translated.
  EXPECT_EQ(form.List1->columnCaption(0), "Name (de)");
  EXPECT_EQ(form.List1->columnCaption(1), "Zustand");
  EXPECT_EQ(form.Combo1->itemText(0), "Sonntag");
  EXPECT_EQ(form.Combo1->itemText(1), "Montag");
  EXPECT_EQ(form.Combo1->currentText(), "Sonntag");
  EXPECT_EQ(form.Radio1->title(), "Plan");
  // Radio1RGITEM0 has no entry, so the item keeps its text.
  EXPECT_EQ(form.Radio1->item(0), "Weekly");
  EXPECT_EQ(form.Radio1->item(1), "Taeglich");
}

TEST(FormTexts, AMissingFileChangesNothing) {
  Ui::ensureApplication();
  SampleForm form;
  // Loading a path that does not exist yields a file without entries, not a failure, so the form
  // can be translated without a check.
  Monitor::translateForm(&form, std::make_shared<const Texts::LanguageFile>(Texts::LanguageFile::load("/nonexistent/tolmctrl.eng")));
  EXPECT_EQ(form.Label1->text(), "User:");
  EXPECT_EQ(form.List1->columnCaption(0), "Name");
}

TEST(FormTexts, TheExclusionListIsTheMonitorsOwn) {
  const auto classes = Monitor::untranslatedClasses();
  // Only three names are checked below, so the count is what notices another class being added or
  // removed.
  EXPECT_EQ(classes.size(), 17u);
  EXPECT_NE(std::find(classes.begin(), classes.end(), "TListView"), classes.end());
  EXPECT_NE(std::find(classes.begin(), classes.end(), "TStringGrid"), classes.end());
  EXPECT_EQ(std::find(classes.begin(), classes.end(), "TComboBox"), classes.end());
}

}  // namespace
}  // namespace MonitorTest
