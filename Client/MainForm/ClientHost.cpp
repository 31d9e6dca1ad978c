#include "ClientHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QThread>
#include <QTimer>

#include "AddProjectToOrgStructForm.h"
#include "AskPasswordForm.h"
#include "ClientDatabaseRoot.h"
#include "DbOrgStruct.h"
#include "MainForm.h"
#include "GuardedCall.h"
#include "MdiApp.h"
#include "ProjectForm.h"
#include "ProfileOptions.h"
#include "QuestionPreferences.h"
#include "RecursiveStateChangeForm.h"
#include "TaskActualDateForm.h"
#include "Ui/Form.h"
#include "Ui/Keyboard.h"
#include "Ui/MdiChild.h"
#include "WarningForm.h"
#include "NeedOnlineForm.h"
#include "ProgramDocumentDialogs.h"
#include "Ui/Prompts.h"
#include "UpdateForm.h"
#include "WorkOfflineForm.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

Ui::MessageKind kindOf(AppLogic::BoxKind kind) {
  switch (kind) {
    case AppLogic::BoxKind::Information: return Ui::MessageKind::Information;
    case AppLogic::BoxKind::Warning: return Ui::MessageKind::Warning;
    case AppLogic::BoxKind::Error: return Ui::MessageKind::Error;
    case AppLogic::BoxKind::Confirmation: return Ui::MessageKind::Confirmation;
  }
  return Ui::MessageKind::Information;
}

}  // namespace

AppLogic::Answer ClientHost::message(int number, const std::string& text, AppLogic::BoxKind kind, unsigned buttons) {
  VTRACE(1, "Message %d: %s", number, text.c_str());
  // The two libraries number buttons and results the same way.
  const Ui::ModalResult r = Ui::prompts().message(text, kindOf(kind), Ui::MessageButtons(buttons));
  return AppLogic::Answer(int(r));
}

// The picker is created with the other dialogs at start; without it (no
// window layer yet) the choice is cancelled.
Vexil::Sync::SyncObject* ClientHost::chooseProjectFolder(Project*) {
  if (!AddProjectToOrgStructForm) {
    VTRACE(1, "No organisation-structure dialog: the folder choice is cancelled.");
    return nullptr;
  }
  return AddProjectToOrgStructForm->chooseProjectFolder();
}

// The person the instantiation dialog gave the template assignment (model
// event 4208 while a template copy runs); 0 without one aborts the copy.
std::uint32_t ClientHost::templateAssignmentAccount(std::intptr_t templateAssignment) {
  Vexil::Sync::SyncObject* account =
      programTemplateDialogs().accountFor(reinterpret_cast<Vexil::Sync::SyncObject*>(templateAssignment));
  return account ? account->getId() : 0;
}

// Without the form (no window layer) the question is cancelled. The host
// does not hand the profile's behaviour bits to the application logic yet
// (they would switch on dialogs that still answer cancel), so the warning's
// own "only with Shift" bit is honoured here.
AppLogic::Answer ClientHost::rangeWarning(const std::string& text) {
  if (!WarningForm) return AppLogic::Answer::Cancel;
  ClientDatabaseRoot* root = fApp.isLoggedIn() ? fApp.clientRoot() : nullptr;
  if (root && QuestionPreferences::rangeWarningShiftOnly(root->profileOptions()) && !shiftDown())
    return AppLogic::Answer::YesToAll;
  return AppLogic::Answer(int(WarningForm->ask(text)));
}

bool ClientHost::recursiveStateChange(const std::string& taskName, bool& recursive) {
  return RecursiveStateChangeForm && RecursiveStateChangeForm->ask(taskName, recursive);
}

bool ClientHost::taskDateDialog(int code, void* payload) { return askTaskDates(code, payload); }

OrgStructNode* ClientHost::chooseOrgNode() {
  return AddProjectToOrgStructForm ? AddProjectToOrgStructForm->chooseOrgNode() : nullptr;
}

void ClientHost::setStatusText(int panel, const std::string& text) {
  if (MainForm) MainForm->setStatusText(panel, QString::fromStdString(text));
}

void ClientHost::setProgressText(const std::string& text) {
  if (MainForm) MainForm->setProgressText(QString::fromStdString(text));
}

void ClientHost::setProgress(std::int32_t position, std::int32_t max) {
  if (MainForm) MainForm->setProgress(position, max);
}

void ClientHost::showProgress(bool visible) {
  if (MainForm) MainForm->showProgress(visible);
}

// Shown by the main window after the cancelled operation has rolled back.
void ClientHost::postLocalProjectNotice(std::uint32_t projectId) {
  if (!MainForm) return;
  QTimer::singleShot(0, MainForm.data(), [projectId] {
    if (MainForm) ClientProgram::guarded([projectId] { MainForm->onLocalProjectNotice(projectId); });
  });
}

void ClientHost::endProgram() {
  if (!MainForm) return;
  QTimer::singleShot(0, MainForm.data(), [] {
    VTRACE(1, "WM: The program ends: closing the main window.");
    if (MainForm) MainForm->close();
  });
}

void ClientHost::refreshLogGrid() {
  if (!MainForm) return;
  if (auto* window = dynamic_cast<TProjectForm*>(MainForm->activeMdiChild())) window->refreshLogGrid();
}

void ClientHost::setScreenCursor(int cursor) {
  if (cursor == fCursor) return;
  if (fCursor == kHourglass) QGuiApplication::restoreOverrideCursor();
  if (cursor == kHourglass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  fCursor = cursor;
}

bool ClientHost::shiftDown() const { return Ui::isShiftKeyDown(); }
bool ClientHost::profileOpen() const { return fApp.isLoggedIn(); }
// The profile's state-change bits; without a profile, none.
std::uint8_t ClientHost::stateFlags() const {
  ClientDatabaseRoot* root = fApp.isLoggedIn() ? fApp.clientRoot() : nullptr;
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  return options ? options->stateFlags() : 0;
}

// The check-in and check-out dialogs and the range warning read these bits.
std::uint8_t ClientHost::behaviourFlags() const {
  ClientDatabaseRoot* root = fApp.isLoggedIn() ? fApp.clientRoot() : nullptr;
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  return options ? options->behaviourFlags() : 0;
}

DatabaseRoot* ClientHost::databaseRoot() const { return fApp.clientRoot(); }
Account* ClientHost::currentAccount() const { return fApp.currentAccount(); }

void ClientHost::removeLocalProject(Project* project) {
  if (ClientDatabaseRoot* root = fApp.clientRoot())
    if (LocalProjectList* list = root->localProjectList()) list->removeProject(project, false);
}

void ClientHost::closeDataWindows() {
  if (!MainForm) return;
  for (int i = MainForm->mdiChildCount(); i-- > 0;) {
    Ui::MdiChild* child = MainForm->mdiChild(i);
    VTRACE(1, "WM: a window closes: the server's data it shows went with a restore.");
    if (QMdiSubWindow* sub = child->subWindow())
      delete sub;
    else
      delete child;
  }
}

void ClientHost::atTopOfEventLoop(std::function<void()> call) {
  // Waiting for a message box to be answered: looked at again shortly.
  constexpr int kLookAgainMs = 20;
  QTimer::singleShot(0, qApp, [this, call = std::move(call)]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* form = dynamic_cast<Ui::Form*>(modal)) {
      // A command's dialog over the data that goes: it closes as cancelled,
      // and its command unwinds before the call runs.
      VTRACE(1, "WM: the dialog %s closes: the server's data it shows goes.", form->objectName().toUtf8().constData());
      form->reject();
      atTopOfEventLoop(std::move(call));
      return;
    }
    if (modal || QThread::currentThread()->loopLevel() > 1) {
      QTimer::singleShot(kLookAgainMs, qApp, [this, call = std::move(call)]() mutable { atTopOfEventLoop(std::move(call)); });
      return;
    }
    ClientProgram::guarded(call);
  });
}

// Without the forms (no window layer yet) each notice answers "give up".
bool ClientHost::workOfflineNotice(int, const std::string& text) {
  return WorkOfflineForm && WorkOfflineForm->execute(text);
}

bool ClientHost::needOnline() { return NeedOnlineForm && NeedOnlineForm->showModal() == Ui::ModalResult::Ok; }

bool ClientHost::askPassword(std::string& password) {
  return AskPasswordForm && AskPasswordForm->askPassword(password);
}

AppLogic::UpdateChoice ClientHost::updateOffer(std::uint32_t serverVersion) {
  VTRACE(1, "AUP: The server speaks transport %u: the update is offered.", unsigned(serverVersion));
  return UpdateForm ? UpdateForm->execute() : AppLogic::UpdateChoice::Closed;
}
