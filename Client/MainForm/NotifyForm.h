// The notification window: an account's pending notifications one at a
// time, with Next and Previous, Done (OK) and "Close (Show Later)" (Cancel).
#pragma once

#include <QPointer>
#include <memory>

#include "NotificationSteps.h"
#include "Ui/Form.h"

namespace Ui {
class Action;
class TButton;
class TMemo;
}  // namespace Ui

class TNotifyForm final : public Ui::Form {
public:
  explicit TNotifyForm(QWidget* parent = nullptr);
  ~TNotifyForm() override;

  // Shows the first of the list's notifications; the list outlives the showing.
  void setNotifications(const AppLogic::NotificationList& list);
  // How far the user read, for the caller after the window closed.
  int furthest() const { return fSteps ? fSteps->furthest() : 0; }
  int current() const { return fSteps ? fSteps->current() : 0; }

  void NextActionExecute();
  void PrevActionExecute();
  void DoneActionExecute();
  // Enables the buttons as the actions' update handlers say.
  void updateActions();

  Ui::TMemo* DescrCtrl;
  Ui::TButton* CloseButton;
  Ui::TButton* PrevButton;
  Ui::TButton* NextButton;
  Ui::TButton* DoneButton;
  Ui::Action* NextAction;
  Ui::Action* PrevAction;
  Ui::Action* CloseAction;
  Ui::Action* DoneAction;

protected:
  void formShow() override;

private:
  void showText();
  std::unique_ptr<AppLogic::NotificationSteps> fSteps;
};

extern QPointer<TNotifyForm> NotifyForm;
