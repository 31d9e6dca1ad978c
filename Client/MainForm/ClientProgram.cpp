/*
 * Runs the desktop client from process start to exit code. Start-up goes through fixed stages:
 * data folder, instance lock, bug agent and log, pending update, data model, forms, option
 * database, private server, then the event loop. The log-in is left to a callback on the main
 * window, which connects, restores the desktop and opens the start view. Closing the main window,
 * by hand or by a stop signal, logs out and ends the loop. Globals and installed hooks point at
 * objects local to the run, so the end clears them in a set order before those objects go.
 */
#include "ClientProgram.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "AboutForm.h"
#include "AddNewUserToGroupForm.h"
#include "AddProjectToOrgStructForm.h"
#include "OrgStructAddForm.h"
#include "OrgStructForm.h"
#include "OrgStructWindowOpen.h"
#include "NewGroupAddingForm.h"
#include "NewUserAddForm.h"
#include "UserAccountsWindowOpen.h"
#include "DocProcessWatch.h"
#include "DbTaskDocument.h"
#include "DocPropertiesForm.h"
#include "LeaveOpenDocsDlg.h"
#include "TodoElemPropForm.h"
#include "PickDateTimeForm.h"
#include "TimesheetElemPropForm.h"
#include "TimesheetExportForm.h"
#include "TimesheetValueDeskrForm.h"
#include "TimesheetViewOpen.h"
#include "AddUserToDoTaskForm.h"
#include "EffortCorrectionForm.h"
#include "TodoListViewOpen.h"
#include "TodoViewDesktop.h"
#include "AppOptions.h"
#include "AskPasswordForm.h"
#include "ClientUpdate.h"
#include "ChangePasswordForm.h"
#include "ClientDatabaseRoot.h"
#include "FirstTimeConnectForm.h"
#include "NeedOnlineForm.h"
#include "OptionsForm.h"
#include "OtherUserConnectForm.h"
#include "UpdateForm.h"
#include "WorkOfflineForm.h"
#include "_SyncTransactBlock.h"
#include "BugAgent.h"
#include "ClientHost.h"
#include "ClientPageSetupDialogs.h"
#include "ClientPrintPlatform.h"
#include "ClientVersion.h"
#include "ReportRowFilter.h"
#include "DataFolder.h"
#include "DataModelInit.h"
#include "FormTranslation.h"
#include "Messages.h"
#include "Forms/BugAgentForms.h"
#include "DamagedOptions.h"
#include "FatalEnding.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "FolderAccess.h"
#include "InstanceLock.h"
#include "LoginForm.h"
#include "LoginLogic.h"
#include "SharedServer.h"
#include "TimesheetModelAccess.h"
#include "MainDesktop.h"
#include "MainForm.h"
#include "MainFormOptions.h"
#include "MainFormProjectCommands.h"
#include "MainFormPublicProjects.h"
#include "MainFormProjectPrint.h"
#include "MainFormTableReports.h"
#include "MainFormProjectWindows.h"
#include "MainFormRemoveRefresh.h"
#include "MainLogic.h"
#include "NotifyForm.h"
#include "OperationController.h"
#include "SelectProjectFrom.h"
#include "MainFormSummaryReports.h"
#include "UserDetailDesignForm.h"
#include "UserDetailEditForm.h"
#include "ComboTreeForm.h"
#include "DescrAddForm.h"
#include "LevelColorForm.h"
#include "LinkingForm.h"
#include "ChangeWorkingTimeForm.h"
#include "ProjectInfoForm.h"
#include "ProjectViewEditForm.h"
#include "TaskActualDateForm.h"
#include "TaskInformationForm.h"
#include "TaskStartEndSetForm.h"
#include "TaskPredecessorsForm.h"
#include "ProgramDocumentDialogs.h"
#include "ProgramTodoActions.h"
#include "ProgramEditDialogs.h"
#include "ProgramSharedEditors.h"
#include "RecursiveStateChangeForm.h"
#include "WarningForm.h"
#include "MdiApp.h"
#include "PendingReport.h"
#include "PrivateServer.h"
#include "ReportSources.h"
#include "ProjectWindowDesktop.h"
#include "PublicProjectsForm.h"
#include "SynchroLogic.h"
#include "Ui/Action.h"
#include "Ui/Prompts.h"
#include "Ui/Script/UiAutomation.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"
#include "_exceptions.h"
#include "_logstart.h"

VEXIL_TRACE_GROUP()

namespace ClientProgram {

namespace {

// Points at the agent on runClient's stack, without owning it. It is set before the log starts and
// cleared on both later ways out, so a late assertion finds null and reports nothing.
BugAgent* gBugAgent = nullptr;
// Read end first, write end second; both stay -1 until closeOnStopSignals makes the pipe.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where taking locks, allocating memory or touching Qt objects is not
// allowed; write() is. One byte wakes the event loop, which does the real work. The result is
// ignored because a full pipe already holds a wake-up.
void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP close the main window: the same orderly end as
// its close box (log-out, the server stopped).
void closeOnStopSignals(QObject* owner) {
  // Without a pipe no handler is installed, so the signals keep their default effect. Non-blocking
  // mode lets the drain loop below end and keeps the handler from hanging on a full pipe;
  // close-on-exec keeps both ends out of programs the client starts.
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
  // This part runs from the event loop, not in the signal handler, so it may use forms and the
  // log.
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char buffer[16];
    // Empties the pipe, since leftover bytes would fire the notifier again. Twenty signals in a
    // burst give reads of 16 and 4 bytes, then -1 for an empty pipe, and a single close.
    while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    VTRACE(1, "WM: Stop signal received: closing the main window.");
    if (MainForm) MainForm->close();
  });
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by one of these signals are resumed where the system allows it,
  // instead of failing with EINTR in unrelated code.
  action.sa_flags = SA_RESTART;
  // The handlers come last, when the pipe and its notifier are ready to take the first byte.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

// No exception crosses the event loop; the paint flag is up while painting.
class ClientApplication final : public QApplication {
public:
  using QApplication::QApplication;
  // Every event of the application passes through here. When a handler throws, guarded takes the
  // exception, handled keeps its false, and the line that lowers the paint flag is still reached.
  bool notify(QObject* receiver, QEvent* event) override {
    const bool paint = event->type() == QEvent::Paint;
    if (paint) AppLogic::SynchroLogic::instance().setInPaint(true);
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    if (paint) AppLogic::SynchroLogic::instance().setInPaint(false);
    return handled;
  }
};

// Tells whether Qt runs on a platform plugin without a display. Nobody could answer a message box
// there, so callers skip the box or take a default path. It is asked after the application object
// exists, when the platform has been chosen.
bool unattendedPlatform() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The language file: the user's in the data folder first, else the one beside the program.
std::string languageFilePath(const std::string& data) {
  // The test is for read permission, so a file that exists but cannot be read is passed over too.
  // The fallback path is returned without a test.
  const std::string own = data + "/tolmclnt.eng";
  if (::access(own.c_str(), R_OK) == 0) return own;
  return Vexil::Debug::executableDirectory() + "/tolmclnt.eng";
}

// A plain function carries no state of its own, so it reaches the agent through gBugAgent. Null
// arguments become empty strings, because building a std::string from a null pointer is undefined.
void assertionReport(const char* logFileName, const char* text) {
  if (gBugAgent) gBugAgent->reportError(logFileName ? logFileName : "", text ? text : "");
}

// A downloaded update still to apply: the update program takes over and the
// client ends. Without the program the client starts as usual, the update
// stays pending, and the user is told.
bool handOverPendingUpdate() {
  // A true result means that the caller must end the program at once; false means a normal start,
  // whether nothing was pending or the launch failed.
  const ClientUpdate::Folders folders = ClientUpdate::Folders::ofThisProgram();
  std::error_code ec;
  // The error_code form does not throw when the folder cannot be made. The outcome is not examined
  // here: the pending count from the list file decides what happens next.
  std::filesystem::create_directories(folders.updateFolder(), ec);
  if (ClientUpdate::pendingCount(folders.listFile()) < 1) return false;
  const auto log = [](const std::string& line) { VTRACE(1, "%s", line.c_str()); };
  log("AUP: Update is pending...");
  if (ClientUpdate::launch(folders, ClientUpdate::processSpawner(), log)) {
    log("AUP: Exiting tolmclnt");
    return true;
  }
  log("AUP: The update program did not start: the update stays pending.");
  if (!unattendedPlatform())
    QMessageBox::warning(nullptr, QString(), QString::fromStdString(Texts::msg(190)));
  return false;
}

// The first connection with the stored defaults, or the log-in dialog.
bool initProgram(MdiApp& app, const PrivateServer& server, TMainForm& main) {
  // Gives true once a user is logged in and false when the first connection or the log-in is given
  // up. It relies on the forms, the network options and the private server's ports being ready, so
  // it runs from the main window's callback and not earlier.
  NetworkOptions* network = app.options()->networkOptions();
  if (!network->firstConnectDone()) {
    const std::uint16_t port = server.ports().data;
    // With a display the user starts the first connection; unattended runs
    // make it with the same fixed values at once.
    if (FirstTimeConnectForm && !unattendedPlatform()) {
      // The dialog gets the connection as a callback and decides when to run it. The wait cursor
      // sits inside the callback so that it covers the connecting and not the time the user spends
      // looking at the dialog.
      if (!FirstTimeConnectForm->execute(port, [&] {
            Ui::WaitCursor busy;
            firstConnect(app, port);
          }))
        return false;
    } else {
      Ui::WaitCursor busy;
      firstConnect(app, port);
    }
  } else {
    // The dialog is local to this branch, so it is gone before the desktop is restored below.
    TLoginForm login(app, &main);
    login.setInitialUser(app.options()->lastUser());
    if (login.showModal() != Ui::ModalResult::Ok) {
      VTRACE(1, "WM: Log-in cancelled.");
      return false;
    }
  }
  VTRACE(1, "WM: Logged in as %s.", app.getUserName().c_str());
  // The stored refresh and on-line settings take effect as the options
  // dialog's OK makes them.
  armProfileTimers(main, app);
  // Lives until the function returns, so the busy state spans the layout, the level colours and
  // the desktop. It starts after the dialogs, which need the user's input.
  const AppLogic::OperationController::BusySection loading(AppLogic::OperationController::bfHourglass, "Loading...");
  main.setWindowTitle(QStringLiteral("TOLM:client 3.0 - ") + QString::fromStdString(app.getUserName()));
  // Guarded on its own: a layout that cannot be restored does not keep the colours and the desktop
  // from being tried.
  guarded([] { AppLogic::DesktopViews::current()->restoreLayout(); });
  applyProfileLevelColours();
  // A failed restore is reported and forgotten; the user stays logged in.
  guarded([] { AppLogic::restoreDesktop(); });
  return true;
}

}  // namespace

// Returns 0 when another instance holds the folder or an update takes over, 1 when the data folder
// or the settings cannot be used, and otherwise the code that comes out of runToFatalEnding, which
// is the event loop's on a normal end.
int runClient(int argc, char** argv) {
  // Settled before the application object exists, so a failure can be told on stderr alone. The
  // lock, log, reports and server folder all build on this path.
  const std::string data = dataFolderFromEnvironment();
  if (data.empty() || !makeFolder(data)) {
    std::fprintf(stderr, "tolmclnt: no usable data folder (set TOLM_HOME): %s\n", data.c_str());
    return 1;
  }
  ClientApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TOLM:client 3.0"));
  // Otherwise Qt could end the loop when a window closes and no other is visible. The end is asked
  // for explicitly in the main window's close handler, after the log-out.
  QApplication::setQuitOnLastWindowClosed(false);

  // Declared at function level, so it outlives the forms, the server and the option database,
  // which all live inside the lambda further down.
  InstanceLock lock;
  // Two failures are told apart here. A non-zero openError is a system error number, such as
  // EACCES, and ends with code 1; zero with the lock not held means that another instance has it,
  // which the next block handles.
  if (!lock.acquire(data) && lock.openError()) {
    // Not another instance: the folder or its lock file is out of this
    // account's reach.
    Ui::startUiAutomation();
    const std::string file = data + "/" + InstanceLock::kFileName;
    // The folder is checked before the file, so the outermost cause is named first. If neither
    // check finds anything, the text falls back on the system's words for the open error.
    const PathProblem problem = firstPathProblem({{data, PathKind::Folder}, {file, PathKind::File}});
    const std::string text = "TOLM:client cannot use its data folder: " +
                             (problem ? problem.text
                                      : file + " cannot be opened: " + std::strerror(lock.openError()) + ".") +
                             "\n\nThe program ends now.";
    std::fprintf(stderr, "tolmclnt: %s\n", text.c_str());
    Ui::prompts().message(text, Ui::MessageKind::Error, Ui::mbOK);
    return 1;
  }
  // Not treated as an error: the exit code is 0. The line on stderr is written in any case, the
  // box appears just where someone can see it.
  if (!lock.held()) {
    const std::string text = "TOLM:client is already running in the directory " + data;
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!unattendedPlatform()) QMessageBox::information(nullptr, QString(), QString::fromStdString(text));
    return 0;
  }

  Ui::startUiAutomation();
  // Declared before the agent that uses it, and therefore destroyed after it.
  BugAgentFormDialogs bugDialogs;
  // The sources are asked for when a report is made, not now: the application object is opened
  // much later in the start.
  BugAgent bugAgent(data + "/BUGRPT", bugDialogs, [] { return crashReportSourcesOf(MdiApp::instance()); });
  gBugAgent = &bugAgent;
  // A report of the last run's fault needs that run's log: before rotation.
  PendingReport::runPending(bugAgent);
  const std::string logFile = Vexil::Debug::startLog(data, "tolmclnt");
  PendingReport::install(data + "/BUGRPT", logFile);
  // Follows the setting of gBugAgent, which the callback reads.
  Vexil::Debug::setAssertionReport(&assertionReport);
  VTRACE(1, "---------------------------------------");
  VTRACE(1, "TOLM Client starting. Build %d, Client/Server Transport %d.", ClientVersion::kBuild,
         ClientVersion::kTransport);
  VTRACE(1, "WM: Data folder %s, window system platform %s.", data.c_str(),
         qPrintable(QGuiApplication::platformName()));
  // Placed after the lock and the log, but before the model, the forms, the option database and
  // the server exist, so the client can leave with nothing to shut down except the assertion hook
  // and the agent pointer.
  if (handOverPendingUpdate()) {
    Vexil::Debug::setAssertionReport(nullptr);
    gBugAgent = nullptr;
    return 0;
  }
  // Gives errors caught in handlers a message box. It captures nothing, so it depends on no local
  // object; it is taken out again after the forms are gone.
  setHandlerErrorReporter([](const std::string& text) {
    Ui::prompts().message(text, Ui::MessageKind::Error, Ui::mbOK);
  });
  Ui::startIdleActionUpdates();
  // Leaves a mark in the log for each executed action that has a name, which shows what the user
  // did before a fault.
  Ui::setActionExecutedHook([](Ui::Action& action) {
    if (!action.objectName().isEmpty()) VTRACE(1, "ACT: ----------------------- %s", qPrintable(action.objectName()));
  });
  initDataModel();
  // The model reads a to-do's timesheet through its account's manager (an
  // approved day moves its time into the to-date effort).
  static AppLogic::TimesheetModelAccess timesheetAccess;
  // The object is static because the installed pointer is not taken back at the end of the run.
  TimesheetAccess::install(&timesheetAccess);
  // Filters read typed dates as the reports print them.
  useLocaleShortDateInFormulas();
  VTRACE(1, "WM: creating TIconsEdit ...");
  // Kept outside the lambda so that the editor outlives the main window and the forms in it.
  const auto icons = std::make_unique<TIconsEdit>();
  IconsEdit = icons.get();
  // New page set-ups take the printer's paper and the locale's dates.
  static ClientPrintPlatform printPlatform;
  PrintPlatform::install(&printPlatform);

  // An exception out of the forms, the loop or the end: the terminate notice.
  const int code = runToFatalEnding([&] {
    VTRACE(1, "WM: creating form TMainForm ...");
    // Qt parent of the forms created below with main.get(): it deletes them when it goes, which is
    // why they are made with plain new and never deleted here.
    auto main = std::make_unique<TMainForm>();
    VTRACE(1, "WM: creating form TSplashScrForm ...");
    auto* splash = new TSplashScrForm(main.get());
    splash->showForm();
    // Holding Shift at the start hides the splash screen. The keyboard is queried directly because
    // the event loop is not running yet, so the state Qt keeps from past events may not show the
    // key.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) splash->hide();
    VTRACE(1, "WM: creating form TAboutForm ...");
    new TAboutForm(main.get());
    VTRACE(1, "WM: creating form TNotifyForm ...");
    NotifyForm = new TNotifyForm(main.get());
    VTRACE(1, "WM: creating form TAddProjectToOrgStructForm ...");
    // The dialogs kept in globals must exist before a session can ask for them. ClientHost takes a
    // null one as a cancelled answer; here that would refuse every folder choice without showing
    // anything.
    AddProjectToOrgStructForm = new TAddProjectToOrgStructForm(main.get());
    VTRACE(1, "WM: creating form TNewUserAddForm ...");
    NewUserAddForm = new TNewUserAddForm(main.get());
    VTRACE(1, "WM: creating form TNewGroupAddingForm ...");
    NewGroupAddingForm = new TNewGroupAddingForm(main.get());
    VTRACE(1, "WM: creating form TOrgStructAddForm ...");
    OrgStructAddForm = new TOrgStructAddForm(main.get());
    VTRACE(1, "WM: creating form TTodoElemPropForm ...");
    TodoElemPropForm = new TTodoElemPropForm(main.get());
    VTRACE(1, "WM: creating form TDocPropertiesForm ...");
    DocPropertiesForm = new TDocPropertiesForm(main.get());
    TimesheetElemPropForm = new TTimesheetElemPropForm(main.get());
    TimesheetExportForm = new TTimesheetExportForm(main.get());
    PickDateTimeForm = new TPickDateTimeForm(main.get());
    TimesheetValueDeskrForm = new TTimesheetValueDeskrForm(main.get());
    ValueDeskrEditForm = new TValueDeskrEditForm(main.get());
    VTRACE(1, "WM: creating form TEffortCorrectionForm ...");
    EffortCorrectionForm = new TEffortCorrectionForm(main.get());
    VTRACE(1, "WM: creating form TAddUserToDoTaskForm ...");
    AddUserToDoTaskForm = new TAddUserToDoTaskForm(main.get());
    VTRACE(1, "WM: creating form TSelectProjectFrom ...");
    SelectProjectFrom = new TSelectProjectFrom(main.get());
    VTRACE(1, "WM: creating form TUserDetailDesignForm ...");
    UserDetailDesignForm = new TUserDetailDesignForm(main.get());
    VTRACE(1, "WM: creating form TUserDetailEditForm ...");
    UserDetailEditForm = new TUserDetailEditForm(main.get());
    VTRACE(1, "WM: creating form TPublicProjectsForm ...");
    PublicProjectsForm = new TPublicProjectsForm(main.get());
    VTRACE(1, "WM: creating form TAddNewUserToGroupForm ...");
    AddNewUserToGroupForm = new TAddNewUserToGroupForm(main.get());
    VTRACE(1, "WM: creating form TLinkingForm ...");
    LinkingForm = new TLinkingForm(main.get());
    VTRACE(1, "WM: creating form TTaskInformationForm ...");
    TaskInformationForm = new TTaskInformationForm(main.get());
    VTRACE(1, "WM: creating form TTaskPredecessorsForm ...");
    TaskPredecessorsForm = new TTaskPredecessorsForm(main.get());
    VTRACE(1, "WM: creating form TTaskActualDateForm ...");
    TaskActualDateForm = new TTaskActualDateForm(main.get());
    VTRACE(1, "WM: creating form TTaskStartEndSetForm ...");
    TaskStartEndSetForm = new TTaskStartEndSetForm(main.get());
    VTRACE(1, "WM: creating form TComboTreeForm ...");
    ComboTreeForm = new TComboTreeForm(main.get());
    VTRACE(1, "WM: creating form TLevelColorForm ...");
    LevelColorForm = new TLevelColorForm(main.get());
    VTRACE(1, "WM: creating form TWarningForm ...");
    WarningForm = new TWarningForm(main.get());
    VTRACE(1, "WM: creating form TRecursiveStateChangeForm ...");
    RecursiveStateChangeForm = new TRecursiveStateChangeForm(main.get());
    VTRACE(1, "WM: creating form TDescrAddForm ...");
    DescrAddForm = new TDescrAddForm(main.get());
    VTRACE(1, "WM: creating form TProjectInfoForm ...");
    ProjectInfoForm = new TProjectInfoForm(main.get());
    bindDefaultViewCapture(*main);
    VTRACE(1, "WM: creating form TLeaveOpenDocsDlg ...");
    LeaveOpenDocsDlg = new TLeaveOpenDocsDlg(main.get());
    VTRACE(1, "WM: creating form TChangeWorkingTimeForm ...");
    ChangeWorkingTimeForm = new TChangeWorkingTimeForm(main.get());
    VTRACE(1, "WM: creating form TProjectViewEditForm ...");
    ProjectViewEditForm = new TProjectViewEditForm(main.get());
    createSharedEditors(*main);
    createDocumentDialogs(*main);
    createTaskDialogs(*main);
    // Static, so the installed object is still valid when the lambda has returned.
    static ProgramEditDialogs editDialogs;
    ProgramEditDialogs::install(editDialogs);
    VTRACE(1, "WM: creating form TOptionsForm ...");
    OptionsForm = new TOptionsForm(main.get());
    VTRACE(1, "WM: creating form TFirstTimeConnectForm ...");
    // Has to exist before the log-in runs: initProgram takes a null form for an unattended start
    // and would connect without asking.
    FirstTimeConnectForm = new TFirstTimeConnectForm(main.get());
    VTRACE(1, "WM: creating form TWorkOfflineForm ...");
    WorkOfflineForm = new TWorkOfflineForm(main.get());
    VTRACE(1, "WM: creating form TNeedOnlineForm ...");
    NeedOnlineForm = new TNeedOnlineForm(main.get());
    VTRACE(1, "WM: creating form TAskPasswordForm ...");
    AskPasswordForm = new TAskPasswordForm(main.get());
    VTRACE(1, "WM: creating form TOtherUserConnectForm ...");
    OtherUserConnectForm = new TOtherUserConnectForm(main.get());
    VTRACE(1, "WM: creating form TUpdateForm ...");
    UpdateForm = new TUpdateForm(main.get());
    VTRACE(1, "WM: creating form TChangePasswordForm ...");
    ChangePasswordForm = new TChangePasswordForm(main.get());
    VTRACE(1, "WM: creating the page set-up forms ...");
    createPageSetupForms(main.get());
    createTableReportForms(*main);
    createSummaryReportForms(main.get());
    static ClientPageSetupDialogs pageSetupDialogs;
    PageSetupDialogs::install(&pageSetupDialogs);
    // Gets no parent, so the main window does not free these forms. Both returns of the lambda
    // after this point call destroyBugAgentForms.
    createBugAgentForms();
#ifdef TOLM_TEST_HOOKS
    // Every failure of the start that outside input can cause is told in
    // words: a test reaches the terminate notice through this one.
    if (std::getenv("TOLM_TEST_FAIL_START"))
      throw Vexil::Exceptions::ExceptionBase("The start failed as the test asked.");
#endif

    // The first callback asks a question and counts nothing but Yes as consent, so closing the box
    // declines. The second one just tells. A null result means that there is no option database to
    // work with.
    std::unique_ptr<MdiApp> mdi = openMdiAppOfferingAside(
        data, {[](const std::string& offer) {
                 return Ui::prompts().message(offer, Ui::MessageKind::Error, Ui::mbYesNo) == Ui::ModalResult::Yes;
               },
               [](const std::string& text) { Ui::prompts().message(text, Ui::MessageKind::Error, Ui::mbOK); }});
    if (!mdi) {
      // Declined, or not set aside: without its settings the program ends.
      destroyBugAgentForms();
      return 1;
    }
    // Holds a reference to the application object, so it can be made only once that is open.
    // Installing it connects the application logic to the dialogs created above.
    ClientHost host(*mdi);
    AppLogic::AppHost::install(&host);
    // Also when an exception leaves: the application object's end may ask it.
    const std::unique_ptr<ClientHost, void (*)(ClientHost*)> hostInstalled(
        &host, [](ClientHost*) { AppLogic::AppHost::install(nullptr); });
    // Documents opened in their own programs; watched until the profile goes.
    auto docWatch = std::make_unique<DocProcessWatch>();
    // The instance pointer does not own the watch. It is cleared before docWatch is reset at the
    // end, and the hooks below look it up at each call instead of keeping a pointer.
    DocProcessWatch::setInstance(docWatch.get());
    // What the documents' programs changed is stored while the session can
    // still store it; nothing reaches into a closed session's storage.
    mdi->setLogoutHook([] {
      if (DocProcessWatch* watch = DocProcessWatch::instance()) watch->endSession();
    });
    // A document's last save in its program goes with its check-in.
    AppLogic::SynchroLogic::instance().setBeforeCheckIn([](Vexil::Sync::SyncObject* object) {
      if (DocProcessWatch* watch = DocProcessWatch::instance())
        watch->storeBeforeCheckIn(dynamic_cast<TaskDocument*>(object));
    });
    MainDesktop desktop(*mdi, *main);
    desktop.ProjectWindowFactory = &openProjectWindowForDesktop;
    // Asks the window kinds in turn, and the first that recognises the window supplies the hooks.
    // If the project lookup gives null and the organisation structure lookup an object, the last
    // two are not asked. The result is null when none of the four knows the window.
    desktop.HooksFor = [](Ui::MdiChild* window) {
      std::unique_ptr<AppLogic::DesktopView> hooks = desktopHooksOfProjectWindow(window);
      if (!hooks) hooks = desktopHooksOfOrgStructWindow(window);
      if (!hooks) hooks = desktopHooksOfUserAccountsWindow(window);
      return hooks ? std::move(hooks) : desktopHooksOfTodoView(window);
    };
    // The factories hold a reference to the main window's pointer, which was declared earlier and
    // so outlives the desktop that stores them.
    desktop.AccountsWindowFactory = [&main](AccountsFormDisplayOptions* entry) {
      return openUserAccountsWindowForDesktop(*main, entry);
    };
    desktop.OrgStructWindowFactory = [&main](OrgStructFormDisplayOptions* entry) {
      return openOrgStructWindowForDesktop(*main, entry);
    };
    desktop.TodoViewFactory = [&main](Account*, TodoFormDisplayOptions2* entry) {
      return openTodoViewForDesktop(*main, entry);
    };
    desktop.TimesheetViewFactory = [&main](Account*, TimesheetFormDisplayOptions2* entry) {
      return openTimesheetViewForDesktop(*main, entry);
    };
    desktop.ApprovalsViewFactory = [&main](ApprovalsFormDisplayOptions* entry) {
      return openApprovalsViewForDesktop(*main, entry);
    };
    installProjectWindowChart();

    PrivateServerSettings settings;
    settings.program = PrivateServer::findProgram(Vexil::Debug::executableDirectory());
    settings.folder = data + "/Server";
    settings.log = [](const std::string& line) { VTRACE(1, "%s", line.c_str()); };
    PrivateServer server(settings);
    // A failed start does not end the program: a shared server may be configured, and that choice
    // is made first below. The private port is stored only when the server really runs.
    const bool started = server.start();
    // A shared server keeps its own host and port; else the private one's.
    if (const std::optional<SharedServer> shared = sharedServerFromEnvironment())
      useSharedServer(*mdi, *shared);
    else if (started)
      storePrivateDataPort(*mdi, server.ports().data);
    else if (!server.folderProblem().empty())
      // The folder of the data folder it needs: said, not left to a
      // connection that fails later.
      Ui::prompts().message("The program's own server cannot start, so the program cannot connect to it: " +
                                server.folderProblem(),
                            Ui::MessageKind::Error, Ui::mbOK);
    VTRACE(1, "WM: Creating forms...");
    VTRACE(1, "WM: Loading string resources...");
    // One file serves both the form texts and the messages. It is read when the forms exist, so
    // the main window can be translated, and before the log-in can put up any text.
    const std::string language = languageFilePath(data);
    Texts::installLanguageFile(language);
    Texts::loadMessages(language);
    Texts::installPlainMessageBox();
    Texts::translateForm(main.get());

    bindProjectCommands(*main);
    bindPublicProjectCommands(*main);
    bindProjectPrintCommands(*main);
    // The menu commands from here on wrap their work in guarded, so a failing window is reported
    // and the command ends there.
    main->action("OrgStructAction")->OnExecute = [&main](Ui::Action&) {
      guarded([&main] { showOrgStructWindow(*main); });
    };
    main->action("UserAccountsAction")->OnExecute = [&main](Ui::Action&) {
      guarded([&main] { showUserAccountsWindow(*main); });
    };
    bindTodoViewActions(*main);
    // The form is looked up at each call because the organisation structure window may not be open
    // when a refresh is asked for.
    projectWindowHooks().refreshOrgStructView = [] {
      if (OrgStructForm) OrgStructForm->refresh();
    };
    bindTodoViewProgramServices();
    main->action("TimesheetValueAction")->OnExecute = [](Ui::Action&) { guarded([] { showTimesheetValueKinds(); }); };
    // Captures by reference, which holds because the loop that calls it runs inside this scope. A
    // start view that fails is reported, but the result stays true: the user is logged in by then.
    main->OnInitProgram = [&] {
      if (!initProgram(*mdi, server, *main)) return false;
      guarded([&main] { openStartView(*main); });
      return true;
    };
    main->OnAbout = [] {
      if (AboutForm) AboutForm->showModal();
    };
    bindOptionsCommands(*main, *mdi);
    bindSummaryReportCommands(*main);
    main->action("LogoutAction")->OnExecute = [](Ui::Action&) { guarded([] { AppLogic::logout(); }); };
    // The kind is captured by value since the loop variable is gone when the action fires. The
    // first entry is spelled as std::pair to fix the element type for the two braced ones after
    // it.
    for (auto [name, kind] : {std::pair{"UserDetailsAction", DetailLayout::LayoutKind::User},
                              {"ProjectDetailsAction", DetailLayout::LayoutKind::Project},
                              {"TaskDetailsAction", DetailLayout::LayoutKind::Task}})
      main->action(name)->OnExecute = [kind](Ui::Action&) { guarded([kind] { openDetailLayoutDesigner(kind); }); };
    // The log-out comes first, while the views can still save. If a view refuses and the session
    // stays open, the closing flag is set, the remaining views get their hook, and isLoggedIn is
    // still true, so the session is ended directly.
    main->OnFormClose = [&] {
      VTRACE(1, "WM: Main window closes: log-out.");
      if (SplashScrForm) SplashScrForm->close();
      // Saves the desktop and closes the views; the views left (one
      // refused) only get their close hook, and the session ends anyway.
      guarded([] { AppLogic::logout(); });
      AppLogic::setClosingMdiChildren(true);
      guarded([] { AppLogic::onCloseMdiChildForms(); });
      if (mdi->isLoggedIn()) mdi->logout();
      // Makes app.exec return; closing the window alone would not, because quitting on the last
      // closed window is switched off.
      QCoreApplication::quit();
    };
    // Comes after the close handler is set, so a stop signal finds the whole log-out path in
    // place.
    closeOnStopSignals(main.get());
    main->showMaximized();
    VTRACE(1, "WM: Running application...");
    const int loopCode = app.exec();
    VTRACE(1, "WM: Application->Run() done.");

    // doneApp: the server stops before the option database closes.
    server.stop();
    // Both hooks are removed before the watch they look up is destroyed, and the watch goes before
    // the application object.
    mdi->setLogoutHook(nullptr);
    AppLogic::SynchroLogic::instance().setBeforeCheckIn(nullptr);
    DocProcessWatch::setInstance(nullptr);
    docWatch.reset();
    mdi.reset();
    // Follows the reset of the application object, whose end may still ask the host. The guard
    // declared with the host covers the way out by exception.
    AppLogic::AppHost::install(nullptr);
    destroyBugAgentForms();
    return loopCode;
  });
  // Cleared while the editor still exists; it is freed when this function returns, as the agent
  // is.
  IconsEdit = nullptr;
  setHandlerErrorReporter(nullptr);
  Vexil::Debug::setAssertionReport(nullptr);
  gBugAgent = nullptr;
  VTRACE(1, "WM: Client ends.");
  return code;
}

}  // namespace ClientProgram
