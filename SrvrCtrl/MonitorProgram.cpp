/*
 * Starts the monitor and runs it until the main window closes. The log is opened before the
 * application object is built, so everything after it can be traced. The forms are then created
 * with the main window as parent, linked to each other through setters and handed to the main
 * window together as one MonitorDialogs value. Translation needs all the forms to exist, so it
 * comes after the last of them and before the main window is shown. The event loop's exit code
 * becomes the program's result.
 */
#include "MonitorProgram.h"

#include <QApplication>
#include <exception>
#include <memory>

#include "BackupDialogs.h"
#include "Dialogs.h"
#include "RestoreForms.h"
#include "HandlerGuard.h"
#include "MainForm.h"
#include "MonitorTranslation.h"
#include "Ui/Action.h"
#include "Ui/Script/UiAutomation.h"
#include "_debug.h"
#include "_logstart.h"
#include "_logtracer.h"

VEXIL_TRACE_GROUP()

namespace Monitor {

namespace {

// An exception that escapes a handler ends in the error box, never in Qt.
class MonitorApplication final : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    // Stays false when the handler throws, so an event cut short by an exception is reported to Qt
    // as not handled.
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
};

void startLog() {
  // Trace levels and a log of this run only, in the current folder.
  Vexil::Debug::DbgGroupRegister::readLevels("tolmmon.trf");
  Vexil::Debug::LogToFileTracer& tracer = Vexil::Debug::fileTracer();
  // If the log cannot be opened, the current tracer and the assertion hook stay as they were and
  // the start goes on.
  if (tracer.open("tolmmon.log")) {
    Vexil::Debug::setCurrentTracer(&tracer);
    tracer.writeHeader();
    tracer.setAssertionHook(Vexil::Debug::onAssertionFailed);
  }
  VTRACE(1, "---------------------------------------");
}

}  // namespace

int runMonitor(int argc, char** argv) {
  startLog();
  MonitorApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolm:monitor 3.0"));
  // Qt would otherwise quit when the last visible window closes, for example a dialog while the
  // main window is hidden. The end is left to OnClose below.
  QApplication::setQuitOnLastWindowClosed(false);
  Ui::startUiAutomation();
  Ui::startIdleActionUpdates();

  // Created once, in this order; the first is the main window.
  auto main = std::make_unique<TMainForm>();
  // The main window is declared after app and so destroyed before it, since Qt widgets must not
  // outlive the QApplication.
  MonitorDialogs dialogs;
  dialogs.login = new TLoginForm(main.get());
  auto* splash = new TMonitorSpiashSkrFrm(main.get());
  splash->showForm();
  dialogs.serviceProperties = new TServicePropertiesForm(main.get());
  dialogs.userNamePassword = new TUserNamePaswordForm(main.get());
  auto* autoBackupOptions = new Systems::TAutoBackupOptionsForm(main.get());
  dialogs.integrityOptions = new TIntegrityOptionsForm(main.get());
  dialogs.chooseBackupDir = new Systems::TChooseBackupDirForm(main.get());
  dialogs.restore = new Systems::TRestorForm(main.get());
  dialogs.autoBackupList = new Systems::TAutoBackupOptionsListForm(autoBackupOptions, main.get());
  auto* restoreProgress = new Systems::TRestorProgForm(main.get());
  dialogs.about = new TMonitorAboutForm(main.get());
  auto* serverBaseDir = new Systems::TServerBaseDirForm(main.get());
  dialogs.backupNow = new Systems::TBackupNowForm(main.get());
  dialogs.backupProgress = new Systems::TBackupProgresForm(main.get());
  // Some forms are built before the ones they use (autoBackupOptions before the directory chooser,
  // restore before its progress window), so these links can only be made now.
  autoBackupOptions->setChooser(dialogs.chooseBackupDir);
  dialogs.backupNow->setChooser(dialogs.chooseBackupDir);
  dialogs.restore->setWindows(restoreProgress, serverBaseDir);
  main->setDialogs(dialogs);
  translateForms({main.get(), dialogs.login, splash, dialogs.serviceProperties, dialogs.userNamePassword,
                  autoBackupOptions, dialogs.integrityOptions, dialogs.chooseBackupDir, dialogs.restore,
                  dialogs.autoBackupList, restoreProgress, dialogs.about, serverBaseDir, dialogs.backupNow,
                  dialogs.backupProgress},
                 Vexil::Debug::executableDirectory());

  // Closing the main window ends the program.
  main->OnClose = [](Ui::CloseAction&) { QApplication::quit(); };
  main->setWindowTitle(QStringLiteral("Tolm:monitor 3.0"));
  main->showForm();
  const int code = app.exec();
  VTRACE(1, "Monitor ends");
  return code;
}

}  // namespace Monitor
