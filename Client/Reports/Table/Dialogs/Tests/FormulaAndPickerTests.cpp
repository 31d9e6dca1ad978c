// The formula dialog (defaults, stored form, refusals, token steps) and
// the level picker (top-level choices, sub-levels, checked levels).
#include <gtest/gtest.h>

#include "DesignDialogRules.h"
#include "DialogTestSupport.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace formula_picker_tests {

using namespace ReportDesignDialogs;
using DialogTest::level;
namespace I = ReportIterIndex;

// Both suites are empty subclasses, there to give the tests their own suite names; forms and
// storage come from the shared fixture.
class formula_dialog : public DialogTest::DialogFixture {};
class level_picker : public DialogTest::DialogFixture {};

TEST_F(formula_dialog, NewColumnDefaultsStoredFormAndRefusals) {
  TCreateFormulaForm& form = *CreateFormulaForm;
  // The names must be set by hand, since FormShow is called directly here; the OK click checks
  // identifiers against them.
  form.fNames = reportFieldNamesOf(storage.get());
  form.FormShow();
  EXPECT_EQ(form.CaptionEdit->text(), "Column");
  EXPECT_EQ(form.WidhtEdit->text(), "64");
  EXPECT_TRUE(form.FormulaEdit->text().isEmpty());
  EXPECT_FALSE(form.OKBtn->isEnabled());

  form.FormulaEdit->setText("x+1");
  EXPECT_TRUE(form.OKBtn->isEnabled());
  try {
    // The click reports a bad identifier by throwing, so the next line runs only when nothing was
    // thrown. The modal result checked below must not have become Ok on the way out.
    form.OKBtnClick();
    ADD_FAILURE() << "an unknown identifier was accepted";
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    EXPECT_EQ(std::string(e.message()), "Unknown field name: x");
  }
  EXPECT_NE(form.modalResult(), Ui::ModalResult::Ok);

  // What the designer makes of the dialog's answer (letter case ignored).
  ColumnsModel columns(form.fNames);
  // The fields are matched without regard to case: "planned_effort" becomes #[C,0] and
  // "Actual_Effort" becomes #[D,0]. The identifier keeps the spelling as typed.
  columns.addCalculated("Left", "64", "planned_effort-Actual_Effort");
  EXPECT_EQ(columns.selected.back().formula, "#[C,0]-#[D,0]");
  EXPECT_EQ(columns.selected.back().format, 1);
  EXPECT_EQ(columns.selected.back().identifier, "planned_effort-Actual_Effort");

  // Operators and identifiers are appended; delete takes one token a press.
  form.FormulaEdit->clear();
  EXPECT_FALSE(form.OKBtn->isEnabled());
  // The column goes into the form's list first; AddBtnClick then appends the identifier of the
  // selected row to the emptied edit.
  form.addIdentifier(columns.selected.back());
  form.ColLV->setSelectedIndex(0);
  form.AddBtnClick();
  form.appendOperator('+');
  form.appendOperator('+');
  EXPECT_EQ(form.FormulaEdit->text(), "planned_effort-Actual_Effort++");
  // Only the last "+" goes, although two stand side by side: each operator is a token of its own.
  form.BitBtn5Click();
  EXPECT_EQ(form.FormulaEdit->text(), "planned_effort-Actual_Effort+");
}

TEST_F(formula_dialog, DeleteTokenTable) {
  // An operator is one token, and so is an unbroken run of letters, digits and underscores.
  // "a*b12" loses "b12" as a whole and keeps "a*"; an empty text stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},       {"a+", "a"},           {"a++", "a+"},  {"Planned_Effort", ""},
      {"a*b12", "a*"}, {"a-b/Actual_Effort", "a-b/"}, {"12", ""},
  };
  for (const auto& [before, after] : cases) EXPECT_EQ(deleteLastToken(before), after) << before;
}

TEST_F(level_picker, TopLevelChoicesOneAtATime) {
  // A null parent asks for the top-level choices; FormShow reads it when filling the list, so it
  // is set first.
  AddSubItemForm->fParentItem = nullptr;
  AddSubItemForm->FormShow();
  ASSERT_EQ(AddSubItemForm->RepIterChLB->itemCount(), 3);
  EXPECT_EQ(AddSubItemForm->RepIterChLB->itemCaption(0), "Organization Structure Nodes");
  EXPECT_EQ(AddSubItemForm->RepIterChLB->itemCaption(1), "Accounts");
  EXPECT_EQ(AddSubItemForm->RepIterChLB->itemCaption(2), "Projects");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(AddSubItemForm->RepIterChLB->itemChecked(i));
  AddSubItemForm->RepIterChLB->setItemChecked(0, true);
  // Checking the third entry takes the check from the first, as a report has a single top level.
  AddSubItemForm->RepIterChLB->setItemChecked(2, true);
  EXPECT_FALSE(AddSubItemForm->RepIterChLB->itemChecked(0));
  EXPECT_TRUE(AddSubItemForm->RepIterChLB->itemChecked(2));
  // fClasses runs parallel to the list rows: the level, then whether it is checked. It has to
  // follow the change of check, including the one cleared automatically.
  EXPECT_EQ(AddSubItemForm->fClasses[2].first, level(I::AllProjectIter));
  EXPECT_TRUE(AddSubItemForm->fClasses[2].second);
  EXPECT_FALSE(AddSubItemForm->fClasses[0].second);
}

TEST_F(level_picker, SubLevelsComeCheckedWhenNestedAndALeafOffersNone) {
  DesignerModel m(reportFieldNamesOf(storage.get()));
  // With a null parent the picked level becomes the root, which the next call needs as its parent.
  m.applyPicked(nullptr, {{level(I::AllProjectIter), true}});
  LevelNode* tasks = m.applyPicked(m.root.get(), {{level(I::TaskIter), true}});
  const LevelNode* todos = m.applyPicked(tasks, {{level(I::TodosByTaskIter), true}});
  // The entries are the levels possible under the root, flagged true where one is already nested:
  // tasks were applied above, accounts were not.
  const std::vector<PickedLevel> under = pickerEntries(m.root.get());
  ASSERT_EQ(under.size(), 2u);
  EXPECT_EQ(under[0], PickedLevel(level(I::TaskIter), true));
  EXPECT_EQ(under[1], PickedLevel(level(I::AccountsByProjectIter), false));
  EXPECT_TRUE(pickerEntries(todos).empty());
  // Under a level, several may be checked.
  std::vector<PickedLevel> entries = under;
  // The last argument turns off the one-at-a-time rule, so checking entry 1 leaves entry 0
  // checked.
  checkPickerEntry(entries, 1, true, false);
  EXPECT_TRUE(entries[0].second && entries[1].second);
}

}  // namespace formula_picker_tests
