// The forms of the script demo, built as the client builds its forms: an MDI
// frame with a main menu and a tool bar bound to actions, one MDI child whose
// menu merges into the frame's, a modal form and message boxes, all made of
// the window layer's named components. What the user does shows on standard
// output, one "demo:" line each.
#pragma once

#include <QPointer>
#include <QString>

#include "Ui/Form.h"
#include "Ui/MdiChild.h"
#include "Ui/MdiFrame.h"

namespace Ui {
class Action;
class TBitBtn;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TListView;
class TMainMenu;
class TMenuItem;
class TPanel;
class TStatusBar;
class TToolBar;
class TToolButton;
}  // namespace Ui

namespace ScriptDemo {

void say(const QString& line);

class TOptionsForm final : public Ui::Form {
public:
  explicit TOptionsForm(QWidget* parent);
  Ui::TLabel* NameLabel;
  Ui::TEdit* NameEdit;
  Ui::TBitBtn* OKBtn;
  Ui::TBitBtn* CancelBtn;
};

class TChildForm final : public Ui::MdiChild {
public:
  TChildForm();
  // Adds a row to the list view ("Item N" without a caption); answers its caption.
  QString addItem(QString caption = {});

  Ui::Action* SummaryAction;
  Ui::TToolButton* SummaryBtn;
  Ui::TLabel* TextLabel;
  Ui::TEdit* Edit1;
  Ui::TCheckBox* CheckBox1;
  Ui::TLabel* PeriodLabel;
  Ui::TComboBox* ComboBox1;
  Ui::TButton* CountBtn;
  Ui::TLabel* ResultLabel;
  Ui::TListView* ItemsLv;
  Ui::TStatusBar* StatusBar1;
  Ui::TMainMenu* ChildMenu;
  Ui::TMenuItem* ReportItem;
  Ui::TMenuItem* SummaryItem;

private:
  void CountBtnClick();
  void SummaryActionExecute();
  void ItemsLvSelectItem();
};

class TMainForm final : public Ui::MdiFrame {
public:
  TMainForm();
  // Opens the modal form and asks the questions at once, for the run without
  // a script, then closes.
  void askEverythingAndClose();

  Ui::Action* NewItemAction;
  Ui::Action* OptionsAction;
  Ui::Action* ExitAction;
  Ui::Action* CascadeAction;
  Ui::Action* TileAction;
  Ui::Action* AboutAction;
  Ui::TMainMenu* MainMenu1;
  Ui::TMenuItem* FileItem;
  Ui::TMenuItem* WindowItem;
  Ui::TMenuItem* HelpItem;
  Ui::TPanel* ToolbarPanel;
  Ui::TToolBar* ToolBar1;
  Ui::TPanel* ChildToolbarPanel;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void NewItemActionExecute();
  void OptionsActionExecute();
  void AboutActionExecute();

  QPointer<TChildForm> fChild;
  QString fName;
};

}  // namespace ScriptDemo
