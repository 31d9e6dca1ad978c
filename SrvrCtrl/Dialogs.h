// The monitor's small dialogs around the control connection: log-in, service
// properties, user and password before a shut-down, the integrity switch,
// the splash window and the about box. Each is created once at start and
// shown again and again; fields keep their contents between shows unless
// said otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "Ui/Form.h"
#include "Ui/Timer.h"


namespace Ui {
class TBitBtn;
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TUpDown;
}  // namespace Ui

namespace Monitor {

class TLoginForm final : public Ui::Form {
public:
  explicit TLoginForm(QWidget* parent = nullptr);
  std::string user() const;
  std::string password() const;
  std::string host() const;
  // The port field; valid after the dialog ended with OK.
  std::uint16_t port() const;
  // The server the next log-in goes to.
  void presetServer(const std::string& host, std::uint16_t port);

  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TLabel* Label3;
  Ui::TLabel* Label4;
  Ui::TEdit* NameEdit;
  Ui::TEdit* PaswordEdit;
  Ui::TEdit* Edit1;
  Ui::TEdit* Edit2;
  Ui::TBitBtn* BitBtn2;
  Ui::TBitBtn* BitBtn1;

private:
  void BitBtn2Click();
};

class TServicePropertiesForm final : public Ui::Form {
public:
  explicit TServicePropertiesForm(QWidget* parent = nullptr);
  // Presets the fields; the changed flag is cleared when the form shows.
  void preset(const std::string& port, bool listen);
  bool changed() const { return fChanged; }
  std::uint16_t port() const { return fPort; }
  bool listen() const;

  Ui::TGroupBox* GroupBox1;
  Ui::TCheckBox* CheckBox1;
  Ui::TEdit* Edit1;
  Ui::TUpDown* UpDown1;
  Ui::TButton* OkBtn;
  Ui::TButton* Button2;

protected:
  void formShow() override;

private:
  void OkBtnClick();
  bool fChanged = false;
  bool fPresetting = false;
  std::uint16_t fPort = 0;
};

class TUserNamePaswordForm final : public Ui::Form {
public:
  explicit TUserNamePaswordForm(QWidget* parent = nullptr);
  std::string user() const;
  std::string password() const;

  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TEdit* Edit1;
  Ui::TEdit* PaswordEdit;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;
};

class TIntegrityOptionsForm final : public Ui::Form {
public:
  explicit TIntegrityOptionsForm(QWidget* parent = nullptr);

  Ui::TLabel* Label1;
  Ui::TCheckBox* StateChB;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

private:
  void Button1Click();
};

class TMonitorSpiashSkrFrm final : public Ui::Form {
public:
  explicit TMonitorSpiashSkrFrm(QWidget* parent = nullptr);
  Ui::TImage* Image1;
  // Shows for 1400 ms, then its timer closes it 3600 ms later.
  Ui::Timer WaitTimer;
  Ui::Timer Timer1;

protected:
  void formShow() override;
};

class TMonitorAboutForm final : public Ui::Form {
public:
  explicit TMonitorAboutForm(QWidget* parent = nullptr);
  Ui::TImage* ProgramIcon;
  Ui::TLabel* ProductName;
  Ui::TLabel* Version;
  Ui::TLabel* Label1;
  Ui::TLabel* lblBuild;
  Ui::TLabel* Adres;
  Ui::TButton* OKButton;

private:
  void AdresClick();
};

// Opens the link only when it is an http, https or mailto address.
bool isOpenableLink(const std::string& link);

}  // namespace Monitor
