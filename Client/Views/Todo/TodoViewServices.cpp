/*
 * Builds the table of callbacks through which the views reach the rest of the client. The lambdas
 * look up the application host, the synchronisation logic, the desktop views or the document
 * watcher when they are called, not when the table is built, so a table made early follows later
 * changes. standard() then copies over it whatever the program has put into programBindings().
 * Those bindings must therefore be set first: a table already handed out does not see later ones.
 */
#include "TodoViewServices.h"

#include "AccessRights.h"
#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DisplayOptions.h"
#include "DocProcessWatch.h"
#include "MainLogic.h"
#include "ProjectModel.h"
#include "EffortCorrectionForm.h"
#include "ProfileOptions.h"
#include "SynchroLogic.h"
#include "Ui/Keyboard.h"
#include "Ui/Shell.h"

namespace TodoViews {

TodoViewServices TodoViewServices::standard() {
  TodoViewServices s;
  s.currentAccount = [] { return AppLogic::AppHost::current().currentAccount(); };
  s.databaseRoot = [] { return AppLogic::AppHost::current().databaseRoot(); };
  s.offline = [] { return AppLogic::SynchroLogic::instance().isOffline(); };
  s.connected = [] { return AppLogic::SynchroLogic::instance().isConnected(); };
  s.refreshFromServer = [] {
    AppLogic::SynchroLogic& logic = AppLogic::SynchroLogic::instance();
    // Off-line or without a connection object this does nothing, so callers need not test first.
    if (!logic.isOffline() && logic.connection()) logic.refreshDatabase();
  };
  s.markReadSeconds = [] {
    AppLogic::DesktopViews* views = AppLogic::DesktopViews::current();
    // Views, root and options may each be null; the default delay then stands in.
    ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
    DisplayOptions* options = root ? root->displayOptions() : nullptr;
    return options ? int(options->markReadSeconds()) : int(DisplayOptions::kDefaultMarkReadSeconds);
  };
  s.documentWatched = [](const TaskDocument* d) {
    DocProcessWatch* watch = DocProcessWatch::instance();
    // Without a watcher no document counts as open.
    return watch && watch->isWatched(d);
  };
  s.writeAccess = [](TaskTreeNode* task) {
    // A null task counts as not writable, and an access level other than oarWrite does not pass.
    return task && AppLogic::AccessRights::instance().getAccess(task) == AppLogic::AccessRights::oarWrite;
  };
  s.showMessage = [](const std::string& text) {
    AppLogic::AppHost::current().message(0, text, AppLogic::BoxKind::Information, AppLogic::btOk);
  };
  s.confirm = [](int number, const std::string& text) {
    return AppLogic::AppHost::current().message(number, text, AppLogic::BoxKind::Confirmation,
                                                AppLogic::btYes | AppLogic::btNo) == AppLogic::Answer::Yes;
  };
  s.reportError = [](const std::string& text) {
    AppLogic::AppHost::current().message(0, text, AppLogic::BoxKind::Error, AppLogic::btOk);
  };
  s.shiftDown = [] { return Ui::isShiftKeyDown(); };
  s.behaviourFlags = [] {
    AppLogic::DesktopViews* views = AppLogic::DesktopViews::current();
    ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
    ProfileOptions* options = root ? root->profileOptions() : nullptr;
    // Without a profile no flag is set.
    return options ? options->behaviourFlags() : std::uint8_t(0);
  };
  s.checkin = [](Vexil::Sync::SyncObject* object, bool keep) {
    AppLogic::SynchroLogic::instance().checkin(object, keep, false);
  };
  s.checkout = [](Vexil::Sync::SyncObject* object) { AppLogic::SynchroLogic::instance().checkout(object); };
  s.approveEffort = [](TodoElem* element, bool editable) -> std::optional<EffortApprovalChoice> {
    // A missing form gives the same result as a cancelled dialog, so callers handle both in one
    // way.
    if (!EffortCorrectionForm) return std::nullopt;
    return askEffortApproval(*EffortCorrectionForm, element, editable);
  };
  s.watchDocument = [](TaskDocument* document, std::function<void()> onClosed) {
    DocProcessWatch* watch = DocProcessWatch::instance();
    // Without a watcher the result is false and onClosed is dropped without being run.
    return watch && watch->openDocument(document, std::move(onClosed));
  };
  s.openAddress = [](const std::string& address) { return Ui::shell().open(address); };
  // What the program bound replaces the library's own.
  const TodoViewServices& program = programBindings();
  // The five entries from here on have no default above. One that the program leaves unbound stays
  // an empty function, and calling it would throw std::bad_function_call, so test it before use.
  if (program.askCheck) s.askCheck = program.askCheck;
  if (program.attachedDocuments) s.attachedDocuments = program.attachedDocuments;
  if (program.documentHistory) s.documentHistory = program.documentHistory;
  if (program.openDocumentWindow) s.openDocumentWindow = program.openDocumentWindow;
  if (program.showProject) s.showProject = program.showProject;
  return s;
}

TodoViewServices& TodoViewServices::programBindings() {
  // Created at the first call and shared by the whole process, so what is written through the
  // reference is what standard() reads.
  static TodoViewServices bindings;
  return bindings;
}

}  // namespace TodoViews
