// The designer's lists: several columns moved at once, the four pop-up
// menus with their items, the width's up-down of the formula dialog and the
// groups with their icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include "DialogTestSupport.h"
#include "IconsEditor.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "Ui/UpDown.h"

namespace designer_lists_tests {

using namespace ReportDesignDialogs;

class designer_lists : public DialogTest::DialogFixture {
protected:
  void SetUp() override {
    DialogTest::DialogFixture::SetUp();
    form = NewReportDesignForm;
    form->fDesign = newDesign();
    form->FormShow();
    // Projects, with Tasks below.
    whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(2, true); }, Ui::ModalResult::Ok);
    form->NodeSubItems->execute();
    form->fTree->setCurrentItem(form->fTree->topLevelItem(0));
    whenShown(*AddSubItemForm, [] { AddSubItemForm->RepIterChLB->setItemChecked(0, true); }, Ui::ModalResult::Ok);
    form->NodeSubItems->execute();
  }
  static std::vector<std::string> captions(const Ui::TListView* list) {
    std::vector<std::string> out;
    for (int row = 0; row < list->itemCount(); ++row) out.push_back(list->itemCaption(row).toStdString());
    return out;
  }
  static std::vector<std::string> captions(const std::vector<ColAtr>& columns) {
    std::vector<std::string> out;
    for (const ColAtr& c : columns) out.push_back(c.caption);
    return out;
  }
  // The visible items of a pop-up menu, as a user sees them ('&' left out).
  static std::vector<std::string> shownItems(const Ui::TPopupMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->count(); ++i)
      if (menu->item(i)->isVisible()) out.push_back(menu->item(i)->text().remove('&').toStdString());
    return out;
  }
  // A right click in the view's viewport opens the menu.
  static QMenu* openedBy(QWidget* viewport) {
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }

  TNewReportDesignForm* form = nullptr;
};

TEST_F(designer_lists, SeveralSelectedColumnsMoveAtOnceInListOrder) {
  ASSERT_GE(form->ZipColLV->itemCount(), 5);
  const std::vector<std::string> available = captions(form->ZipColLV);
  // Three available fields chosen at once, out of order: they come in list order.
  form->ZipColLV->setSelectedIndexes({4, 1, 2});
  EXPECT_EQ(form->ZipColLV->selectedIndexes(), (std::vector<int>{1, 2, 4}));
  form->AddAvailableColAction->execute();
  EXPECT_EQ(captions(form->model().columns.selected),
            (std::vector<std::string>{"Name", available[1], available[2], available[4]}));
  EXPECT_EQ(captions(form->ColLV), captions(form->model().columns.selected));
  EXPECT_EQ(form->ColLV->selectedIndexes(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(form->ZipColLV->itemCount(), static_cast<int>(available.size()) - 3);

  // Two timesheet values at once switch the time frame to Daily.
  ASSERT_GE(form->ValueLV->itemCount(), 2);
  const std::vector<std::string> values = captions(form->ValueLV);
  form->ValueLV->setSelectedIndexes({0, 1});
  form->AddTimesheetColAction->execute();
  EXPECT_EQ(form->ColLV->itemCount(), 6);
  EXPECT_EQ(form->ColLV->itemCaption(4).toStdString(), values[0]);
  EXPECT_EQ(form->ColLV->itemCaption(5).toStdString(), values[1]);
  EXPECT_EQ(form->TimeFrameRG->itemIndex(), tfDaily);

  // Two chosen columns go out at once, each to its own list; the rest keep their order.
  form->ColLV->setSelectedIndexes({2, 5});
  form->ColsOutAction->execute();
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"Name", available[1], available[4], values[0]}));
  EXPECT_EQ(form->ValueLV->itemCount(), static_cast<int>(values.size()) - 1);
  EXPECT_EQ(form->ZipColLV->itemCount(), static_cast<int>(available.size()) - 2);
}

TEST_F(designer_lists, EachListHasItsPopupMenuAndItsItemsRunTheirCommands) {
  EXPECT_EQ(shownItems(form->PopupMenu1),
            (std::vector<std::string>{"Add Items", "Remove Item", "Move Up", "Move Down"}));
  EXPECT_EQ(form->PopupMenu1->count(), 6);  // Item Font and Back Ground Color stay hidden
  EXPECT_EQ(shownItems(form->ColPM),
            (std::vector<std::string>{"Move Up", "Move Down", "Selected Column Out", "Add Calculating Column",
                                      "Edit Calculating Column", "Remove Calculating Column"}));
  EXPECT_EQ(shownItems(form->PopupMenu2), (std::vector<std::string>{"Add Available Column"}));
  EXPECT_EQ(shownItems(form->PopupMenu3), (std::vector<std::string>{"Add Timesheet Value Column"}));

  // A right click opens each list's own menu.
  const std::pair<QWidget*, Ui::TPopupMenu*> owners[] = {
      {form->fTree->viewport(), form->PopupMenu1},
      {form->ColLV->currentView()->viewport(), form->ColPM},
      {form->ZipColLV->currentView()->viewport(), form->PopupMenu2},
      {form->ValueLV->currentView()->viewport(), form->PopupMenu3}};
  for (auto [viewport, menu] : owners) {
    EXPECT_EQ(openedBy(viewport), menu->menu()) << menu->objectName().toStdString();
    menu->menu()->hide();
  }

  // The items run the commands: Move Up on the selected columns, Remove
  // Calculating Column only on a calculated one, Remove Item on a level.
  form->ZipColLV->setSelectedIndexes({0, 1});
  form->PopupMenu2->item(0)->trigger();
  ASSERT_EQ(form->ColLV->itemCount(), 3);
  const std::string moved = form->ColLV->itemCaption(2).toStdString();
  form->ColLV->setSelectedIndex(2);
  openedBy(form->ColLV->currentView()->viewport());
  EXPECT_FALSE(form->ColPM->item(5)->isEnabled());
  form->ColPM->menu()->hide();
  form->ColPM->item(0)->trigger();
  EXPECT_EQ(form->ColLV->itemCaption(1).toStdString(), moved);
  EXPECT_EQ(form->ColLV->selectedIndexes(), std::vector<int>{1});
  QTreeWidgetItem* tasks = form->fTree->topLevelItem(0)->child(0);
  form->fTree->setCurrentItem(tasks);
  openedBy(form->fTree->viewport());
  EXPECT_TRUE(form->PopupMenu1->item(1)->isEnabled());
  form->PopupMenu1->menu()->hide();
  form->PopupMenu1->item(1)->trigger();
  EXPECT_EQ(form->fTree->topLevelItem(0)->childCount(), 0);
}

TEST_F(designer_lists, TheWidthUpDownStepsTheEditWithinZeroToAHundred) {
  TCreateFormulaForm& dialog = *CreateFormulaForm;
  ASSERT_NE(dialog.UpDown1, nullptr);
  EXPECT_EQ(dialog.UpDown1->min(), 0);
  EXPECT_EQ(dialog.UpDown1->max(), 100);
  dialog.fEditedItem = nullptr;
  dialog.FormShow();
  dialog.UpDown1->stepUp();
  EXPECT_EQ(dialog.WidhtEdit->text(), "65");
  for (int i = 0; i < 40; ++i) dialog.UpDown1->stepUp();
  EXPECT_EQ(dialog.WidhtEdit->text(), "100");  // no wrap
  ColAtr edited;
  edited.kind = ReportAttrib::Calculated;
  edited.width = 3;
  edited.caption = "Left";
  dialog.fEditedItem = &edited;
  dialog.FormShow();
  for (int i = 0; i < 5; ++i) dialog.UpDown1->stepDown();
  EXPECT_EQ(dialog.WidhtEdit->text(), "0");
  dialog.fEditedItem = nullptr;
}

TEST_F(designer_lists, TheGroupListShowsEachGroupWithItsIcon) {
  TIconsEdit icons;
  IconsEdit = &icons;
  form->FormShow();
  IconsEdit = nullptr;
  ASSERT_GT(form->ManagerCB->count(), 0);
  for (int i = 0; i < form->ManagerCB->count(); ++i)
    EXPECT_FALSE(form->ManagerCB->itemIcon(i).isNull()) << form->ManagerCB->itemText(i).toStdString();
}

}  // namespace designer_lists_tests
