// List views with check boxes, item numbers and moves; the header control;
// the up-down control with its edit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

#include "Ui/Application.h"
#include "Ui/HeaderControl.h"
#include "Ui/ListView.h"
#include "Ui/UpDown.h"

using namespace Ui;

namespace list_header_up_down_tests {

class ListHeaderUpDown : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
};

}  // namespace list_header_up_down_tests
using namespace list_header_up_down_tests;

TEST_F(ListHeaderUpDown, ListViewItemsKeepChecksDataAndSubItemsWhenMoved) {
  TListView lv(nullptr, "Lv");
  lv.setViewStyle(TListView::Report);
  lv.addColumn("Caption", 100);
  lv.addColumn("Width", 50);
  lv.setCheckBoxes(true);
  std::vector<int> changed;
  // The handler is set before the rows are filled, so the empty list checked below proves that
  // adding items and setting their data stays silent.
  lv.OnItemChanged = [&](int row) { changed.push_back(row); };
  for (const char* name : {"a", "b", "c"}) {
    int row = lv.addItem(name);
    // The value needs more than 32 bits, so a narrower store would lose its upper part.
    lv.setItemData(row, 0x100000000LL + row);
    lv.setSubItem(row, 1, QString::number(row * 10));
    // The list has only two columns. A sub-item at index 3 is still kept with the row and moves
    // with it, but the report view hides its column.
    lv.setSubItem(row, 3, "hidden");
  }
  EXPECT_TRUE(changed.empty()) << "filling is not a change";
  lv.setItemChecked(0, true);
  EXPECT_EQ(changed, std::vector<int>{0});
  lv.setSubItem(0, 0, "A");
  EXPECT_EQ(lv.itemCaption(0), "A");
  EXPECT_TRUE(lv.itemChecked(0)) << "a new caption keeps the check";

  // The row ends up at index 2: A, b, c becomes b, c, A. Row 0 is then the unchecked b, and
  // removing it leaves c in front.
  lv.moveItem(0, 2);
  EXPECT_EQ(lv.itemCaption(2), "A");
  EXPECT_TRUE(lv.itemChecked(2));
  EXPECT_FALSE(lv.itemChecked(0));
  EXPECT_EQ(lv.itemData(2), 0x100000000LL);
  EXPECT_EQ(lv.subItem(2, 1), "0");
  EXPECT_EQ(lv.subItem(2, 3), "hidden");
  // The cast is valid only while the Report style set above is in force, because the current view
  // depends on the style.
  auto* report = static_cast<QTreeView*>(lv.currentView());
  EXPECT_TRUE(report->isColumnHidden(3)) << "sub-items past the columns are not shown";
  EXPECT_FALSE(report->isColumnHidden(1));
  lv.removeItem(0);
  EXPECT_EQ(lv.itemCount(), 2);
  EXPECT_EQ(lv.itemCaption(0), "c");
}

TEST_F(ListHeaderUpDown, ListViewCheckBoxesTurnedOffLeaveNoBoxOnTheRows) {
  TListView lv(nullptr, "Lv");
  lv.setCheckBoxes(true);
  lv.addItem("a");
  lv.addItem("b");
  lv.setItemChecked(1, true);
  // Row 1 is checked and row 0 is not, so both kinds of row have to lose their stored state, not
  // just the flag that lets a user change it.
  lv.setCheckBoxes(false);
  for (int row = 0; row < 2; ++row) {
    const QModelIndex index = lv.model()->index(row, 0);
    // A view draws a box for any check state, checkable or not.
    EXPECT_FALSE(index.data(Qt::CheckStateRole).isValid()) << row;
    EXPECT_FALSE(lv.model()->flags(index) & Qt::ItemIsUserCheckable) << row;
  }
  lv.setCheckBoxes(true);
  EXPECT_FALSE(lv.itemChecked(1)) << "boxes come back unchecked";
  EXPECT_TRUE(lv.model()->index(1, 0).data(Qt::CheckStateRole).isValid());
}

TEST_F(ListHeaderUpDown, HeaderSectionsReportUserResizesOnly) {
  THeaderControl header(nullptr, "Header");
  std::vector<std::pair<int, int>> resized;
  header.OnSectionResize = [&](int s, int w) { resized.push_back({s, w}); };
  header.addSection("One", 40);
  header.addSection("Two", 60);
  // A width set through this method is not reported, while resizeSection() below is. The total
  // becomes 45 + 60 = 105.
  header.setSectionWidth(0, 45);
  EXPECT_TRUE(resized.empty());
  EXPECT_EQ(header.totalWidth(), 105);
  header.resizeSection(1, 70);  // as a drag of the border does
  EXPECT_EQ(resized, (std::vector<std::pair<int, int>>{{1, 70}}));
  EXPECT_EQ(header.sectionText(1), "Two");
  header.clearSections();
  EXPECT_EQ(header.sectionCount(), 0);
}

// A caption wider than its section shows its start with an ellipsis, left
// aligned; widened, the section shows it whole.
TEST_F(ListHeaderUpDown, HeaderCaptionsCutAtTheirEndOnly) {
  THeaderControl header(nullptr, "Header");
  header.addSection("Planned Start", 40);
  // Reads what the model hands to the view at the time of the call. The shortened caption exists
  // only there; sectionText() keeps the full text.
  const auto shown = [&] { return header.model()->headerData(0, Qt::Horizontal).toString(); };
  EXPECT_TRUE(shown().startsWith("Pla")) << shown().toStdString();
  EXPECT_TRUE(shown().endsWith(QChar(0x2026))) << shown().toStdString();
  EXPECT_EQ(header.sectionText(0), "Planned Start");
  EXPECT_TRUE(header.defaultAlignment() & Qt::AlignLeft);
  // Widening has to produce the whole caption again, so the cut must be worked out from the full
  // text and the current width.
  header.resizeSection(0, 300);
  EXPECT_EQ(shown(), "Planned Start");
  header.clearSections();
  EXPECT_EQ(header.sectionCount(), 0);
}

TEST_F(ListHeaderUpDown, UpDownStepsWithinItsRangeAndWritesTheEdit) {
  QLineEdit edit;
  TUpDown upDown(nullptr, "UpDown1");
  upDown.setRange(0, 1600);
  upDown.setAssociate(&edit);
  // One below the maximum: the first step reaches 1600 and the second has to stay there.
  upDown.setPosition(1599);
  EXPECT_TRUE(edit.text().isEmpty()) << "setting the position leaves the edit";
  upDown.stepUp();
  upDown.stepUp();
  EXPECT_EQ(upDown.position(), 1600);
  EXPECT_EQ(edit.text(), "1600");
  // The edit is emptied so that the "0" checked at the end can only come from stepDown(), which
  // writes the edit even though the position stays at the minimum.
  edit.clear();
  upDown.setPosition(-5);
  EXPECT_EQ(upDown.position(), 0);
  upDown.stepDown();
  EXPECT_EQ(edit.text(), "0");
}

// A step starts from the number typed in the edit, kept within the range;
// text that is no number leaves the last position.
TEST_F(ListHeaderUpDown, UpDownStepsFromTheNumberTypedInItsEdit) {
  struct Case {
    const char* typed;
    int step;
    const char* shown;
  };
  // A typed 150 is first brought down to 100, so a step up stays at 100 and a step down gives 99.
  // Spaces around 42 are ignored. "abc", an empty text, "4.5" and a number too large for an int
  // all count as no number, so the step starts from position 64 and gives 65 or 63.
  const Case cases[] = {{"90", +1, "91"},  {"7", -1, "6"},    {" 42 ", +1, "43"}, {"150", +1, "100"},
                        {"150", -1, "99"}, {"-5", -1, "0"},   {"abc", +1, "65"},  {"", -1, "63"},
                        {"4.5", +1, "65"}, {"99999999999", +1, "65"}};
  for (const Case& c : cases) {
    QLineEdit edit;
    TUpDown upDown(nullptr, "UpDown1");
    upDown.setRange(0, 100);
    upDown.setAssociate(&edit);
    // This is the fallback for text that is no number. Each case gets a new edit and control, so
    // no position carries over from the case before.
    upDown.setPosition(64);
    edit.setText(c.typed);
    c.step > 0 ? upDown.stepUp() : upDown.stepDown();
    EXPECT_EQ(edit.text().toStdString(), c.shown) << "typed '" << c.typed << "'";
    EXPECT_EQ(upDown.position(), edit.text().toInt()) << c.typed;
  }
}
