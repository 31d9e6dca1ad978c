// A form translated from a language file: exactly the named texts change,
// list entries by their suffixed keys, skipped classes keep theirs (a derived
// class is not its base), labels show translations as plain text, and
// translating twice equals once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <ostream>
#include <fstream>
#include <memory>

#include "FormTranslation.h"
#include "FormUtils.h"
#include "LanguageFile.h"
#include "TDateTimeQt.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Form.h"
#include "Ui/ListView.h"
#include "Ui/StringGrid.h"
#include "Ui/TextControls.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One control of each kind the translation treats differently: plain captions, lists with suffixed
// keys, edits that are skipped and an action. The names given to the constructors are the keys of
// the language file below, so both must change together. The form is the parent of its controls
// and deletes them.
class TTestForm : public Ui::Form {
public:
  TTestForm() : Form("TestForm", "TTestForm", nullptr) {
    setWindowTitle("Test");
    Label1 = new Ui::TLabel(this, "Label1");
    Label1->setText("Designed label");
    ItemsLv = new Ui::TListView(this, "ItemsLv");
    ItemsLv->addColumn("Name", 100);
    ItemsLv->addColumn("Start", 80);
    UserCb = new Ui::TComboBox(this, "UserCb");
    UserCb->addItem("Alice");
    UserCb->addItem("Bob");
    KindRg = new Ui::TRadioGroup(this, "KindRg");
    KindRg->setTitle("Kind");
    KindRg->setItems({"Task", "Milestone"});
    // Two columns by two rows with only row 0 filled, so a column's text is its heading followed
    // by an empty line.
    ValuesGrid = new Ui::TStringGrid(this, "ValuesGrid");
    ValuesGrid->setColCount(2);
    ValuesGrid->setRowCount(2);
    ValuesGrid->setCell(0, 0, "Key");
    ValuesGrid->setCell(1, 0, "Value");
    NameEdit = new Ui::TEdit(this, "NameEdit");
    NameEdit->setText("typed");
    NotesMemo = new Ui::TMemo(this, "NotesMemo");
    NotesMemo->setPlainText("notes");
    // A class of its own over an edit: not the skipped TEdit.
    CodeEdit = new Ui::TEdit(this, "CodeEdit", "TCodeEdit");
    CodeEdit->setText("code");
    SaveCheck = new Ui::TCheckBox(this, "SaveCheck");
    SaveCheck->setText("Save");
    OKBtn = new Ui::TBitBtn(this, "OKBtn");
    OKBtn->setText("OK");
    CancelBtn = new Ui::TButton(this, "CancelBtn");
    CancelBtn->setText("Cancel");
    StartDtp = new Ui::TDateTimePicker(this, "StartDtp");
    NewAction = new Ui::Action(this, "NewAction");
    NewAction->setCaption("&New");
  }

  Ui::TLabel* Label1;
  Ui::TListView* ItemsLv;
  Ui::TComboBox* UserCb;
  Ui::TRadioGroup* KindRg;
  Ui::TStringGrid* ValuesGrid;
  Ui::TEdit* NameEdit;
  Ui::TMemo* NotesMemo;
  Ui::TEdit* CodeEdit;
  Ui::TCheckBox* SaveCheck;
  Ui::TBitBtn* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TDateTimePicker* StartDtp;
  Ui::Action* NewAction;
};

// Every text of the form, to compare whole states.
std::vector<QString> textsOf(const TTestForm& f) {
  // The tests address these texts by position, so the order matters: 0 title, 1 label, 2 and 3
  // list columns, 4 and 5 combo items, 6 and 7 radio items, 8 and 9 grid columns, 10 edit, 11
  // memo, 12 code edit, 13 check box, 14 and 15 buttons, 16 action.
  std::vector<QString> t = {f.windowTitle(), f.Label1->text(),          f.ItemsLv->columnCaption(0),
                            f.ItemsLv->columnCaption(1), f.UserCb->itemText(0), f.UserCb->itemText(1),
                            f.KindRg->item(0),           f.KindRg->item(1),     f.ValuesGrid->columnText(0),
                            f.ValuesGrid->columnText(1), f.NameEdit->text(),    f.NotesMemo->toPlainText(),
                            f.CodeEdit->text(),          f.SaveCheck->text(),   f.OKBtn->text(),
                            f.CancelBtn->text(),         f.NewAction->caption()};
  return t;
}

// The entries reading "never" must not reach the form: two name controls of skipped classes, and
// one stands in another form's section. The string is split after \xA2 because the following "c"
// is a hex digit and would be read as part of the escape. The quotes around " Sichern " keep its
// outer blanks.
const char* const kLanguageFile =
    "[TestForm]\n"
    "Label1=<b>Beschriftung</b>\n"
    "ItemsLvLISTCOL0=Nom\n"
    "UserCbCBITEM1=Robert\n"
    "KindRgRGITEM0=T\xC3\xA2" "che\n"
    "ValuesGridSTGCOL1=Wert\n"
    "NameEdit=never\n"
    "NotesMemo=never\n"
    "CodeEdit=Kennung\n"
    "SaveCheck=\" Sichern \"\n"
    "OKBtn=Gut\n"
    "NewAction=&Neu\n"
    "[OtherForm]\n"
    "CancelBtn=never\n";

class TranslateForm : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    Ui::ensureApplication();
    ASSERT_TRUE(fDir.ok());
    std::ofstream(fDir.path("tolmclnt.eng"), std::ios::binary) << kLanguageFile;
  }
  // The installed file is shared by the whole process. Installing a missing one leaves the next
  // test with nothing translated.
  void TearDown() override { Texts::installLanguageFile(fDir.path("missing.eng")); }
  Vexil::Testing::TempDir fDir;
};

TEST_F(TranslateForm, ChangesExactlyTheNamedTexts) {
  Texts::installLanguageFile(fDir.path("tolmclnt.eng"));
  TTestForm form;
  // Starts from the designed texts, so every position not overwritten below is checked to have
  // stayed the same.
  std::vector<QString> expected = textsOf(form);
  Texts::translateForm(&form);
  expected[1] = "<b>Beschriftung</b>";
  expected[2] = "Nom";
  expected[5] = "Robert";
  expected[6] = QString::fromUtf8("T\xC3\xA2" "che");
  expected[9] = "Wert\n\n";  // the column's lines, each ended by a line break
  expected[12] = "Kennung";
  expected[13] = " Sichern ";
  expected[14] = "Gut";
  expected[16] = "&Neu";
  EXPECT_EQ(textsOf(form), expected);
  // A translated label shows its text as it stands, not as markup.
  EXPECT_EQ(form.Label1->textFormat(), Qt::PlainText);

  // The second pass finds translated texts as its defaults and must leave them alone.
  Texts::translateForm(&form);
  EXPECT_EQ(textsOf(form), expected) << "twice is once";
}

TEST_F(TranslateForm, MissingFileChangesNothing) {
  Texts::installLanguageFile(fDir.path("missing.eng"));
  TTestForm form;
  // Taken before the translation, so the comparison also covers the texts that no language file
  // names.
  const std::vector<QString> designed = textsOf(form);
  Texts::translateForm(&form);
  EXPECT_EQ(textsOf(form), designed);
}

TEST_F(TranslateForm, FormsTranslateThemselvesBeforeTheFirstShow) {
  Texts::installLanguageFile(fDir.path("tolmclnt.eng"));
  TTestForm form;
  // Goes through the form's own method, which has to find the translator that the install handed
  // to the window layer.
  form.translateCaptions();
  EXPECT_EQ(form.Label1->text(), "<b>Beschriftung</b>");
  EXPECT_EQ(form.ItemsLv->columnCaption(0), "Nom");
  EXPECT_EQ(form.NameEdit->text(), "typed");
}

TEST_F(TranslateForm, EditControlsSwitchByExactClass) {
  TTestForm form;
  setEditControlsEnabled(&form, false);
  // All of these have a class on the editing list. The button is included because it is a TBitBtn;
  // the plain TButton below is not.
  for (QWidget* w : {static_cast<QWidget*>(form.NameEdit), static_cast<QWidget*>(form.NotesMemo),
                     static_cast<QWidget*>(form.ItemsLv), static_cast<QWidget*>(form.SaveCheck),
                     static_cast<QWidget*>(form.OKBtn), static_cast<QWidget*>(form.StartDtp)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // CodeEdit is a TEdit in C++ but registered as TCodeEdit, and the exact name decides, so it
  // stays enabled.
  for (QWidget* w : {static_cast<QWidget*>(form.CancelBtn), static_cast<QWidget*>(form.UserCb),
                     static_cast<QWidget*>(form.CodeEdit), static_cast<QWidget*>(form.Label1)})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  setEditControlsEnabled(&form, true);
  EXPECT_TRUE(form.NameEdit->isEnabled());
  EXPECT_EQ(classNameOf(form.CodeEdit), "TCodeEdit");
}

TEST(DateTimeQt, RoundTripsThroughQt) {
  // A leap day with odd seconds and 120 milliseconds, so a wrong calendar step or a dropped
  // fraction would show.
  const TDateTime value = TDateTime::encodeDateTime(2024, 2, 29, 13, 45, 7, 120);
  const QDateTime qt = toQDateTime(value);
  EXPECT_EQ(qt.date(), QDate(2024, 2, 29));
  EXPECT_EQ(qt.time(), QTime(13, 45, 7, 120));
  EXPECT_EQ(fromQDateTime(qt), value);
}

}  // namespace
