// The about box (build and transport numbers) and the splash screen shown
// while the client starts.
#pragma once

#include <QPointer>

#include "Ui/Form.h"
#include "Ui/Timer.h"

namespace Ui {
class TButton;
class TImage;
class TLabel;
class TPanel;
}  // namespace Ui

class TAboutForm final : public Ui::Form {
public:
  explicit TAboutForm(QWidget* parent = nullptr);
  void AdresClick();

  Ui::TPanel* Panel1;
  Ui::TImage* ProgramIcon;
  Ui::TPanel* Panel2;
  Ui::TLabel* Label3;
  Ui::TLabel* lblBuild;
  Ui::TLabel* Label4;
  Ui::TLabel* lblTransportText;
  Ui::TLabel* lblTransport;
  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TLabel* Label2_1;
  Ui::TLabel* Adres;
  Ui::TButton* OKButton;
};

class TSplashScrForm final : public Ui::Form {
public:
  explicit TSplashScrForm(QWidget* parent = nullptr);
  ~TSplashScrForm() override;

  Ui::TImage* Image1;
  Ui::Timer Timer1;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

extern QPointer<TAboutForm> AboutForm;
// Clears itself when the splash screen frees itself.
extern QPointer<TSplashScrForm> SplashScrForm;
