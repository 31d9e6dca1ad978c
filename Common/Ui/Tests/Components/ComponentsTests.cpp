/*
 * Checks how components register with the form that owns them, how they are listed and found by
 * name, and how single controls keep their state. Most tests build a new TSampleForm and rely on
 * what its constructor sets up: 17 named components in a fixed order, two actions, and Customer
 * objects attached to a combo box. Adding, removing or reordering controls there changes the
 * expected list and the counts used here.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SampleForm.h"
#include "Ui/Application.h"
#include "Ui/Components.h"
#include "Ui/GuardedPtr.h"

using namespace Ui;

namespace components_tests {

class Components : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
};

// Turns the components into pairs of name and class, so that one comparison covers order, names
// and classes together. componentClassName gives the layer's name, such as "TAction" for a
// Ui::Action, not the C++ type's name.
std::vector<std::pair<std::string, std::string>> listed(const QObject* form) {
  std::vector<std::pair<std::string, std::string>> out;
  for (QObject* c : components(form)) out.emplace_back(c->objectName().toStdString(), componentClassName(c));
  return out;
}

}  // namespace components_tests
using namespace components_tests;

TEST_F(Components, AreEnumeratedInCreationOrderWithNameAndExactClass) {
  TSampleForm form;
  // The list is flat: tool buttons and the controls on tab sheets appear in the order they were
  // created, although their direct parents are other controls.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"NewAction", "TAction"},       {"DeleteAction", "TAction"},  {"TopPanel", "TPanel"},
      {"ToolBar", "TToolBar"},        {"NewBtn", "TToolButton"},    {"DeleteBtn", "TToolButton"},
      {"NameLabel", "TLabel"},        {"NameEdit", "TEdit"},        {"UserCb", "TComboBox"},
      {"Pages", "TPageControl"},      {"GeneralSheet", "TTabSheet"}, {"ListSheet", "TTabSheet"},
      {"ItemsLv", "TListView"},       {"KindRg", "TRadioGroup"},    {"ValuesGrid", "TStringGrid"},
      {"StartDtp", "TDateTimePicker"}, {"OKBtn", "TBitBtn"},
  };
  EXPECT_EQ(listed(&form), expected);
  EXPECT_EQ(componentClassName(&form), "TSampleForm");
  EXPECT_EQ(form.objectName(), "SampleForm");
}

TEST_F(Components, StayWithTheirOwnerWhenMovedToAnotherParent) {
  TSampleForm form;
  Form other("OtherForm");
  // The tool bar panel of an MDI view moves into the frame while maximised.
  form.TopPanel->setParent(&other);
  // Ownership is separate from the Qt parent, so the panel is still found through the form that
  // created it and not through its new parent.
  EXPECT_EQ(findComponent(&form, "TopPanel"), form.TopPanel);
  EXPECT_EQ(findComponent(&other, "TopPanel"), nullptr);
  EXPECT_EQ(listed(&form).size(), 17u);
  // The panel goes back before the scope ends. The other form is destroyed first, and a Qt parent
  // deletes its children.
  form.TopPanel->setParent(&form);
}

TEST_F(Components, AreFoundByNameWithinTheirForm) {
  TSampleForm form;
  for (QObject* c : components(&form))
    EXPECT_EQ(findComponent(&form, c->objectName().toStdString()), c) << c->objectName().toStdString();
  EXPECT_EQ(findComponent(&form, "NoSuchControl"), nullptr);
  // An empty name matches nothing, although items without a name may exist on a form.
  EXPECT_EQ(findComponent(&form, ""), nullptr);
  TSampleForm second;
  EXPECT_EQ(findComponent(&second, "UserCb"), second.UserCb);
  EXPECT_NE(findComponent(&second, "UserCb"), form.UserCb);
}

TEST_F(Components, DeletedOnesLeaveTheListAndASecondOfOneNameIsRefused) {
  TSampleForm form;
  delete form.NameEdit;
  EXPECT_EQ(findComponent(&form, "NameEdit"), nullptr);
  EXPECT_EQ(listed(&form).size(), 16u);
  // The name is taken, so the constructor itself throws. The count of 18 below, 16 left after the
  // deletion plus two unnamed items, shows that the refused label left no entry.
  EXPECT_THROW(TLabel(&form, "NameLabel"), std::logic_error);
  // Items made at run time have no names; any number of them is fine.
  new TMenuItem(&form, "", "one");
  new TMenuItem(&form, "", "two");
  EXPECT_EQ(listed(&form).size(), 18u);
}

TEST_F(Components, AGuardedFormPointerIsNullOnceTheFormIsGone) {
  GuardedPtr<TSampleForm> SampleForm = new TSampleForm;
  // This one guards a control inside the form, to show that the controls are destroyed with it.
  GuardedPtr<TComboBox> combo = SampleForm->UserCb;
  ASSERT_TRUE(SampleForm);
  delete SampleForm.data();
  EXPECT_TRUE(SampleForm.isNull());
  EXPECT_TRUE(combo.isNull());

  // A form that frees itself on close goes on the next event loop turn.
  SampleForm = new TSampleForm;
  // The handler receives the close action by reference, and what it writes there decides what
  // becomes of the form.
  SampleForm->OnClose = [](CloseAction& a) { a = CloseAction::Free; };
  SampleForm->showForm();
  SampleForm->close();
  // The test runs no event loop, so the deferred deletion is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(SampleForm.isNull());
}

TEST_F(Components, AComboBoxItemCarriesItsObject) {
  TSampleForm form;
  EXPECT_EQ(form.UserCb->object(0), &form.alice);
  EXPECT_EQ(form.UserCb->object(1), &form.bob);
  // Item 2 was added without an object. Indexes 3 and -1 are out of range and give null too, so a
  // caller cannot tell the two cases apart by the result.
  EXPECT_EQ(form.UserCb->object(2), nullptr);
  EXPECT_EQ(form.UserCb->object(3), nullptr);
  EXPECT_EQ(form.UserCb->object(-1), nullptr);
  form.UserCb->setStyle(TComboBox::DropDownList);
  EXPECT_EQ(form.UserCb->style(), TComboBox::DropDownList);
}

TEST_F(Components, AListViewKeepsColumnsItemsAndSelectionInEachOfItsStyles) {
  TSampleForm form;
  TListView& lv = *form.ItemsLv;
  // Items, objects, image index and selection are set once before the loop, so each change of
  // style has to carry them over.
  lv.addItem("Design", &form.alice, 3);
  lv.setSubItem(0, 1, "Mon");
  lv.addItem("Build", &form.bob);
  lv.setSelectedIndex(1);
  for (int style : {0, 1, 2, 3}) {
    lv.setViewStyle(style);
    SCOPED_TRACE(style);
    EXPECT_EQ(lv.viewStyle(), style);
    EXPECT_EQ(lv.columnCount(), 2);
    EXPECT_EQ(lv.columnCaption(1), "Start");
    EXPECT_EQ(lv.itemCount(), 2);
    EXPECT_EQ(lv.itemCaption(0), "Design");
    EXPECT_EQ(lv.subItem(0, 1), "Mon");
    EXPECT_EQ(lv.itemObject(0), &form.alice);
    EXPECT_EQ(lv.itemImageIndex(0), 3);
    EXPECT_EQ(lv.itemObject(1), &form.bob);
    EXPECT_EQ(lv.selectedIndex(), 1);
  }
  lv.setViewStyle(7);  // a stored tag out of range
  EXPECT_EQ(lv.viewStyle(), TListView::Report);
  // Setting the caption column's text keeps the item's object.
  lv.setSubItem(0, 0, "Design 2");
  EXPECT_EQ(lv.itemObject(0), &form.alice);
}

TEST_F(Components, ARadioGroupChecksOneItemAtATime) {
  TSampleForm form;
  TRadioGroup& rg = *form.KindRg;
  // An index of -1 means that no item is checked; it is the initial state and can also be set
  // again.
  EXPECT_EQ(rg.itemIndex(), -1);
  rg.setItemIndex(1);
  EXPECT_EQ(rg.itemIndex(), 1);
  rg.setItemIndex(0);
  EXPECT_EQ(rg.itemIndex(), 0);
  EXPECT_FALSE(rg.button(1)->isChecked());
  rg.setItemIndex(-1);
  EXPECT_EQ(rg.itemIndex(), -1);
  rg.setColumns(2);
  rg.setItems({"A", "B", "C"});
  EXPECT_EQ(rg.items(), QStringList({"A", "B", "C"}));
}

TEST_F(Components, ToolButtonsFollowTheirActions) {
  TSampleForm form;
  EXPECT_EQ(form.NewBtn->defaultAction(), form.NewAction);
  EXPECT_EQ(form.NewBtn->text(), "New") << "a tool button shows no mnemonic";
  int runs = 0;
  // A click travels from the button to its action and on to OnExecute, while the enabled state
  // travels from the action to the button.
  form.NewAction->OnExecute = [&](Action&) { ++runs; };
  form.NewBtn->click();
  EXPECT_EQ(runs, 1);
  form.NewAction->setEnabled(false);
  EXPECT_FALSE(form.NewBtn->isEnabled());
}

TEST_F(Components, ABitButtonWithAModalResultClosesItsForm) {
  TSampleForm form;
  // showModal() blocks until the form closes, so the click is queued beforehand and happens once
  // the modal event loop runs.
  QTimer::singleShot(0, &form, [&] { form.OKBtn->click(); });
  EXPECT_EQ(form.showModal(), ModalResult::Ok);
}

TEST_F(Components, StatusBarPanelsKeepTheirWidths) {
  Form form("StatusForm");
  TStatusBar bar(&form, "StatusBar");
  EXPECT_EQ(bar.addPanel(120, "Online"), 0);
  EXPECT_EQ(bar.addPanel(300), 1);
  bar.setPanelText(1, "Ready");
  // The panels need 120 + 300 = 420 pixels, so a bar of 800 has no reason to squeeze them.
  bar.resize(800, 24);
  form.resize(800, 100);
  form.show();
  EXPECT_EQ(bar.panelWidth(0), 120);
  EXPECT_EQ(bar.panelWidth(1), 300);
  EXPECT_EQ(bar.panelText(0), "Online");
  EXPECT_EQ(bar.panelText(1), "Ready");
  // An index past the last panel gives an empty text instead of failing.
  EXPECT_EQ(bar.panelText(5), "");
  form.hide();
}
