#include "ClientHost.h"

#include <QApplication>
#include <QGuiApplication>

#include "AddProjectToOrgStructForm.h"
#include "AskPasswordForm.h"
#include "ClientDatabaseRoot.h"
#include "DbOrgStruct.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "NeedOnlineForm.h"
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

OrgStructNode* ClientHost::chooseOrgNode() {
  return AddProjectToOrgStructForm ? AddProjectToOrgStructForm->chooseOrgNode() : nullptr;
}

void ClientHost::setStatusText(int panel, const std::string& text) {
  if (MainForm) MainForm->setStatusText(panel, QString::fromStdString(text));
}

void ClientHost::setProgressText(const std::string& text) {
  if (MainForm) MainForm->setProgressText(QString::fromStdString(text));
}

void ClientHost::setScreenCursor(int cursor) {
  if (cursor == fCursor) return;
  if (fCursor == kHourglass) QGuiApplication::restoreOverrideCursor();
  if (cursor == kHourglass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  fCursor = cursor;
}

bool ClientHost::shiftDown() const { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
bool ClientHost::profileOpen() const { return fApp.isLoggedIn(); }
DatabaseRoot* ClientHost::databaseRoot() const { return fApp.clientRoot(); }
Account* ClientHost::currentAccount() const { return fApp.currentAccount(); }

void ClientHost::removeLocalProject(Project* project) {
  if (ClientDatabaseRoot* root = fApp.clientRoot())
    if (LocalProjectList* list = root->localProjectList()) list->removeProject(project, false);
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
