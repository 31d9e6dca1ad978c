/*
 * Builds the client's main window and carries it from the first show to the close. The constructor
 * assembles actions, menus and bars, leaves both timers disabled, and ties the refresh rules to
 * the application's state. The first show queues init, which calls the program's start callback
 * and then fills the run-time menus, or closes the window if the start failed. That callback has
 * to be set by then, as an unset one counts as a failed start.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QTimer>

#include "GuardedCall.h"
#include "ProgText.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/ToolBar.h"
#include "_SyncClntTrnsMngr.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TMainForm> MainForm;

TMainForm::TMainForm() : Ui::MdiFrame("MainForm", "TMainForm") {
  VTRACE(1, "TMainForm::TMainForm()");
  setWindowTitle(QStringLiteral("TOLM:client 3.0"));
  buildActions();
  buildMenus();

  ToolbarPanel = new Ui::TPanel(topArea(), "ToolbarPanel");
  ToolbarPanel->setFixedHeight(32);
  ToolbarPanel->setFrameShape(QFrame::NoFrame);
  auto* row = new QHBoxLayout(ToolbarPanel);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  ToolBar = new Ui::TToolBar(ToolbarPanel, "ToolBar");
  ToolBar->setIconSize(QSize(20, 20));
  row->addWidget(ToolBar);
  ChildToolbarPanel = new Ui::TPanel(ToolbarPanel, "ChildToolbarPanel");
  ChildToolbarPanel->setFrameShape(QFrame::NoFrame);
  new QHBoxLayout(ChildToolbarPanel);
  ChildToolbarPanel->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(ChildToolbarPanel, 1);
  if (topArea()->layout()) topArea()->layout()->addWidget(ToolbarPanel);
  setChildToolbarPanel(ChildToolbarPanel);
  buildToolBar();
  buildStatusBar();
  bindRules();

  OnLineTimer.setInterval(60000);
  OnLineTimer.setEnabled(false);
  OnLineTimer.OnTimer = [] {};
  RefreshTimer.setInterval(60000);
  RefreshTimer.setEnabled(false);
  RefreshTimer.OnTimer = [this] { ClientProgram::guarded([this] { RefreshTimerTimer(); }); };
  periodicRefresh.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  periodicRefresh.beep = [] { QApplication::beep(); };
  periodicRefresh.isBusy = [] { return Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction(); };
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) ClientProgram::guarded([this] { onApplicationActivate(); });
  });
  mdiArea()->setBackground(palette().brush(QPalette::Dark));
  resize(1024, 720);
  // A QPointer, so it turns null by itself when the window is destroyed.
  MainForm = this;
  VTRACE(1, "TMainForm::TMainForm() done.");
}

TMainForm::~TMainForm() = default;

void TMainForm::buildStatusBar() {
  StatusBar = new Ui::TStatusBar(this, "StatusBar");
  for (int width : {200, 154, 64, 50}) StatusBar->addPanel(width);
  setStatusBar(StatusBar);
  // The progress text sits over panel 1, hidden between operations.
  progressText = std::make_unique<TProgText>(StatusBar->panel(1));
  QWidget* control = progressText->widget();
  control->setObjectName(QStringLiteral("progressText"));
  control->setFocusPolicy(Qt::NoFocus);
  // Fits inside panel 1, which is 154 wide: 3 + 150 = 153.
  control->setGeometry(3, 1, 150, 18);
  control->hide();
}

void TMainForm::setStatusText(int panel, const QString& text) {
  // Four panels are built, so 0 to 3 are valid; any other index is ignored.
  if (panel >= 0 && panel < StatusBar->panelCount()) StatusBar->setPanelText(panel, text);
}

void TMainForm::setProgressText(const QString& text) { progressText->setText(text.toStdString()); }

void TMainForm::setProgress(int position, int maximum) {
  progressText->setMaximum(maximum);
  progressText->setPosition(position);
}

void TMainForm::showProgress(bool visible) { progressText->widget()->setVisible(visible); }

void TMainForm::showEvent(QShowEvent* event) {
  Ui::MdiFrame::showEvent(event);
  if (Ui::MdiChild* child = activeMdiChild()) child->setWindowState(Ui::WindowState::Maximized);
  if (!fFirstShow) return;
  // Cleared before the start is queued, so hiding and showing the window again does not start the
  // program twice.
  fFirstShow = false;
  // Outside painting and after the first show, as the first paint did.
  QTimer::singleShot(0, this, [this] {
    ClientProgram::guarded([this] { init(true); });
    // Comes after init, so a tick left pending while the start ran does not cause a refresh at the
    // next activation.
    periodicRefresh.clearPending();
  });
}

void TMainForm::RefreshTimerTimer() {
  VTRACE(1, "TMainForm::RefreshTimerTimer()");
  periodicRefresh.tick();
}

void TMainForm::onApplicationActivate() { periodicRefresh.activated(); }

void TMainForm::init(bool closeOnFailure) {
  VTRACE(1, "TMainForm::init()");
  // Turns true only if the callback is set and answers true. The menus are rebuilt only after a
  // good start, and the window closes only after a failed one with closeOnFailure set.
  bool started = false;
  ClientProgram::guarded([&] { started = OnInitProgram && OnInitProgram(); });
  if (started)
    ClientProgram::guarded([this] {
      rebuildCustomViewMenus();
      rebuildReopenMenu();
      rebuildReportMenus();
    });
  VTRACE(1, "TMainForm::init() done.");
  if (!started && closeOnFailure) close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!fClosing) {
    // Set before the callback runs, so a further close event, even one raised from inside it,
    // skips the closing work and is just accepted.
    fClosing = true;
    setTerminating(true);
    ClientProgram::guarded([this] {
      if (OnFormClose) OnFormClose();
    });
  }
  event->accept();
  Ui::MdiFrame::closeEvent(event);
}
