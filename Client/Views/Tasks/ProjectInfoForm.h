// "Project Properties": a project's name and dates, unit words, PBS
// separator, working day and week, custom details, public group, managers,
// state models, BAU flag and default view. Opened for an existing project
// (the main window's and the project window's Properties) or right after a
// new or imported project's window opened (`newProject`), where it also
// picks the project's task and document state models once.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "ProjectEditDialogs.h"
#include "Ui/Form.h"

class Account;
class DetailLayoutRenderer;
class Project;
class ProjectView;
class QScrollArea;

namespace Ui {
class TBitBtn;
class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TLabel;
class TListView;
class TPageControl;
class TTabSheet;
class TUpDown;
}  // namespace Ui

class TProjectInfoForm final : public Ui::Form, public Views::ProjectInfoDialog {
public:
  explicit TProjectInfoForm(QWidget* parent = nullptr);
  ~TProjectInfoForm() override;

  // The project window's entry: an existing project, read-only on request.
  void show(Project* project, bool readOnly) override;
  Ui::ModalResult execute(Project* project, bool readOnly);
  // The new-project and import flows' entry.
  Ui::ModalResult executeNew(Project* project);

  void FormShow();
  void OKBtnClick();
  void CancelBtnClick();
  void BitBtn1Click();
  void ManagerRemActionExecute();
  void SaveCurrentViewAsDefaultActionExecute();
  void CustomizeDefaultViewActionExecute();
  void ClearDefaultViewActionExecute();
  // The enabling of Remove, Customize and Clear.
  void updateActions();

  bool newProject = false;
  Project* project = nullptr;
  std::vector<Account*> managers;
  bool managersChanged = false;
  // The page's copy of the default view, from FormShow to FormClose.
  ProjectView* defaultViewCopy = nullptr;
  // Fills a view from the project's window when it is the active window;
  // false when it is not. A null view only asks (the action is disabled
  // without such a window). The program sets it; unset, it is disabled.
  std::function<bool(Project*, ProjectView*)> captureWindowView;
  // Refreshes the project window's caption after OK.
  std::function<void(Project*)> projectChanged;

  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* GeneralSheet;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label2;
  Ui::TDateTimePicker* StartDateDTP;
  Ui::TLabel* Label3;
  Ui::TDateTimePicker* FinishDateDTP;
  Ui::TTabSheet* OptionsSheet;
  Ui::TGroupBox* GroupBox1;
  Ui::TEdit* MinuteEdit;
  Ui::TEdit* HourEdit;
  Ui::TEdit* DayEdit;
  Ui::TEdit* WeekEdit;
  Ui::TEdit* DelimiterEdit;
  Ui::TGroupBox* GroupBox2;
  Ui::TEdit* WDayDurEdit;
  Ui::TEdit* WDaymDurEdit;
  Ui::TEdit* WWeekDurEdit;
  Ui::TEdit* WWeekmDurEdit;
  Ui::TUpDown* UpDown1;
  Ui::TUpDown* UpDown2;
  Ui::TUpDown* UpDown3;
  Ui::TUpDown* UpDown4;
  Ui::TTabSheet* DetailsSheet;
  QScrollArea* ScrollBox;
  Ui::TTabSheet* AdvancedSheet;
  Ui::TComboBox* PublicGroupCB;
  Ui::TListView* ManagerLV;
  Ui::TBitBtn* AddManagerButton;
  Ui::TBitBtn* RemoveButton;
  Ui::TGroupBox* GroupBox3;
  Ui::TComboBox* StateModelCB;
  Ui::TComboBox* DocStateModelCB;
  Ui::TCheckBox* BAUProjectChB;
  Ui::TTabSheet* DefaultViewSheet;
  Ui::TButton* SaveCurrentViewAsDefaultBtn;
  Ui::TButton* CustomizeDefaultViewBtn;
  Ui::TButton* ClearDefaultViewBtn;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  DetailLayoutRenderer& details() { return *fDetails; }

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  void fillManagerList();
  void fillLists();
  void showDuration(Ui::TEdit* hours, Ui::TUpDown* hoursUpDown, Ui::TEdit* minutes, Ui::TUpDown* minutesUpDown,
                    int h, int m);
  bool numericDetailsValid();
  Ui::ModalResult run(Project* p, bool given, bool readOnly, bool isNew);

  std::unique_ptr<DetailLayoutRenderer> fDetails;
  QWidget* fDetailArea = nullptr;
  bool fProjectGiven = false;
  bool fReadOnly = false;
};

extern QPointer<TProjectInfoForm> ProjectInfoForm;
