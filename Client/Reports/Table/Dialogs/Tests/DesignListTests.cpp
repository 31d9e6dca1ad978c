// The list of table report designs: the buttons' rules, default titles,
// moves in the stored list and Create with and without the designer's OK.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"

namespace design_list_tests {

class table_design_list : public DialogTest::DialogFixture {
protected:
  TReportDesignListForm& form() { return *ReportDesignListForm; }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < designs()->size(); ++i) out.push_back(designs()->at(i)->title().c_str());
    return out;
  }
  void clearList() {
    inBlock([&] {
      while (designs()->size() > 0) designs()->removeAt(0);
    });
  }
  std::vector<bool> buttons() {
    return {form().EditBtn->isEnabled(), form().RemoveBtn->isEnabled(), form().MoveUpBtn->isEnabled(),
            form().MoveDownBtn->isEnabled()};
  }
  // Create, the designer answering `result` after the level picker chose Projects.
  void create(Ui::ModalResult result) {
    whenShown(*NewReportDesignForm, [] {}, result);
    form().CreateBtnClick();
  }
};

TEST_F(table_design_list, EmptyListTitlesAndRepeatedTitles) {
  clearList();
  form().FormShow();
  EXPECT_EQ(form().ListView->itemCount(), 0);
  EXPECT_EQ(buttons(), std::vector<bool>(4, false));
  // The designer cannot answer OK without a level; a new design with one is
  // stored through the list's own steps.
  inBlock([&] { designs()->append(newTableReportDesign(*designs())); });
  inBlock([&] { designs()->append(newTableReportDesign(*designs())); });
  EXPECT_EQ(titles(), (std::vector<std::string>{"Report Design0", "Report Design1"}));
  form().FormShow();
  form().ListView->setSelectedIndex(0);
  form().RemoveBtnClick();
  inBlock([&] { designs()->append(newTableReportDesign(*designs())); });
  EXPECT_EQ(titles(), (std::vector<std::string>{"Report Design1", "Report Design1"}));
}

TEST_F(table_design_list, ButtonRulesByPositionAndMovesReorderTheStoredList) {
  form().FormShow();
  ASSERT_EQ(titles().size(), 3u);
  const std::vector<std::string> before = titles();
  form().ListView->setSelectedIndex(0);
  EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, true}));
  form().ListView->setSelectedIndex(1);
  EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, true}));
  form().ListView->setSelectedIndex(2);
  EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, false}));
  form().MoveUpBtnClick();
  EXPECT_EQ(titles(), (std::vector<std::string>{before[0], before[2], before[1]}));
  EXPECT_EQ(form().ListView->selectedIndex(), -1);
  EXPECT_EQ(buttons(), std::vector<bool>(4, false));
  form().ListView->setSelectedIndex(0);
  form().MoveDownBtnClick();
  EXPECT_EQ(titles(), (std::vector<std::string>{before[2], before[0], before[1]}));
  EXPECT_EQ(form().ListView->itemCaption(0).toStdString(), before[2]);
}

TEST_F(table_design_list, CancelAfterCreateDeletesTheDesignOkListsIt) {
  form().FormShow();
  const std::vector<std::string> before = titles();
  create(Ui::ModalResult::Cancel);
  EXPECT_EQ(titles(), before);
  EXPECT_EQ(form().ListView->itemCount(), 3);

  // OK: the designer stored a level, the list appends the design.
  NewReportDesignForm->OnShow = [] {
    QTimer::singleShot(0, NewReportDesignForm, [] {
      whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(2, true); }, Ui::ModalResult::Ok);
      NewReportDesignForm->NodeSubItemsExecute();
      NewReportDesignForm->Button5Click();
    });
  };
  form().CreateBtnClick();
  ASSERT_EQ(titles().size(), 4u);
  EXPECT_EQ(titles().back(), "Report Design3");
  EXPECT_EQ(form().ListView->itemCount(), 4);
}

}  // namespace design_list_tests
