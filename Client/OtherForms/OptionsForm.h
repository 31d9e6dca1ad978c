// The "Options" dialog: preferences, display settings, dialog switches,
// the connection settings (shown, never changed here) and the integrity
// switch. Fonts, colours and the three grid switches are written at once;
// everything else by OK. The rules live in OptionsModel.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>

#include "OptionsModel.h"
#include "Ui/Form.h"

struct DisplayFont;
namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;
class TUpDown;
}  // namespace Ui

class TOptionsForm final : public Ui::Form {
public:
  explicit TOptionsForm(QWidget* parent = nullptr);

  // Only the "Network" page, for the connection-failed notice.
  Ui::ModalResult showNetworkOnly();

  // Where the settings live and the main window's timers; the program sets
  // them, tests put their own.
  std::function<OptionsModel::Targets()> TargetsSource;
  // The level colour dialog ("Level Colors").
  std::function<void()> OnLevelColors;

  void OkBtnClick();
  void DisableCheckIntegrCBClick();
  void ConnectionTypeCBChange();
  void UseProxyClick();
  void GoOfflineClick();
  void RefreshNminutesCBClick();
  void IcoChBClick();
  void ShowFixRowChBClick();
  void UseFixedColorChBClick();
  // A font panel's "..." button and a colour panel's.
  void pickFont(Ui::TPanel* panel, DisplayFont& stored);
  std::uint32_t pickColor(std::uint32_t current, Ui::TPanel* panel);
  void showColor(std::uint32_t colour, Ui::TPanel* panel);
  void showFont(Ui::TPanel* panel);

  bool fSkipIntegrityClick = false;
  bool fColorsChanged = false;

  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* PreferencesSheet;
  Ui::TTabSheet* DisplaySheet;
  Ui::TTabSheet* DialogsSheet;
  Ui::TTabSheet* NetworkSheet;
  Ui::TTabSheet* AdvancedSheet;
  Ui::TPageControl* PageControl2;
  // Preferences
  Ui::TCheckBox *AutoRefreshProjOnOpen, *AutoRefreshOrgStruct, *AutoRefreshTodo, *ReloadlastprojChB,
      *AutoRefreshReports, *RefreshNminutesCB, *CheckBox1, *GoOffline;
  Ui::TEdit *RefreshMinEdit, *OnLineEdit;
  Ui::TUpDown *UpDown5, *UpDown1;
  // Display
  Ui::TPanel *FFPanel, *SFPanel, *HFPanel, *SCPanel, *CFPanel, *ChangedPanel, *Panel2, *Panel3;
  Ui::TButton *FFButton, *SFButton, *HFButton, *SCButton, *Button1, *Button14, *Button12, *Button13, *Button10;
  Ui::TCheckBox *IcoChB, *ShowFixRowChB, *UseFixedColorChB, *ProgStateTaskBGColorChB;
  std::array<Ui::TPanel*, 8> Gp{};
  std::array<Ui::TPanel*, 8> TP{};
  Ui::TEdit* SingleTimeEdit;
  Ui::TUpDown* UpDown6;
  // Dialogs
  Ui::TCheckBox *WarningChB, *ProjFormCloseChB, *CheckInChB, *CheckOutChB, *RecursivChB, *SubNodeDialogCB,
      *ChangeProgStateDialogCB, *RecChangeProgStateCB;
  // Network
  Ui::TComboBox* ConnectionTypeCB;
  Ui::TPanel *pnlMSNet, *pnlTCPSettings, *pnlHTTPSettings;
  Ui::TEdit *MSNetSrvEdit, *TcpServerEdit, *TCPPortEdit, *HTTPServerName, *HTTPPortEdit, *ProxyEdit, *ProxyPortEdit;
  Ui::TUpDown *UpDown2, *UpDown4, *UpDown3;
  Ui::TCheckBox* UseProxy;
  // Advanced
  Ui::TCheckBox* DisableCheckIntegrCB;
  Ui::TButton *OkBtn, *CancelBtn, *HelpBtn;

protected:
  void formShow() override;

private:
  void buildPreferences();
  void buildDisplay();
  void buildDialogs();
  void buildNetwork();
  void buildAdvanced();
  void loadOptions();
  OptionsModel::Pages pages() const;
  OptionsModel::Targets targets() const;
  OptionsModel::Fields fields() const;
  void atOnce(const std::function<void()>& change);
};

extern QPointer<TOptionsForm> OptionsForm;
