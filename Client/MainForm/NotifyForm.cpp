/*
 * Steps through a list of notifications in a fixed-size dialog. setNotifications() creates the
 * step object that holds the position; Next and Previous move it, then refresh the text and the
 * enabled states. Before that call there are no steps, so the text is empty and both buttons are
 * disabled. The window closes with Ok from Done or Cancel from Close, and the caller can then ask
 * how far the user got.
 */
#include "NotifyForm.h"

#include <QApplication>
#include <QStyle>

#include "GuardedCall.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

QPointer<TNotifyForm> NotifyForm;

namespace {

Ui::TButton* button(QWidget* parent, std::string_view name, const QString& text, int x, int width) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(text);
  b->setGeometry(x, 184, width, 23);
  return b;
}

Ui::Action* action(QObject* owner, std::string_view name, const QString& caption) {
  auto* a = new Ui::Action(owner, name);
  a->setCaption(caption);
  return a;
}

// A button that runs its action, and shows its caption and enabled state.
void bind(Ui::TButton* b, Ui::Action* a) {
  // The caption is copied once, here, which is why the three bound buttons are created with empty
  // text.
  b->setText(a->caption());
  // The action is the connection's context object, so the lambda is dropped if the action is
  // destroyed first. The next connection uses the button in the same way.
  QObject::connect(b, &QPushButton::clicked, a, [a] { a->execute(); });
  QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
}

}  // namespace

TNotifyForm::TNotifyForm(QWidget* parent) : Ui::Form("NotifyForm", "TNotifyForm", parent) {
  setWindowTitle(QStringLiteral("Notification..."));
  setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(358, 216);

  DescrCtrl = new Ui::TMemo(this, "DescrCtrl");
  DescrCtrl->setReadOnly(true);
  DescrCtrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DescrCtrl->setGeometry(9, 12, 340, 161);

  NextAction = action(this, "NextAction", QStringLiteral("&Next >>"));
  PrevAction = action(this, "PrevAction", QStringLiteral("<< &Previous"));
  CloseAction = action(this, "CloseAction", QStringLiteral("&Close (Show Later)"));
  DoneAction = action(this, "DoneAction", QStringLiteral("&Done"));
  NextAction->OnExecute = [this](Ui::Action&) { ClientProgram::guarded([this] { NextActionExecute(); }); };
  PrevAction->OnExecute = [this](Ui::Action&) { ClientProgram::guarded([this] { PrevActionExecute(); }); };
  DoneAction->OnExecute = [this](Ui::Action&) { ClientProgram::guarded([this] { DoneActionExecute(); }); };
  // Evaluated whenever update() is called, so the state follows the current step without being
  // stored anywhere else.
  NextAction->OnUpdate = [this](Ui::Action& a) { a.setEnabled(fSteps && fSteps->canNext()); };
  PrevAction->OnUpdate = [this](Ui::Action& a) { a.setEnabled(fSteps && fSteps->canPrevious()); };

  CloseButton = button(this, "CloseButton", QStringLiteral("&Close (Show Later)"), 10, 101);
  CloseButton->setCancel(true);
  CloseButton->setModalResult(Ui::ModalResult::Cancel);
  setButtonResult(CloseButton, Ui::ModalResult::Cancel);
  PrevButton = button(this, "PrevButton", QString(), 132, 65);
  NextButton = button(this, "NextButton", QString(), 208, 65);
  DoneButton = button(this, "DoneButton", QString(), 284, 65);
  bind(PrevButton, PrevAction);
  bind(NextButton, NextAction);
  bind(DoneButton, DoneAction);
  NextButton->setDefault(true);
  DoneButton->setDefault(true);
  // No steps exist yet, so this disables Next and Previous from the start.
  updateActions();
}

TNotifyForm::~TNotifyForm() = default;

void TNotifyForm::setNotifications(const AppLogic::NotificationList& list) {
  // A new object replaces the old one, so no position carries over from an earlier list.
  fSteps = std::make_unique<AppLogic::NotificationSteps>(list);
  showText();
  updateActions();
}

void TNotifyForm::NextActionExecute() {
  if (fSteps) fSteps->next();
  showText();
  updateActions();
}

void TNotifyForm::PrevActionExecute() {
  if (fSteps) fSteps->previous();
  showText();
  updateActions();
}

void TNotifyForm::DoneActionExecute() { setModalResult(Ui::ModalResult::Ok); }

void TNotifyForm::updateActions() {
  NextAction->update();
  PrevAction->update();
  // Set directly as well as through the changed signal, because an action whose state stays the
  // same sends no signal and the button could then disagree with it.
  PrevButton->setEnabled(PrevAction->isEnabled());
  NextButton->setEnabled(NextAction->isEnabled());
}

void TNotifyForm::formShow() {
  updateActions();
  // Puts the keyboard focus on Done each time the window is shown.
  DoneButton->setFocus();
}

void TNotifyForm::showText() { DescrCtrl->setPlainText(QString::fromStdString(fSteps ? fSteps->text() : std::string())); }
