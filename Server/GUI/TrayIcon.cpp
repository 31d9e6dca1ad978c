/*
 * Shows a notification-area icon while a Qt event loop waits for shut-down. The loop function
 * gives up before it touches Qt when the environment names no display; otherwise it builds the
 * application, then the icon, then two notifiers that turn input on either descriptor into a quit.
 */
#include "GUI/TrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <cstdlib>

#include "ServerLog.h"
#include "_logstart.h"

namespace TolmServer {

namespace {

class TrayIcon {
public:
  TrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      // The event loop runs without the icon too, so shut-down works the same.
      SRV_LOG("Cannot create window for Tray Icon, no notification area");
      return;
    }
    fIcon.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    fIcon.setToolTip(QStringLiteral("Tolm Server"));
    QObject::connect(&fIcon, &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
      if (reason != QSystemTrayIcon::DoubleClick) return;
      // By absolute path: the search path must not pick the program.
      const QString monitor = QString::fromStdString(Vexil::Debug::executableDirectory() + "/tolmmon");
      if (!QProcess::startDetached(monitor, {})) SRV_LOG("Cannot run Server Monitor");
    });
    fIcon.show();
  }

private:
  QSystemTrayIcon fIcon;
};

// A variable that is set but empty counts as no display.
bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

bool runTrayLoopUntilQuit(int signalFd, int quitFd) {
  if (!hasDisplay()) return false;
  // QApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "tolmsrv9x";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  TrayIcon icon;
  // Nothing here reads the descriptors: input on them only ends the loop.
  QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
  QSocketNotifier quitNotifier(quitFd, QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &application, &QApplication::quit);
  QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, &QApplication::quit);
  application.exec();
  SRV_LOG("SRV: Shut-down requested.");
  return true;
}

}  // namespace TolmServer
