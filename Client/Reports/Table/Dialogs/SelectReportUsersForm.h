// Picks accounts for a report run with check marks: from all accounts, by
// group or by organisation node. An account shows one state wherever it is;
// the result lists the accounts in the order they became checked.
#pragma once

#include <QPointer>
#include <map>
#include <set>
#include <vector>

#include "AccountCheckModel.h"
#include "ReportParams.h"
#include "Ui/Form.h"

class Account;
class OrgStructNode;
class QTreeWidgetItem;

namespace Ui {
class TButton;
class TListView;
class TPageControl;
class TStatusBar;
class TTreeView;
}  // namespace Ui

class TSelectReportUsersForm final : public Ui::Form {
public:
  explicit TSelectReportUsersForm(QWidget* parent = nullptr);

  // 1 with the checked accounts (in check order) in picked, else 2 and
  // picked unchanged (also when nothing is checked).
  int execute(ReportObjectList& picked);
  // The same for a caller outside the run dialog: only `offered`, with
  // `preselected` checked at first; on 1 `picked` holds the checked accounts.
  int pickAccounts(const std::vector<Account*>& offered, const std::vector<Account*>& preselected,
                   std::vector<Account*>& picked);

  // Filled by a caller before execute and emptied after: they start checked.
  std::set<Account*> fPreselected;
  // When not empty, only these accounts are offered (else every account).
  std::vector<Account*> fOffered;
  // The run dialog's listed accounts, which start checked (null: none).
  const ReportObjectList* fListed = nullptr;

  Ui::TPageControl* PageControl1 = nullptr;
  Ui::TListView* UserLV = nullptr;
  Ui::TTreeView* GroupTV = nullptr;
  Ui::TTreeView* OrgTV = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* Button2 = nullptr;
  Ui::TStatusBar* StatusBar1 = nullptr;

  void FormShow();
  void UserLVChange(int row);
  // Checks or unchecks the account in every place.
  void setAccountChecked(Account* account, bool on);
  void treeNodeChanged(QTreeWidgetItem* node);

  const ReportDesignDialogs::AccountCheckModel& checks() const { return fChecks; }

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }

private:
  std::vector<Account*> accounts() const;
  void addOrgNode(QTreeWidgetItem* parent, OrgStructNode* node, const std::vector<Account*>& accounts);
  QTreeWidgetItem* addAccountNode(QTreeWidgetItem* parent, Account* account);
  void showStates();

  ReportDesignDialogs::AccountCheckModel fChecks;
  std::multimap<const Account*, QTreeWidgetItem*> fNodes;
  bool fFilling = false;
};

extern QPointer<TSelectReportUsersForm> SelectReportUsersForm;
