// "User Information": the modal dialog that shows and collects one account
// (login, personal and custom details, group memberships, rights, chart
// permissions and a special colour). The caller sets fAccount (null to add),
// shows it and, after OK, writes values() into the model. Made once at
// program start and reused.
#pragma once

#include <QPointer>
#include <array>
#include <memory>

#include "UserAccountsRules.h"
#include "Ui/Form.h"

class Account;
class DetailLayoutRenderer;
class QScrollArea;
namespace Ui {
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TListView;
class TPageControl;
class TPanel;
class TTabSheet;
}  // namespace Ui

class TNewUserAddForm final : public Ui::Form {
public:
  explicit TNewUserAddForm(QWidget* parent = nullptr);
  ~TNewUserAddForm() override;

  // The account to edit; null means add.
  Account* fAccount = nullptr;
  // The chosen organisation node's object id (0 for none).
  std::uint32_t fOrgNodeId = 0;

  // The controls' values as the commands write them.
  UserAccounts::UserValues values() const;
  // Stores the custom details into the account (inside the caller's block).
  void writeDetails(Account& account) const;
  // The custom-detail controls built at the last show.
  const DetailLayoutRenderer& detailControls() const { return *fDetails; }
  // Ask for a node; the organisation-node picker by default.
  std::function<Vexil::Sync::SyncObject*()> OnChooseOrgNode;

  void loadRights(const Account* account);
  UserAccounts::BoxState rightBox(UserAccounts::Right right) const;
  Ui::TCheckBox* rightCheckBox(UserAccounts::Right right) const { return fRightBoxes[right]; }

  // ---- handlers ----
  void FormShow();
  void OkBtnClick();
  void BrBtnClick();
  void UseSpecColorCHBClick();
  void ColorPanelClick();
  void TodoChBClick();
  void TimesheetUserCHBClick();

  // ---- components, by their designed names ----
  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* LoginTabSheet;
  Ui::TTabSheet* DetailsTabSheet;
  Ui::TTabSheet* RightsTabSheet;
  Ui::TGroupBox* GroupBox1;
  Ui::TEdit* NameEdit;
  Ui::TEdit* PaswordEdit;
  Ui::TEdit* AgainEdit;
  Ui::TCheckBox* DisabledChB;
  Ui::TGroupBox* GroupBox2;
  Ui::TEdit* RealNameEdit;
  Ui::TEdit* MailEdit;
  Ui::TEdit* StructEdit;
  Ui::TButton* BrBtn;
  QScrollArea* ScrollBox;
  Ui::TListView* ListView;
  Ui::TGroupBox* GroupBox3;
  Ui::TCheckBox* AccauntChB;
  Ui::TCheckBox* ctlCanCreateProject;
  Ui::TCheckBox* ProjectChB;
  Ui::TCheckBox* TodoChB;
  Ui::TCheckBox* TimesheetUserCHB;
  Ui::TCheckBox* CanLogInChB;
  Ui::TCheckBox* CanViewDocsCB;
  Ui::TCheckBox* CanViewProjDetailsCB;
  Ui::TCheckBox* CanViewAccDetailsCB;
  Ui::TGroupBox* GroupBox4;
  Ui::TCheckBox* GantChB;
  Ui::TCheckBox* MilestoneChB;
  Ui::TGroupBox* GroupBox5;
  Ui::TCheckBox* UseSpecColorCHB;
  Ui::TPanel* ColorPanel;
  Ui::TButton* ColorBtn;
  Ui::TButton* OkBtn;
  Ui::TButton* CancelBtn;

protected:
  void formShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showColour(std::uint32_t colour);
  std::array<Ui::TCheckBox*, UserAccounts::kRightCount> fRightBoxes{};
  std::uint32_t fColour = 0;
  QWidget* fDetailArea = nullptr;
  std::unique_ptr<DetailLayoutRenderer> fDetails;
  bool fLoading = false;
};

extern QPointer<TNewUserAddForm> NewUserAddForm;
