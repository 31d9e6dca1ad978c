// The "User Accounts" view: an MDI child of the main window with a page of
// users, filtered by group, and a page of groups with the members of the
// selected group beside it. At most one exists, held in UserAccountsForm.
// The rules and model changes live in UserAccountsRules.
#pragma once

#include <QPointer>
#include <cstdint>

#include "ClientSettingsPlatform.h"
#include "MainWindowRulesChild.h"
#include "Ui/MdiChild.h"

class Account;
class AccountGroup;
class Accounts;
class AccountsFormDisplayOptions;
class ClientDatabaseRoot;
class ProfileDesktop;
class QSplitter;

namespace Ui {
class Action;
class TBitBtn;
class TComboBox;
class TLabel;
class TListView;
class TMenuItem;
class TPageControl;
class TPanel;
class TPopupMenu;
class TTabSheet;
class TToolButton;
}  // namespace Ui

class TUserAccountsForm final : public Ui::MdiChild, public AppLogic::MainWindowChild {
public:
  // Opened from the menu.
  explicit TUserAccountsForm(QWidget* owner = nullptr);
  // Re-created by the desktop restore from its saved entry.
  TUserAccountsForm(QWidget* owner, AccountsFormDisplayOptions* options);
  ~TUserAccountsForm() override;

  // ---- the hooks of a main-window view ----
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::Other; }
  // Only the group filter: the lists change through the window's commands.
  void refresh() override { fillGroupFilter(); }
  bool canClose() { return true; }
  void onClose() {}
  void saveDesktopState(ProfileDesktop& desktop);

  // ---- the window's operations ----
  void fillUserList(int select);
  void fillGroupList(int select);
  void fillGroupMembers(std::uint32_t groupId);
  void fillGroupFilter();
  void applyListViewStyles();
  void setListViewStyle(int style);
  bool usersPageActive() const;
  // The row that refers to that object id; -1 for none.
  static int rowOfObject(const Ui::TListView* list, std::uint32_t id);

  // ---- handlers, by the names the form's events use ----
  void FormShow();
  void PageControlChange();
  void GroupCBChange();
  void GroupLVChange();
  void UserLVDblClick();
  void GroupLVDblClick();
  // The update rules of the user actions (Remove User, Edit, Send Mail) and
  // of the group actions; updateActions runs both, on every selection
  // change, page change, list rebuild and after each command.
  void RemoveUserUpdate();
  void RemoveGroupUpdate();
  void updateActions();
  void SendmailExecute();
  void UsersPMPopup();
  void GroupsPMPopup();
  void CloseBtnClick();
  void AddUserExecute();
  void EditUserExecute();
  void RemoveUserExecute();
  void AddGroupExecute();
  void EditGroupExecute();
  void RemoveGroupExecute();

  // ---- components, by their designed names ----
  Ui::Action* AddUser;
  Ui::Action* RemoveUser;
  Ui::Action* EditUser;
  Ui::Action* AddGroup;
  Ui::Action* RemoveGroup;
  Ui::Action* EditGroup;
  Ui::Action* Sendmail;
  Ui::TToolButton* AddBtn;
  Ui::TToolButton* RemoveBtn;
  Ui::TToolButton* EditBtn;
  Ui::TPanel* Panel2;
  Ui::TLabel* Label1;
  Ui::TComboBox* GroupCB;
  Ui::TBitBtn* CloseBtn;
  Ui::TPageControl* PageControl;
  Ui::TTabSheet* UsersTab;
  Ui::TTabSheet* GroupsTab;
  Ui::TListView* UserLV;
  Ui::TListView* GroupLV;
  QSplitter* Splitter1;
  Ui::TListView* GroupUsersLV;
  Ui::TPopupMenu* UsersPM;
  Ui::TPopupMenu* GroupsPM;
  Ui::TMenuItem* View1;
  Ui::TMenuItem* View2;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void build();
  void buildActions();
  void buildToolbar();
  void buildPages();
  Ui::TPopupMenu* buildMenu(const char* name, Ui::TMenuItem*& view, const char* viewName,
                            std::initializer_list<Ui::Action*> actions, bool withMail);
  Accounts* accounts() const;
  ClientDatabaseRoot* profileRoot() const;
  Account* selectedAccount() const;
  bool userSelected() const;
  bool groupSelected() const;
  void checkStyleItems(Ui::TMenuItem* view, const Ui::TListView* list);
  void bindToolButtons();

  bool fFirstPaint = true;
  bool fFillingGroupFilter = false;
  // The saved window's bounds, copied at the restore: the saved desktop's
  // entries are deleted whenever the desktop is saved again.
  bool fRestored = false;
  FormBounds fSavedBounds, fShrunkBounds;
  int fSizeNudge = 0;
};

// The open window, or null.
extern QPointer<TUserAccountsForm> UserAccountsForm;
