// The monitor's main window: services, users and the Systems rows on the
// left, the history list or the activity tree on the right, the actions that
// log in and out, control services and stop the server. It owns the
// program's only ControlClient; the dialogs borrow it. Every list is reloaded
// on going on-line, on a change of tab or row and after each action; nothing
// is polled.
#pragma once

#include <memory>
#include <vector>

#include "ControlClient.h"
#include "MainWindowRules.h"
#include "Ui/Form.h"
#include "Ui/Timer.h"

class QSplitter;
class QStackedWidget;

namespace Ui {
class Action;
class TListView;
class TMainMenu;
class TMenuItem;
class TPageControl;
class TPopupMenu;
class TTabSheet;
class TToolBar;
class TToolButton;
class TTreeView;
}  // namespace Ui

namespace Monitor {

class TLoginForm;
class TServicePropertiesForm;
class TUserNamePaswordForm;
class TIntegrityOptionsForm;
class TMonitorAboutForm;
}  // namespace Monitor

namespace Systems {
class TAutoBackupOptionsListForm;
class TBackupNowForm;
class TBackupProgresForm;
class TChooseBackupDirForm;
class TRestorForm;
}  // namespace Systems

namespace Monitor {

// The dialogs the main window shows; created once at start.
struct MonitorDialogs {
  TLoginForm* login = nullptr;
  TServicePropertiesForm* serviceProperties = nullptr;
  TUserNamePaswordForm* userNamePassword = nullptr;
  TIntegrityOptionsForm* integrityOptions = nullptr;
  TMonitorAboutForm* about = nullptr;
  Systems::TAutoBackupOptionsListForm* autoBackupList = nullptr;
  Systems::TChooseBackupDirForm* chooseBackupDir = nullptr;
  Systems::TBackupNowForm* backupNow = nullptr;
  Systems::TBackupProgresForm* backupProgress = nullptr;
  Systems::TRestorForm* restore = nullptr;
};

class TMainForm final : public Ui::Form {
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void setDialogs(const MonitorDialogs& dialogs);
  ControlClient& controlClient() { return *fClient; }
  MainWindowRules& rules() { return fRules; }
  bool isOnline() const { return fOnline; }

  // Handlers, public so the program and tests run them as the window does.
  void OnLineActionExecute();
  void OffLineActionExecute();
  void setOfflineState();
  void PageControlChange();
  void UserListViewChange();
  void ActivityAction1Execute();
  void HistoryActionExecute();
  void PropertyActionUpdate();
  void StartActionExecute();
  void SstopActionExecute();
  void PausActionExecute();
  void ResumeActionExecute();
  void PropertyActionExecute();
  void StopServerActionExecute();
  void ListView2DblClick();
  void HelpAboutExecute();
  void ExiteActionExecute();
  void RestorExecute();
  void BackupActExecute();
  void Timer1Timer();
  void refreshServices();
  void refreshUsers();
  void refreshHistory();
  void refreshActivity();

  Ui::Action* OnLineAction;
  Ui::Action* OffLineAction;
  Ui::Action* StopServerAction;
  Ui::Action* ExiteAction;
  Ui::Action* HistoryAction;
  Ui::Action* ActivityAction1;
  Ui::Action* HelpAbout;
  Ui::Action* HelpAction;
  Ui::Action* StartAction;
  Ui::Action* SstopAction;
  Ui::Action* PausAction;
  Ui::Action* ResumeAction;
  Ui::Action* PropertyAction;
  Ui::Action* Restor;
  Ui::Action* BackupAct;
  Ui::TMainMenu* MainMenu1;
  Ui::TMenuItem* StopTOLMServer1;
  Ui::TPopupMenu* PopupMenu1;
  Ui::TMenuItem* Start1;
  Ui::TMenuItem* Stop1;
  Ui::TMenuItem* Pause1;
  Ui::TToolBar* ToolBar1;
  Ui::TToolButton* ToolButton2;
  Ui::TToolButton* ToolButton3;
  Ui::TToolButton* ToolButton4;
  Ui::TToolButton* ToolButton5;
  Ui::TToolButton* ToolButton6;
  Ui::TPageControl* PageControl;
  Ui::TTabSheet* TabSheet1;
  Ui::TTabSheet* ServicesTabSheet;
  Ui::TTabSheet* TabSheet3;
  Ui::TListView* ListView2;
  Ui::TListView* ServisListView;
  Ui::TListView* UserListView;
  Ui::TListView* HistoryListView;
  Ui::TTreeView* ActivityTreeView;
  Ui::Timer Timer1;

protected:
  void formShow() override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void build();
  void buildActions();
  void buildMenus();
  void buildControls();
  // The log-in of the first show and of Go OnLine; false when cancelled.
  bool logIn(bool firstShow);
  void enableOnline(bool online, bool includeServerActions);
  void recomputeOnline();
  int selectedServiceImage() const;
  void startRow(int row);
  void chkpav();
  void connectionLost();

  std::unique_ptr<ControlClient> fClient;
  MainWindowRules fRules;
  std::vector<ServiceRow> fServiceRows;
  MonitorDialogs fDialogs;
  QSplitter* fSplitter = nullptr;
  QStackedWidget* fRight = nullptr;
  bool fRefreshing = false;
  bool fOnline = false;
  bool fShown = false;
};

}  // namespace Monitor
