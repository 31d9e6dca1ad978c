// The designer's lists: several columns moved at once, the four pop-up
// menus with their items, the width's up-down of the formula dialog and the
// groups with their icons; drops, moves of a whole selection, a typed width
// stepped by the arrows and a width that is no number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include "DialogTestSupport.h"
#include "GuardedCall.h"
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

class designer_lists_more : public designer_lists {
protected:
  // The available field with this caption, chosen alone.
  void chooseAvailable(std::initializer_list<const char*> names) {
    std::vector<int> rows;
    for (const char* name : names) {
      const std::vector<std::string> all = captions(form->ZipColLV);
      const auto it = std::find(all.begin(), all.end(), name);
      ASSERT_NE(it, all.end()) << name;
      rows.push_back(static_cast<int>(it - all.begin()));
    }
    form->ZipColLV->setSelectedIndexes(rows);
  }
  std::vector<std::string> headerCaptions() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->Header->sectionCount(); ++i) out.push_back(form->Header->sectionText(i).toStdString());
    return out;
  }
  // Name and then PBS, Reference and Status.
  void fourColumns() {
    chooseAvailable({"PBS", "Reference", "Status"});
    form->AddAvailableColAction->execute();
    ASSERT_EQ(captions(form->ColLV), (std::vector<std::string>{"Name", "PBS", "Reference", "Status"}));
  }
};

// What lands where: a drop below the items goes last, a drop on an item
// puts every dragged column before it, in order, and they stay selected.
TEST_F(designer_lists_more, DroppedColumnsLandWhereTheyAreDroppedInOrder) {
  // From the available fields, on the empty area.
  chooseAvailable({"Planned Start"});
  form->ColLV->OnDragDrop(form->ZipColLV, form->ZipColLV->selectedIndex(), -1);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"Name", "Planned Start"}));
  EXPECT_EQ(form->ColLV->selectedIndexes(), std::vector<int>{1});
  // A timesheet value, likewise.
  const std::string value = form->ValueLV->itemCaption(0).toStdString();
  form->ValueLV->setSelectedIndex(0);
  form->ColLV->OnDragDrop(form->ValueLV, 0, -1);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"Name", "Planned Start", value}));
  // Two fields on the first column: both before it.
  chooseAvailable({"PBS", "Status"});
  form->ColLV->OnDragDrop(form->ZipColLV, form->ZipColLV->selectedIndex(), 0);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"PBS", "Status", "Name", "Planned Start", value}));
  EXPECT_EQ(form->ColLV->selectedIndexes(), (std::vector<int>{0, 1}));
  EXPECT_EQ(headerCaptions(), captions(form->ColLV));

  // Within the list: two chosen columns to the end, then back up before Name.
  form->ColLV->setSelectedIndexes({0, 3});
  form->ColLV->OnDragDrop(form->ColLV, 0, -1);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"Status", "Name", value, "PBS", "Planned Start"}));
  EXPECT_EQ(form->ColLV->selectedIndexes(), (std::vector<int>{3, 4}));
  form->ColLV->OnDragDrop(form->ColLV, 3, 1);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"Status", "PBS", "Planned Start", "Name", value}));
  EXPECT_EQ(form->ColLV->selectedIndexes(), (std::vector<int>{1, 2}));
  // One column down onto another goes after it, as it always did.
  form->ColLV->setSelectedIndex(0);
  form->ColLV->OnDragDrop(form->ColLV, 0, 2);
  EXPECT_EQ(captions(form->ColLV), (std::vector<std::string>{"PBS", "Planned Start", "Status", "Name", value}));
  EXPECT_EQ(headerCaptions(), captions(form->ColLV));
}

TEST_F(designer_lists_more, EveryCommandMovesTheWholeSelectionAndKeepsItSelected) {
  fourColumns();
  using Rows = std::vector<int>;
  using Names = std::vector<std::string>;
  struct Step {
    Ui::Action* action;
    Names after;
    Rows selected;
  };
  form->ColLV->setSelectedIndexes({1, 3});
  const Step steps[] = {
      {form->ColMoveUpAction, {"PBS", "Name", "Status", "Reference"}, {0, 2}},
      // The first stays at the top; the other still moves.
      {form->ColMoveUpAction, {"PBS", "Status", "Name", "Reference"}, {0, 1}},
      {form->ColMoveDownAction, {"Name", "PBS", "Status", "Reference"}, {1, 2}},
      {form->ColMoveDownAction, {"Name", "Reference", "PBS", "Status"}, {2, 3}},
      // Nothing below the last: both stay, still selected.
      {form->ColMoveDownAction, {"Name", "Reference", "PBS", "Status"}, {2, 3}},
  };
  for (const Step& step : steps) {
    step.action->execute();
    EXPECT_EQ(captions(form->ColLV), step.after) << step.action->objectName().toStdString();
    EXPECT_EQ(form->ColLV->selectedIndexes(), step.selected);
    EXPECT_EQ(headerCaptions(), step.after);
  }
  // Taken out, they are the selection of the list they went to.
  form->ColsOutAction->execute();
  std::vector<std::string> chosen;
  for (int row : form->ZipColLV->selectedIndexes()) chosen.push_back(form->ZipColLV->itemCaption(row).toStdString());
  EXPECT_EQ(chosen, (Names{"PBS", "Status"}));
}

// The arrows step from the width the user typed, as the platform's spin
// reads its text box first.
TEST_F(designer_lists_more, TheWidthArrowsStepFromATypedWidth) {
  TCreateFormulaForm& dialog = *CreateFormulaForm;
  dialog.fEditedItem = nullptr;
  dialog.FormShow();
  dialog.WidhtEdit->setText("90");
  dialog.UpDown1->stepUp();
  EXPECT_EQ(dialog.WidhtEdit->text().toStdString(), "91");
  dialog.WidhtEdit->setText("7");
  dialog.UpDown1->stepDown();
  EXPECT_EQ(dialog.WidhtEdit->text().toStdString(), "6");
}

// A width that is no number is told with the field's name; the dialog stays
// open with everything typed and the designer adds nothing.
TEST_F(designer_lists_more, ABadWidthKeepsTheDialogOpenWithItsTexts) {
  std::vector<std::string> shown;
  ClientProgram::setHandlerErrorReporter([&](const std::string& text) { shown.push_back(text); });
  const std::size_t before = form->model().columns.selected.size();
  TCreateFormulaForm& dialog = *CreateFormulaForm;
  struct Case {
    const char* width;
    const char* shown;
  };
  const Case cases[] = {{"abc", "Width: 'abc' is not a valid integer value"},
                        {"", "Width: '' is not a valid integer value"},
                        {"-5", "Width: -5 is not between 0 and 65535"},
                        {"70000", "Width: 70000 is not between 0 and 65535"}};
  for (const Case& c : cases) {
    shown.clear();
    bool stayed = false;
    whenShown(dialog, [&] {
      dialog.CaptionEdit->setText("Left");
      dialog.WidhtEdit->setText(c.width);
      dialog.FormulaEdit->setText("Planned_Effort-Actual_Effort");
      dialog.OKBtn->click();
      stayed = dialog.modalResult() != Ui::ModalResult::Ok && dialog.isVisible();
      EXPECT_EQ(dialog.CaptionEdit->text(), "Left");
      EXPECT_EQ(dialog.WidhtEdit->text(), c.width);
      EXPECT_EQ(dialog.FormulaEdit->text(), "Planned_Effort-Actual_Effort");
      EXPECT_EQ(dialog.focusWidget(), dialog.WidhtEdit);
    }, Ui::ModalResult::Cancel);
    form->AddClcColAction->execute();
    EXPECT_TRUE(stayed) << c.width;
    EXPECT_EQ(shown, std::vector<std::string>{c.shown});
  }
  EXPECT_EQ(form->model().columns.selected.size(), before);
  // A good width is taken.
  whenShown(dialog, [&] {
    dialog.WidhtEdit->setText(" 90 ");
    dialog.FormulaEdit->setText("Planned_Effort-Actual_Effort");
  }, Ui::ModalResult::Ok);
  form->AddClcColAction->execute();
  ASSERT_EQ(form->model().columns.selected.size(), before + 1);
  EXPECT_EQ(form->model().columns.selected.back().width, 90);
  ClientProgram::setHandlerErrorReporter(nullptr);
}

}  // namespace designer_lists_tests
