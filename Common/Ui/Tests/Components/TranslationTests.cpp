/*
 * Checks that translateForm replaces a form's designed texts with those of a table keyed by
 * section and component name. The tests build a form, wrap a Table in a translator, and either
 * pass it to translateForm or install it and show the form. The last argument of translateForm
 * decides about pictures: at 24 an image stays as it is, at 8 its transparent background is filled
 * in. The installed translator outlives a form, so the fixture removes it after each test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <string>

#include "SampleForm.h"
#include "Ui/Application.h"
#include "Ui/Color.h"
#include "Ui/Components.h"
#include "Ui/QtConvert.h"
#include "Ui/Translation.h"

using namespace Ui;

namespace translation_tests {

// A language file's form sections as a table of (section, key) -> text.
class Table {
public:
  explicit Table(std::map<std::pair<std::string, std::string>, std::string> entries)
      : fEntries(std::move(entries)) {}
  // The returned function holds a pointer to this Table, so the Table has to stay alive and in
  // place for as long as the translator can be called. A missing key returns false and leaves text
  // untouched, which is how the designed text survives.
  CaptionTranslator translator() {
    return [this](std::string_view section, std::string_view key, std::string& text) {
      ++lookups;
      auto it = fEntries.find({std::string(section), std::string(key)});
      if (it == fEntries.end()) return false;
      text = it->second;
      return true;
    };
  }
  // Goes up before the search, so hits and misses both count. A test can therefore tell that no
  // translation ran at all, not just that no text changed.
  int lookups = 0;

private:
  std::map<std::pair<std::string, std::string>, std::string> fEntries;
};

// A plain component name is the key of a caption. Parts of a component add a suffix and a
// zero-based index: LISTCOL0 is the first list column, CBITEM1 the second combo item, RGITEM0 the
// first radio item. STGCOL1 holds a whole grid column, one cell per line, so "Wert\nx\n" fills
// rows 0 and 1 of column 1 and leaves row 2 empty.
Table germanSample() {
  return Table({
      {{"SampleForm", "NameLabel"}, "Name (de):"},
      {{"SampleForm", "OKBtn"}, "Gut"},
      {{"SampleForm", "GeneralSheet"}, "Allgemein"},
      {{"SampleForm", "NewAction"}, "&Neu"},
      {{"SampleForm", "ViewMI"}, "&Ansicht"},
      {{"SampleForm", "KindRg"}, "Art"},
      {{"SampleForm", "ItemsLvLISTCOL0"}, "Bezeichnung"},
      {{"SampleForm", "UserCbCBITEM1"}, "Robert"},
      {{"SampleForm", "KindRgRGITEM0"}, "Vorgang"},
      {{"SampleForm", "KindRgRGITEM1"}, "Meilenstein"},
      {{"SampleForm", "ValuesGridSTGCOL1"}, "Wert\nx\n"},
      // Skipped classes keep their texts even when the file names them.
      {{"SampleForm", "NameEdit"}, "must not appear"},
      {{"SampleForm", "Pages"}, "must not appear"},
      {{"SampleForm", "StartDtp"}, "must not appear"},
      {{"SampleForm", "ToolBar"}, "must not appear"},
      // Another form's section does not apply.
      {{"OtherForm", "DeleteAction"}, "must not appear"},
  });
}

// Everything translation may touch, as one comparable text.
std::string snapshot(TSampleForm& f, TMenuItem& item) {
  // Each text is closed with a bar, so "ab" and "c" do not read the same as "a" and "bc". Items
  // and columns are counted at the time of the call, so an added or lost one changes the result
  // too.
  std::string s;
  auto add = [&](const QString& q) { s += q.toStdString() + "|"; };
  add(f.NameLabel->text());
  add(f.NameEdit->text());
  add(f.OKBtn->text());
  add(f.GeneralSheet->caption());
  add(f.ListSheet->caption());
  add(f.NewAction->text());
  add(f.DeleteAction->text());
  add(item.text());
  add(f.KindRg->title());
  for (int i = 0; i < f.KindRg->itemCount(); ++i) add(f.KindRg->item(i));
  for (int i = 0; i < f.ItemsLv->columnCount(); ++i) add(f.ItemsLv->columnCaption(i));
  for (int i = 0; i < f.UserCb->count(); ++i) add(f.UserCb->itemText(i));
  for (int c = 0; c < f.ValuesGrid->colCount(); ++c) add(f.ValuesGrid->columnText(c));
  return s;
}

class Translation : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
  // The translator points at a Table that is local to the test body and gone by now. Left
  // installed, it would be called by the next form that is shown.
  void TearDown() override { setCaptionTranslator(nullptr); }
};

}  // namespace translation_tests
using namespace translation_tests;

TEST_F(Translation, ChangesTextsListsAndItemsByComponentName) {
  TSampleForm form;
  // The name "ViewMI" is what the table refers to, and the item must exist before translateForm
  // runs to be found under the form.
  TMenuItem* ViewMI = new TMenuItem(&form, "ViewMI", "&View");
  Table table = germanSample();
  translateForm(&form, table.translator(), 32);

  EXPECT_EQ(form.NameLabel->text(), "Name (de):");
  EXPECT_EQ(form.OKBtn->text(), "Gut");
  EXPECT_EQ(form.GeneralSheet->caption(), "Allgemein");
  EXPECT_EQ(form.ListSheet->caption(), "List") << "a missing key keeps the designed text";
  EXPECT_EQ(form.NewAction->text(), "&Neu");
  // The table has no entry for NewBtn; the text comes from NewAction's "&Neu" with the accelerator
  // mark dropped.
  EXPECT_EQ(form.NewBtn->text(), "Neu") << "the bound tool button follows its action";
  EXPECT_EQ(ViewMI->text(), "&Ansicht");
  EXPECT_EQ(form.KindRg->title(), "Art");
  EXPECT_EQ(form.KindRg->items(), QStringList({"Vorgang", "Meilenstein"}));
  EXPECT_EQ(form.ItemsLv->columnCaption(0), "Bezeichnung");
  EXPECT_EQ(form.ItemsLv->columnCaption(1), "Start");
  EXPECT_EQ(form.UserCb->itemText(0), "Alice");
  EXPECT_EQ(form.UserCb->itemText(1), "Robert");
  EXPECT_EQ(form.UserCb->object(1), &form.bob) << "a translated item keeps its object";
  EXPECT_EQ(form.ValuesGrid->cell(1, 0), "Wert");
  EXPECT_EQ(form.ValuesGrid->cell(1, 1), "x");
  EXPECT_EQ(form.ValuesGrid->cell(1, 2), "");
  EXPECT_EQ(form.ValuesGrid->cell(0, 0), "Key");

  EXPECT_EQ(form.NameEdit->text(), "typed");
  // The entry for Pages is ignored, yet the tab changes because it shows the caption of
  // GeneralSheet, which is translated.
  EXPECT_EQ(form.Pages->tabText(0), "Allgemein");
  EXPECT_EQ(form.DeleteAction->text(), "&Delete");
}

TEST_F(Translation, TranslatingTwiceGivesWhatTranslatingOnceGives) {
  TSampleForm form;
  TMenuItem* ViewMI = new TMenuItem(&form, "ViewMI", "&View");
  const std::string designed = snapshot(form, *ViewMI);
  Table table = germanSample();
  translateForm(&form, table.translator(), 32);
  const std::string once = snapshot(form, *ViewMI);
  // Without this check a translateForm that does nothing would pass the comparison below.
  EXPECT_NE(once, designed);
  translateForm(&form, table.translator(), 32);
  EXPECT_EQ(snapshot(form, *ViewMI), once);

  // An empty file changes nothing.
  TSampleForm untouched;
  TMenuItem* ViewMI2 = new TMenuItem(&untouched, "ViewMI", "&View");
  Table empty({});
  translateForm(&untouched, empty.translator(), 32);
  // The comparison with the first form's texts holds because both forms start out the same,
  // including a menu item of the same name and text.
  EXPECT_EQ(snapshot(untouched, *ViewMI2), designed);
}

TEST_F(Translation, MatchesClassNamesExactly) {
  // A derived combo box is a control with a text, but not a TComboBox.
  TSampleForm form;
  // The third argument sets the class name. As it is not TComboBox, the item key FilterCBCBITEM0
  // is not applied, while the plain key FilterCB still sets the text.
  TComboBox derived(&form, "FilterCB", "TFilterCombo");
  derived.addItem("all");
  derived.setEditText("all");
  Table table({{{"SampleForm", "FilterCBCBITEM0"}, "alle"}, {{"SampleForm", "FilterCB"}, "keine"}});
  translateForm(&form, table.translator(), 32);
  EXPECT_EQ(derived.itemText(0), "all");
  EXPECT_EQ(derived.currentText(), "keine");
}

TEST_F(Translation, FlattensImagesOnlyOnScreensOfFewColours) {
  TSampleForm form;
  TImage logo(&form, "Logo");
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 255));
  // One black pixel on magenta tells the two apart: the corners show what happens to the
  // background, the pixel at (1, 1) shows that the drawing itself survives.
  img.setPixel(1, 1, qRgb(0, 0, 0));
  logo.setPicture(img);
  logo.setTransparent(true);
  Table table({{{"SampleForm", "Logo"}, "must not appear"}});

  translateForm(&form, table.translator(), 24);
  EXPECT_TRUE(logo.transparent());
  EXPECT_EQ(logo.picture().pixel(0, 0), qRgb(255, 0, 255));

  translateForm(&form, table.translator(), 8);
  // Flattening paints the button face colour where the background was, so the picture no longer
  // needs to be transparent. The table's text for Logo is not used at either depth.
  EXPECT_FALSE(logo.transparent());
  const QRgb face = toQColor(Colors::clBtnFace).rgb();
  EXPECT_EQ(logo.picture().pixel(0, 0), face);
  EXPECT_EQ(logo.picture().pixel(3, 3), face);
  EXPECT_EQ(logo.picture().pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(logo.text(), "");
}

TEST_F(Translation, TheInstalledTranslatorRunsBeforeAFormIsFirstShown) {
  Table table = germanSample();
  setCaptionTranslator(table.translator());
  TSampleForm form;
  form.showForm();
  EXPECT_EQ(form.UserCb->itemText(1), "Robert");
  EXPECT_EQ(form.ItemsLv->columnCaption(0), "Bezeichnung");
  EXPECT_EQ(form.NameEdit->text(), "typed");
  // Taken after the first showing. A second translation would look up at least one key and raise
  // the count, even if the texts came out equal.
  const int lookups = table.lookups;
  form.hide();
  form.showForm();
  EXPECT_EQ(table.lookups, lookups) << "translated once per form";
  form.hide();
}

TEST_F(Translation, LabelsShowTranslatedTextsAsPlainText) {
  TSampleForm form;
  Table table({{{"SampleForm", "NameLabel"}, "<b>bold</b>"}});
  translateForm(&form, table.translator(), 32);
  EXPECT_EQ(form.NameLabel->text(), "<b>bold</b>");
  // With QLabel's default automatic format the tags would be taken as markup and the label would
  // show bold text instead of the characters in the file.
  EXPECT_EQ(form.NameLabel->textFormat(), Qt::PlainText);
}
