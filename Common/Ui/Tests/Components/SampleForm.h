// A form built the way the client's forms are: named controls of the layer's
// classes, actions and a tool bar bound to them.
#pragma once

#include <QString>
#include <ostream>

#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Form.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/StringGrid.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The tests only compare the addresses of these objects, which stand for the data a list or combo
// box item carries.
struct Customer {
  int id;
};

// Holds one of each control the component tests need, with a public pointer for each, named like
// the component itself so that lookups by name can be compared with it.
class TSampleForm : public Ui::Form {
public:
  // The order of creation here is the order in which the components are listed, and the tests
  // compare that list in full. A control must also come after the one it is placed on.
  TSampleForm() : Form("SampleForm", "TSampleForm", nullptr) {
    setWindowTitle("Sample");
    NewAction = new Ui::Action(this, "NewAction");
    NewAction->setCaption("&New");
    DeleteAction = new Ui::Action(this, "DeleteAction");
    DeleteAction->setCaption("&Delete");
    TopPanel = new Ui::TPanel(this, "TopPanel");
    // The tool bar is given the panel and not the form, yet the form still lists it and its
    // buttons as its own components.
    ToolBar = new Ui::TToolBar(TopPanel, "ToolBar");
    NewBtn = new Ui::TToolButton(ToolBar, "NewBtn");
    NewBtn->setAction(NewAction);
    DeleteBtn = new Ui::TToolButton(ToolBar, "DeleteBtn");
    DeleteBtn->setAction(DeleteAction);
    NameLabel = new Ui::TLabel(this, "NameLabel");
    NameLabel->setText("Name:");
    NameEdit = new Ui::TEdit(this, "NameEdit");
    NameEdit->setText("typed");
    UserCb = new Ui::TComboBox(this, "UserCb");
    // The combo box item carries the address of a member of this form, not a separately allocated
    // object.
    UserCb->addObject("Alice", &alice);
    UserCb->addObject("Bob", &bob);
    // Added without an object, which gives the tests an item whose object is null.
    UserCb->addItem("Nobody");
    Pages = new Ui::TPageControl(this, "Pages");
    GeneralSheet = new Ui::TTabSheet(Pages, "GeneralSheet");
    GeneralSheet->setCaption("General");
    ListSheet = new Ui::TTabSheet(Pages, "ListSheet");
    ListSheet->setCaption("List");
    ItemsLv = new Ui::TListView(ListSheet, "ItemsLv");
    ItemsLv->addColumn("Name", 120);
    ItemsLv->addColumn("Start", 80);
    KindRg = new Ui::TRadioGroup(GeneralSheet, "KindRg");
    KindRg->setTitle("Kind");
    KindRg->setItems({"Task", "Milestone"});
    ValuesGrid = new Ui::TStringGrid(GeneralSheet, "ValuesGrid");
    ValuesGrid->setColCount(2);
    ValuesGrid->setRowCount(3);
    ValuesGrid->setCell(0, 0, "Key");
    ValuesGrid->setCell(1, 0, "Value");
    ValuesGrid->setCell(0, 1, "a");
    StartDtp = new Ui::TDateTimePicker(GeneralSheet, "StartDtp");
    OKBtn = new Ui::TBitBtn(this, "OKBtn");
    OKBtn->setText("OK");
    // This value is what showModal() returns once the button is clicked.
    OKBtn->setModalResult(Ui::ModalResult::Ok);
  }

  // Members are initialised before the constructor body runs, so their addresses can be handed out
  // there.
  Customer alice{1}, bob{2};
  // These are plain pointers that do not own their controls; deleting one of the controls leaves
  // its pointer here unchanged, so it must not be used afterwards.
  Ui::Action* NewAction;
  Ui::Action* DeleteAction;
  Ui::TPanel* TopPanel;
  Ui::TToolBar* ToolBar;
  Ui::TToolButton* NewBtn;
  Ui::TToolButton* DeleteBtn;
  Ui::TLabel* NameLabel;
  Ui::TEdit* NameEdit;
  Ui::TComboBox* UserCb;
  Ui::TPageControl* Pages;
  Ui::TTabSheet* GeneralSheet;
  Ui::TTabSheet* ListSheet;
  Ui::TListView* ItemsLv;
  Ui::TRadioGroup* KindRg;
  Ui::TStringGrid* ValuesGrid;
  Ui::TDateTimePicker* StartDtp;
  Ui::TBitBtn* OKBtn;
};
