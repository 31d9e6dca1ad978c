/*
 * Drives the monitor's main window: actions and dialogs turn into requests through fRules or
 * directly through fClient, and the answers refill the lists. The first show queues the log-in;
 * success loads the visible page and the history, and disabling OnLineAction marks the window
 * on-line, from which fOnline is derived. Service requests take the row number in ServisListView
 * as the index, so that list, fServiceRows and the server's order have to stay in step. A lost
 * connection and a successful log-off both end in setOfflineState, which empties the lists.
 */
#include "MainForm.h"

#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "BackupDialogs.h"
#include "Dialogs.h"
#include "RestoreForms.h"
#include "HandlerGuard.h"
#include "MonitorMessages.h"
#include "Pictures.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Monitor {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

void setRowIcon(Ui::TListView* list, int row, const QIcon& icon) {
  if (QStandardItem* item = list->model()->item(row, 0)) item->setIcon(icon);
}

void information(int message) { Ui::prompts().message(getMessage(message), Ui::MessageKind::Information, Ui::mbOK); }

bool confirmed(int message) {
  return Ui::prompts().message(getMessage(message), Ui::MessageKind::Confirmation, Ui::mbYesNo) ==
         Ui::ModalResult::Yes;
}

}  // namespace

// fRules is built from *fClient, and members are initialised in the order the class declares them,
// so fClient must stay declared ahead of fRules.
TMainForm::TMainForm(QWidget* parent)
    : Ui::Form("MainForm", "TMainForm", parent), fClient(std::make_unique<ControlClient>()), fRules(*fClient) {
  build();
  fClient->OnConnectionLost = [this] { connectionLost(); };
}

// The callback captures this; it is cleared first so that the client cannot call into a form whose
// members are already being destroyed.
TMainForm::~TMainForm() { fClient->OnConnectionLost = nullptr; }

void TMainForm::formShow() {
  Ui::Form::formShow();
  if (fShown) return;
  fShown = true;
  ListView2->clear();
  const int backupRow = ListView2->addItem(qs(getMessage(msgAutoBackup)), nullptr, 0);
  setRowIcon(ListView2, backupRow, systemsIcon(0));
  const int row = ListView2->addItem(qs(getMessage(msgIntegrityCheck)), nullptr, 1);
  setRowIcon(ListView2, row, systemsIcon(1));
  // The log-in runs once the window is up, not inside its show event.
  QTimer::singleShot(0, this, [this] { guarded([this] { logIn(true); }); });
}

// The result tells whether a log-in was attempted, not whether it succeeded: a refused one also
// returns true. False means there is no dialog or it did not end with OK.
bool TMainForm::logIn(bool firstShow) {
  if (!fDialogs.login) return false;
  if (fDialogs.login->showModal() != Ui::ModalResult::Ok) {
    // Cancelled at start: the window closes a moment later and the program ends.
    if (firstShow) Timer1.setEnabled(true);
    return false;
  }
  // The keyboard comes back to this window, not to the splash.
  activateWindow();
  bool connected = false;
  {
    Ui::WaitCursor wait;
    connected = fClient->connect(fDialogs.login->user(), fDialogs.login->password(), fDialogs.login->host(),
                                 fDialogs.login->port());
  }
  if (connected) {
    if (!firstShow) enableOnline(true, true);
    if (PageControl->activePage() == ServicesTabSheet) refreshServices();
    else refreshUsers();
    HistoryActionExecute();
    // This must come before recomputeOnline(), which reads the action back: disabled means
    // on-line. If a request above met a protocol fault, the queued setOfflineState enables it
    // again later.
    OnLineAction->setEnabled(false);
  } else {
    information(msgCannotLogin);
    enableOnline(false, firstShow);
  }
  recomputeOnline();
  VTRACE(1, "Log-in %s: tabs %s, Go OnLine %s", connected ? "done" : "refused",
         PageControl->isEnabled() ? "enabled" : "disabled", OnLineAction->isEnabled() ? "enabled" : "disabled");
  return true;
}

void TMainForm::enableOnline(bool online, bool includeServerActions) {
  HistoryAction->setEnabled(online);
  ActivityAction1->setEnabled(online);
  PageControl->setEnabled(online);
  if (includeServerActions) {
    OffLineAction->setEnabled(online);
    StopServerAction->setEnabled(online);
  }
}

// fOnline has no source of its own but mirrors OnLineAction, so code that enables or disables that
// action has to call this afterwards.
void TMainForm::recomputeOnline() { fOnline = !OnLineAction->isEnabled(); }

void TMainForm::OnLineActionExecute() { logIn(false); }

void TMainForm::OffLineActionExecute() {
  if (fClient->logOff()) setOfflineState();
}

void TMainForm::setOfflineState() {
  OffLineAction->setEnabled(false);
  HistoryAction->setEnabled(false);
  ActivityAction1->setEnabled(false);
  PageControl->setEnabled(false);
  OnLineAction->setEnabled(true);
  UserListView->clear();
  ServisListView->clear();
  fServiceRows.clear();
  HistoryListView->clear();
  ActivityTreeView->clear();
  recomputeOnline();
  PropertyActionUpdate();
  VTRACE(1, "Off-line");
}

// The client calls this from inside a failing request, for example while refreshServices waits for
// fRules.services(). Cleared at once, the list would be filled again with whatever came back; the
// queued setOfflineState runs after that.
void TMainForm::connectionLost() {
  // The fault shows once the request that met it has returned.
  QTimer::singleShot(0, this, [this] { guarded([this] { setOfflineState(); }); });
}

void TMainForm::PageControlChange() {
  if (PageControl->activePage() == ServicesTabSheet) refreshServices();
  else refreshUsers();
}

void TMainForm::UserListViewChange() {
  // The flag is set while refreshUsers rebuilds the list, so clearing and adding rows does not ask
  // for the activity at each change; the second test drops a change that leaves no row selected.
  if (fRefreshing || UserListView->selectedIndex() < 0) return;
  refreshActivity();
}

void TMainForm::ActivityAction1Execute() {
  // The tree has to be current first, because refreshActivity returns at once when another widget
  // is shown.
  fRight->setCurrentWidget(ActivityTreeView);
  refreshActivity();
  HistoryAction->setChecked(false);
  ActivityAction1->setChecked(true);
}

void TMainForm::HistoryActionExecute() {
  fRight->setCurrentWidget(HistoryListView);
  refreshHistory();
  HistoryAction->setChecked(true);
  ActivityAction1->setChecked(false);
}

void TMainForm::refreshServices() {
  fRefreshing = true;
  // The selection is kept by position and read before clear(). With row 2 selected, a new list of
  // 5 rows selects 2 again, while one of 2 rows fails 2 < 2 and falls back to row 0.
  const int selected = ServisListView->selectedIndex();
  fServiceRows = fRules.services();
  ServisListView->clear();
  for (const ServiceRow& r : fServiceRows) {
    // The image index stored with the row is more than a picture: selectedServiceImage reads it
    // back to decide which actions are enabled, and PropertyActionExecute passes it to
    // applyProperties.
    const int row = ServisListView->addItem(qs(r.name), nullptr, r.image);
    ServisListView->setSubItem(row, 1, qs(r.port));
    if (!r.state.empty()) ServisListView->setSubItem(row, 2, qs(r.state));
    setRowIcon(ServisListView, row, rowIcon(r.image));
    VTRACE(1, "Service \"%s\" port %s state \"%s\" image %d", r.name.c_str(), r.port.c_str(), r.state.c_str(),
           r.image);
  }
  fRefreshing = false;
  const int count = ServisListView->itemCount();
  if (count > 0) ServisListView->setSelectedIndex(selected >= 0 && selected < count ? selected : 0);
  PropertyActionUpdate();
}

void TMainForm::refreshUsers() {
  fRefreshing = true;
  const int selected = UserListView->selectedIndex();
  const std::vector<std::string> names = fRules.users();
  UserListView->clear();
  for (const std::string& name : names) {
    const int row = UserListView->addItem(qs(name), nullptr, 1);
    setRowIcon(UserListView, row, userIcon());
    VTRACE(1, "User \"%s\"", name.c_str());
  }
  // Released before the selection is restored, so that a change raised by setSelectedIndex gets
  // through UserListViewChange and refreshes the activity tree if it is shown.
  fRefreshing = false;
  const int count = UserListView->itemCount();
  if (count > 0) UserListView->setSelectedIndex(selected >= 0 && selected < count ? selected : 0);
}

void TMainForm::refreshHistory() {
  const std::vector<HistoryRow> rows = fRules.history();
  HistoryListView->clear();
  for (const HistoryRow& r : rows) {
    const int row = HistoryListView->addItem(qs(r.time));
    HistoryListView->setSubItem(row, 1, qs(r.computer));
    HistoryListView->setSubItem(row, 2, qs(r.user));
    HistoryListView->setSubItem(row, 3, qs(r.activity));
    HistoryListView->setSubItem(row, 4, qs(r.duration));
    VTRACE(1, "History \"%s\" \"%s\" \"%s\" \"%s\"", r.computer.c_str(), r.user.c_str(), r.activity.c_str(),
           r.duration.c_str());
  }
  // The time's form depends on the locale: its column fits it.
  if (auto* view = dynamic_cast<QTreeView*>(HistoryListView->currentView()); view && !rows.empty())
    view->resizeColumnToContents(0);
}

void TMainForm::refreshActivity() {
  if (fRight->currentWidget() != ActivityTreeView) return;
  std::vector<std::string> names;
  for (int i = 0; i < ServisListView->itemCount(); ++i) names.push_back(ServisListView->itemCaption(i).toStdString());
  const std::vector<ActivityGroup> groups = fRules.activities(names);
  ActivityTreeView->clear();
  for (const ActivityGroup& g : groups) {
    QTreeWidgetItem* node = ActivityTreeView->addNode(nullptr, qs(g.service), nullptr, 3);
    node->setIcon(0, serviceNodeIcon());
    for (const std::string& a : g.activities) ActivityTreeView->addNode(node, qs(a), nullptr, 4)->setIcon(0, activityIcon());
  }
  ActivityTreeView->fullExpand();
}

int TMainForm::selectedServiceImage() const {
  const int row = ServisListView->selectedIndex();
  return row >= 0 ? ServisListView->itemImageIndex(row) : -1;
}

void TMainForm::PropertyActionUpdate() {
  const ServiceActionState a = serviceActionState(selectedServiceImage());
  PropertyAction->setEnabled(a.properties);
  StartAction->setEnabled(a.start);
  SstopAction->setEnabled(a.stop);
  PausAction->setEnabled(a.pause);
  ResumeAction->setEnabled(a.resume);
  Start1->setImageIndex(a.startImage);
  Start1->setIcon(rowIcon(a.startImage));
  Stop1->setImageIndex(a.stopImage);
  Stop1->setIcon(rowIcon(a.stopImage));
  Pause1->setImageIndex(a.pauseImage);
  Pause1->setIcon(rowIcon(a.pauseImage));
}

void TMainForm::chkpav() { Ui::prompts().message("Chkpav", Ui::MessageKind::Custom, Ui::mbOK); }

void TMainForm::startRow(int row) {
  if (fRules.start(row)) {
    refreshServices();
    refreshActivity();
  } else {
    chkpav();
  }
}

void TMainForm::StartActionExecute() {
  const int row = ServisListView->selectedIndex();
  if (row >= 0) startRow(row);
}

void TMainForm::SstopActionExecute() {
  const int row = ServisListView->selectedIndex();
  if (row < 0 || !confirmed(msgConfirmStopService)) return;
  if (fRules.stop(row)) refreshServices();
  else information(msgCannotStopService);
}

void TMainForm::PausActionExecute() {
  const int row = ServisListView->selectedIndex();
  if (row < 0) return;
  if (fRules.pause(row)) refreshServices();
  else chkpav();
}

void TMainForm::ResumeActionExecute() {
  const int row = ServisListView->selectedIndex();
  if (row < 0) return;
  // Resuming takes two steps: the server must accept the resume, then startRow sends a start for
  // the same row and does the refreshing. A refusal at either step ends in chkpav().
  if (fClient->resumeService(std::uint32_t(row))) startRow(row);
  else chkpav();
}

void TMainForm::PropertyActionExecute() {
  const int row = ServisListView->selectedIndex();
  // The list row is checked against fServiceRows too, because listen is kept there and has no
  // column in the list.
  if (row < 0 || std::size_t(row) >= fServiceRows.size() || !fDialogs.serviceProperties) return;
  TServicePropertiesForm& dialog = *fDialogs.serviceProperties;
  dialog.preset(ServisListView->subItem(row, 1).toStdString(), fServiceRows[std::size_t(row)].listen);
  if (dialog.showModal() != Ui::ModalResult::Ok) return;
  if (fRules.applyProperties(row, ServisListView->itemImageIndex(row), dialog.changed(), dialog.port(),
                             dialog.listen()))
    refreshServices();
}

void TMainForm::StopServerActionExecute() {
  if (!confirmed(msgConfirmStopServer) || !fDialogs.userNamePassword) return;
  TUserNamePaswordForm& dialog = *fDialogs.userNamePassword;
  if (dialog.showModal() != Ui::ModalResult::Ok) return;
  bool stopped = false;
  {
    Ui::WaitCursor wait;
    stopped = fClient->shutdownServer(dialog.user(), dialog.password());
  }
  if (!stopped) {
    information(msgCannotStopServer);
    return;
  }
  information(msgServerStopped);
  close();
}

void TMainForm::ListView2DblClick() {
  const int row = ListView2->selectedIndex();
  if (row < 0) return;
  // The rows are told apart by their images: 0 is the backup schedule, 1
  // the integrity check.
  if (ListView2->itemImageIndex(row) == 0) {
    if (fDialogs.autoBackupList) {
      fDialogs.autoBackupList->setClient(fClient.get());
      fDialogs.autoBackupList->showModal();
    }
    return;
  }
  if (ListView2->itemImageIndex(row) != 1 || !fDialogs.integrityOptions) return;
  TIntegrityOptionsForm& dialog = *fDialogs.integrityOptions;
  // The box is the inverse of the setting: ticked means the checks are off. If the server answers
  // enabled, the box starts unticked, and ending with OK while it is ticked sends false. That
  // command has no reply, so nothing is reported afterwards.
  dialog.StateChB->setChecked(!fClient->getIntegrityChecksEnabled());
  if (dialog.showModal() == Ui::ModalResult::Ok) fClient->setIntegrityChecksEnabled(!dialog.StateChB->isChecked());
}

void TMainForm::HelpAboutExecute() {
  if (fDialogs.about) fDialogs.about->showModal();
}

void TMainForm::ExiteActionExecute() { close(); }

void TMainForm::setDialogs(const MonitorDialogs& dialogs) {
  fDialogs = dialogs;
  // This dialog gets the client here, not at each showing; it is a bare pointer that fClient still
  // owns, so the dialog must not use it after this window is gone.
  if (fDialogs.chooseBackupDir) fDialogs.chooseBackupDir->setClient(fClient.get());
}

void TMainForm::BackupActExecute() {
  if (!fDialogs.backupNow || !fDialogs.backupProgress) return;
  Systems::runBackupNow(*fDialogs.backupNow, *fDialogs.backupProgress, *fClient);
}

void TMainForm::RestorExecute() {
  if (!fDialogs.restore) return;
  // These callbacks let the restore dialog drive this window: presetLogin fills the log-in fields,
  // and goOnline shows that dialog and connects with them. They capture this, so they are valid
  // only while this window lives.
  Systems::RestoreHost host;
  host.client = fClient.get();
  host.isOnline = [this] { return isOnline(); };
  host.setOfflineState = [this] { setOfflineState(); };
  host.userNamePassword = fDialogs.userNamePassword;
  host.goOnline = [this] { OnLineActionExecute(); };
  host.presetLogin = [this](const std::string& server, std::uint16_t port) {
    if (fDialogs.login) fDialogs.login->presetServer(server, port);
  };
  host.loginUser = [this] { return fDialogs.login ? fDialogs.login->user() : std::string(); };
  host.loginPassword = [this] { return fDialogs.login ? fDialogs.login->password() : std::string(); };
  fDialogs.restore->setHost(host);
  fDialogs.restore->showModal();
}

void TMainForm::Timer1Timer() {
  // Disabled first so the timer fires once; logIn starts it when the log-in at start is cancelled.
  Timer1.setEnabled(false);
  close();
}

}  // namespace Monitor
