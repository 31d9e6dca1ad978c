// The column settings dialog: default columns, the tick rule, custom-detail
// moves, the preview and the write-back to a grid. The client's message table
// gives the captions; the test's host stands in for the model's descriptors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <functional>

#include "../FakeTreeProvider.h"
#include "Messages.h"
#include "TreeGridColSettingsForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/HeaderControl.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace column_settings_dialog_tests {

// These ids come back as fParam of a custom column and as the item data of its row; the rows of
// built-in columns carry 0 there.
constexpr std::uint32_t kBudget = 0x40001, kCustomer = 0x40002, kRisk = 0x40003;

class ClientHost final : public TreeGridColumnSettingsHost {
public:
  std::vector<Detail> customDetails() override { return details; }
  std::string message(int number) override { return Texts::msg(number); }
  // The order matters: the tests expect the unused descriptors to be listed in this order.
  std::vector<Detail> details{{kBudget, "Budget"}, {kCustomer, "Customer"}, {kRisk, "Risk"}};
};

// Each test gets a fresh grid with the default columns and a form that onGrid runs modally on it.
// Checks inside the lambda look at the open form; checks after onGrid look at the grid as the
// close left it.
class ColumnSettingsDialog : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget, and this runs before the fixture's
  // members, the grid and the form among them, are built.
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  ColumnSettingsDialog() {
    grid.setClientSize({600, 200});
    std::vector<TreeGridColumn> columns =
        TreeGridColumnSettings::defaultColumns([](int n) { return Texts::msg(n); });
    grid.setColumnCount(static_cast<int>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) grid.fAllColumns.at(static_cast<unsigned>(i)) = columns[i];
    grid.applyColumns(true);
  }

  // Adds the custom column "Customer" at the end of the grid's columns.
  void addCustomColumn() {
    TreeGridColumn c;
    c.fId = TreeGridColumnSettings::kCustomDetailId;
    c.fCaption = "Customer";
    // fParam ties the column to its descriptor, which is why "Customer" is then missing from the
    // task details.
    c.fParam = kCustomer;
    c.fWidth = 64;
    grid.fAllColumns.add(c);
    grid.applyColumns(true);
  }

  // Runs the dialog modally; inside acts on the open form and closes it
  // (Cancel closes it when inside did not).
  Ui::ModalResult onGrid(const std::function<void()>& inside, bool details = true) {
    // The flag runs opposite to details: false shows the task details. Closing the form leaves it
    // true, so it is set again for each run.
    form.fCustomDetailMode = !details;
    // editGridColumns blocks until the form closes, so the actions are queued first and run inside
    // its modal loop. The captured references stay valid for the same reason.
    QTimer::singleShot(0, &form, [&] {
      inside();
      // A failed ASSERT leaves only the inside lambda, with the form still open; without this
      // click the modal loop would go on waiting.
      if (form.isVisible()) form.CancelBtn->click();
    });
    return form.editGridColumns(grid);
  }

  std::vector<std::string> captions(Ui::TListView* lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv->itemCount(); ++i) out.push_back(lv->itemCaption(i).toStdString());
    return out;
  }
  // Hidden columns are missing here, so an index into this list can be lower than the same
  // column's index in fAllColumns.
  std::vector<int> shownColumnIds() {
    std::vector<int> ids;
    for (unsigned i = 0; i < grid.fShownColumns.size(); ++i) ids.push_back(grid.fShownColumns.at(i).fId);
    return ids;
  }

  // The host and the provider are declared before the form and the grid that receive them, so they
  // are also destroyed after them.
  ClientHost host;
  FakeTreeProvider provider;
  TreeGrid grid{nullptr, &provider};
  TTreeGridColSetingsForm form{host};
};

}  // namespace column_settings_dialog_tests
using namespace column_settings_dialog_tests;

TEST_F(ColumnSettingsDialog, ResetColumnsGivesTheNineteenDefaults) {
  struct Row {
    const char* caption;
    int width;
    bool readOnly;
  } expected[] = {
      {"Name", 180, false},        {"PBS/WBS", 64, true},      {"Ref", 64, false},        {"Duration", 64, false},
      {"Start Date", 64, false},   {"End Date", 64, false},    {"Status", 64, true},      {"User", 64, true},
      {"Planned", 50, true},       {"Actual", 50, true},       {"ETC", 50, true},         {"Estimated Effort", 50, false},
      {"EDC", 64, true},           {"Actual Start", 64, true}, {"Actual End", 64, true},  {"Assignments", 64, true},
      {"Managers", 64, true},      {"Predecessors", 64, true}, {"Successors", 64, true},
  };
  // A twentieth column, a hidden one and a move give the reset something to undo.
  addCustomColumn();
  grid.setColumnVisible(3, false);
  onGrid([&] {
    form.MoveDownBtnClick();
    form.ResetBtnClick();
    ASSERT_EQ(form.ListView->itemCount(), 19);
    for (int i = 0; i < 19; ++i) {
      SCOPED_TRACE(expected[i].caption);
      EXPECT_EQ(form.ListView->itemCaption(i).toStdString(), expected[i].caption);
      EXPECT_EQ(form.ListView->subItem(i, 1).toInt(), expected[i].width);
      EXPECT_EQ(form.ListView->subItem(i, 2).toInt(), i) << "id";
      EXPECT_EQ(form.ListView->subItem(i, 3), expected[i].readOnly ? "1" : "0");
      EXPECT_EQ(form.ListView->subItem(i, 4), "0") << "type";
      EXPECT_TRUE(form.ListView->itemChecked(i));
      EXPECT_EQ(form.ListView->itemData(i), 0);
    }
    // Every descriptor is listed again under "Task Details".
    EXPECT_EQ(captions(form.TaskDetailLV), (std::vector<std::string>{"Budget", "Customer", "Risk"}));
    EXPECT_EQ(form.Header->sectionCount(), 19);
    form.OKBtn->click();
  });
  // The grid had 20 columns before OK; the custom one is gone and the hidden "Duration" is shown
  // again.
  EXPECT_EQ(grid.fAllColumns.size(), 19u);
  EXPECT_EQ(shownColumnIds().size(), 19u);
}

TEST_F(ColumnSettingsDialog, UntickingEveryColumnThenOkKeepsName) {
  // "Name" goes to index 1, so the column that OK keeps must be found by its id 0 and not by its
  // position.
  grid.moveColumn(0, true);  // "Name" is not first
  grid.applyColumns(false);
  Ui::ModalResult result = onGrid([&] {
    for (int i = 0; i < form.ListView->itemCount(); ++i) form.ListView->setItemChecked(i, false);
    EXPECT_EQ(form.Header->sectionCount(), 0) << "the preview follows the ticks";
    form.OKBtn->click();
  });
  EXPECT_EQ(result, Ui::ModalResult::Ok);
  EXPECT_EQ(shownColumnIds(), std::vector<int>{0});
  EXPECT_TRUE(grid.fAllColumns.at(1).fVisible);
  EXPECT_EQ(grid.fAllColumns.at(1).fId, 0);
}

TEST_F(ColumnSettingsDialog, OnlyCustomColumnsMoveToTaskDetailsAndUsedDetailsAreNotListed) {
  addCustomColumn();
  onGrid([&] {
    EXPECT_TRUE(form.TaskDetailLV->isVisible());
    EXPECT_EQ(captions(form.TaskDetailLV), (std::vector<std::string>{"Budget", "Risk"}));
    // A built-in column stays.
    form.ListView->setSelectedIndex(1);
    // The button and the drop both try to move row 1, "PBS/WBS", and both must leave the two lists
    // at 20 and 2 rows.
    form.BitBtn1Click();
    form.TaskDetailLVDragDrop(form.ListView, 1);
    EXPECT_EQ(form.ListView->itemCount(), 20);
    EXPECT_EQ(form.TaskDetailLV->itemCount(), 2);
    // The custom column goes back; the item above it is selected.
    form.ListView->setSelectedIndex(19);
    form.BitBtn1Click();
    EXPECT_EQ(form.ListView->itemCount(), 19);
    EXPECT_EQ(form.ListView->selectedIndex(), 18);
    // A returned detail is appended: "Customer" now follows "Risk" instead of taking its old place
    // between the other two.
    EXPECT_EQ(captions(form.TaskDetailLV), (std::vector<std::string>{"Budget", "Risk", "Customer"}));
    // A detail comes in at the end, ticked and selected, as a custom column.
    form.TaskDetailLV->setSelectedIndex(1);
    form.BitBtn2Click();
    ASSERT_EQ(form.ListView->itemCount(), 20);
    EXPECT_EQ(form.ListView->itemCaption(19), "Risk");
    EXPECT_EQ(form.ListView->selectedIndex(), 19);
    EXPECT_TRUE(form.ListView->itemChecked(19));
    // This 19 is the id that custom columns share, not the row number: "Budget" ends at index 1
    // with the same id.
    EXPECT_EQ(form.ListView->subItem(19, 2), "19");
    EXPECT_EQ(form.ListView->itemData(19), kRisk);
    // Dragged onto the list: appended, then moved to the drop place.
    form.ListViewDragDrop(form.TaskDetailLV, 0, 2);
    EXPECT_EQ(form.ListView->itemCaption(2), "Budget");
    EXPECT_EQ(captions(form.TaskDetailLV), (std::vector<std::string>{"Customer"}));
    // Inside the list: to the drop item's place, or the end.
    form.ListViewDragDrop(form.ListView, 0, 3);
    EXPECT_EQ(form.ListView->itemCaption(3), "Name");
    // With -1 as the drop row "Name" goes last, to index 20. The order is then "PBS/WBS",
    // "Budget", "Ref" and so on, with "Risk" at 19.
    form.ListViewDragDrop(form.ListView, 3, -1);
    EXPECT_EQ(form.ListView->itemCaption(20), "Name");
    form.OKBtn->click();
  });
  // The custom columns carry their descriptors' ids.
  const TreeGridColumn& budget = grid.fAllColumns.at(1);  // Name moved away from before it
  EXPECT_EQ(budget.fId, 19);
  EXPECT_EQ(budget.fParam, kBudget);
  EXPECT_EQ(std::string(grid.fAllColumns.at(19).fCaption.c_str()), "Risk");
  EXPECT_EQ(grid.fAllColumns.at(19).fParam, kRisk);
}

TEST_F(ColumnSettingsDialog, ResizingAPreviewSectionUpdatesTheListAndTheWidthEdit) {
  onGrid([&] {
    form.ListView->setSelectedIndex(2);
    EXPECT_EQ(form.WidthLabel->text(), "\"Ref\" Column Width:");
    EXPECT_EQ(form.WidthEdit->text(), "64");
    // The user drags section 1 ("PBS/WBS") wider.
    form.Header->resizeSection(1, 97);
    EXPECT_EQ(form.ListView->subItem(1, 1), "97");
    EXPECT_EQ(form.ListView->selectedIndex(), 1);
    EXPECT_EQ(form.WidthEdit->text(), "97");
    EXPECT_EQ(form.UpDown1->position(), 97);
    // A typed width reaches the preview; the up-down steps it.
    form.WidthEdit->setText("120");
    EXPECT_EQ(form.Header->sectionWidth(1), 120);
    // The step has to start from the typed 120, not from the dragged 97, and must reach the edit,
    // the preview and the list alike.
    form.UpDown1->stepUp();
    EXPECT_EQ(form.WidthEdit->text(), "121");
    EXPECT_EQ(form.Header->sectionWidth(1), 121);
    EXPECT_EQ(form.ListView->subItem(1, 1), "121");
    form.OKBtn->click();
  });
  EXPECT_EQ(grid.fAllColumns.at(1).fWidth, 121);
  EXPECT_EQ(grid.colWidth(1), 121);
}

TEST_F(ColumnSettingsDialog, OkFromEditGridColumnsWritesEverythingBackToTheGrid) {
  // The indicator starts switched on, so that clearing its box in the dialog has an effect to
  // check.
  grid.setRowIndicator(true, true, true);
  onGrid([&] {
    EXPECT_TRUE(form.ShowFixRowChB->isChecked());
    EXPECT_TRUE(form.UseFixedColorChB->isEnabled());
    form.ListView->setSelectedIndex(0);
    form.MoveDownBtnClick();  // Name after PBS/WBS
    EXPECT_EQ(form.ListView->selectedIndex(), 1);
    form.ListView->setItemChecked(2, false);  // Ref
    form.ListView->setSelectedIndex(3);
    form.WidthEdit->setText("77");  // Duration
    form.ShowFixRowChB->setChecked(false);
    EXPECT_FALSE(form.UseFixedColorChB->isEnabled());
    form.OKBtn->click();
  }, false);
  std::vector<int> order;
  for (unsigned i = 0; i < grid.fAllColumns.size(); ++i) order.push_back(grid.fAllColumns.at(i).fId);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_FALSE(grid.fAllColumns.at(2).fVisible);
  EXPECT_EQ(shownColumnIds()[0], 1);
  EXPECT_EQ(shownColumnIds()[2], 3) << "Ref is hidden";
  EXPECT_EQ(grid.fAllColumns.at(3).fWidth, 77);
  // "Duration" has index 3 among all columns but 2 among the shown ones, since "Ref" before it is
  // hidden; colWidth counts the shown ones.
  EXPECT_EQ(grid.colWidth(2), 77);
  EXPECT_FALSE(grid.fShowIndicator);
  EXPECT_EQ(grid.fIndicatorWidth, 0);
}

TEST_F(ColumnSettingsDialog, CancelChangesNothingAndEveryCloseHidesTheDetails) {
  onGrid([&] {
    EXPECT_TRUE(form.TaskDetailLV->isVisible());
    // The edits stay in the form until OK: after Cancel the grid still shows all 19 columns,
    // "Name" included.
    form.ResetBtnClick();
    form.ListView->setItemChecked(0, false);
    form.CancelBtn->click();
  });
  EXPECT_TRUE(form.fCustomDetailMode);
  EXPECT_FALSE(form.TaskDetailLV->isVisible());
  EXPECT_EQ(shownColumnIds().size(), 19u);

  // Without the details: the list and arrows stay hidden, the arrows do nothing.
  onGrid([&] {
    EXPECT_FALSE(form.TaskDetailLV->isVisible());
    EXPECT_FALSE(form.BitBtn1->isVisible());
  }, false);
}

TEST_F(ColumnSettingsDialog, AStoredListStartsFromTheDefaultsAndTakesTheEdits) {
  form.fCustomDetailMode = false;
  // No grid is involved: the form works on its own fColumns, which the test leaves unfilled. There
  // is no fallback Cancel here, so the lambda uses EXPECT, which goes on after a failure and still
  // reaches the OK click.
  QTimer::singleShot(0, &form, [&] {
    EXPECT_EQ(form.ListView->itemCount(), 19);
    EXPECT_EQ(form.TaskDetailLV->itemCount(), 3);
    form.TaskDetailLV->setSelectedIndex(2);
    form.BitBtn2Click();
    form.OKBtn->click();
  });
  ASSERT_EQ(form.editColumnList(), Ui::ModalResult::Ok);
  ASSERT_EQ(form.fColumns.size(), 20u);
  EXPECT_EQ(form.fColumns[19].fParam, kRisk);
  EXPECT_EQ(form.fColumns[19].fId, 19);
}

TEST_F(ColumnSettingsDialog, WritesAPictureOfTheDialogWithACustomColumn) {
  addCustomColumn();
  grid.setColumnVisible(6, false);
  onGrid([&] {
    form.ListView->setSelectedIndex(19);
    // Pending events are handled first, so that the selection and layout are up to date in the
    // picture. The test only checks that a picture can be taken and saved; it compares no pixels.
    QApplication::processEvents();
    QPixmap picture = form.grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/column_settings_dialog.png"));
  });
}
