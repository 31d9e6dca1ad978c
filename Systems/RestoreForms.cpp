// The restore window, the server folder chooser and the restore's progress
// window.
#include "RestoreForms.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <unistd.h>

#include "BackupListing.h"
#include "ControlClient.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "MonitorMessages.h"
#include "ProgPerc.h"
#include "RestoreDataProvider.h"
#include "RestoreRun.h"
#include "RestoreTarget.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/ImageList.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "Ui/WaitCursor.h"

namespace Systems {

using Monitor::guard;

namespace {

std::string currentFolder() {
  std::string buffer(4096, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return "/";
  // Going through c_str() ends the result at the terminating null; returning the buffer itself
  // would keep all 4096 characters.
  return buffer.c_str();
}

// Folder names are shown whole however deep the folder lies: the column
// grows with the widest name shown and a horizontal scroll bar comes where
// the pane is narrower.
Ui::TTreeView* folderTreeView(QWidget* parent) {
  auto* tree = new Ui::TTreeView(parent, "TreeView1");
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A stretched last section would follow the width of the pane, and long names would be cut
  // instead of bringing up the scroll bar.
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  return tree;
}

Ui::TButton* button(QWidget* parent, std::string_view name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

Ui::TPanel* captionPanel(QWidget* parent, std::string_view name, const char* caption) {
  auto* panel = new Ui::TPanel(parent, name);
  panel->setCaption(QString::fromUtf8(caption));
  panel->setFixedHeight(20);
  panel->setFrameShape(QFrame::StyledPanel);
  return panel;
}

void information(int message, Ui::MessageButtons buttons = Ui::mbOK, Ui::ModalResult* answer = nullptr) {
  const Ui::ModalResult r = Ui::prompts().message(Monitor::getMessage(message), Ui::MessageKind::Information, buttons);
  if (answer) *answer = r;
}

}  // namespace

// ---- progress ----

TRestorProgForm::TRestorProgForm(QWidget* parent) : Ui::Form("RestorProgForm", "TRestorProgForm", parent) {
  setWindowTitle(QStringLiteral("Restore Progress"));
  TitLabel = new Ui::TLabel(this, "TitLabel");
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);
  ProgPerc = new TProgPerc(Panel1);
  auto* fill = new QVBoxLayout(Panel1);
  fill->setContentsMargins(1, 1, 1, 1);
  fill->addWidget(ProgPerc);
  CloseBtn = button(this, "CloseBtn", "&Close");
  CloseBtn->setModalResult(Ui::ModalResult::Cancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(TitLabel);
  column->addWidget(Panel1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  column->addLayout(buttons);
  resize(340, 120);
  // showForm returns while the window stays open, as restore() goes on working after it, so the
  // button closes the window directly.
  QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });
}

// backupFile and serverFolder must be set before the call. The work runs inside it: on return the
// restore is complete, and a failure leaves as an exception.
void TRestorProgForm::restore() {
  ProgPerc->setPosition(0);
  TitLabel->setText(QStringLiteral("Restoring"));
  CloseBtn->setEnabled(false);
  showForm();
  // Lets the window paint before the long work starts. User input is held back, so no click can
  // start anything else in between.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  try {
    RestoreRunHooks hooks;
    // Rounds to the nearest whole percent: 49.5 shows as 50, 49.4 as 49. setPosition repaints at
    // once, so the bar moves without a running event loop.
    hooks.progress = [this](double percent) { ProgPerc->setPosition(int(std::floor(percent + 0.5))); };
    runRestore(backupFile, serverFolder, hooks);
  } catch (...) {
    // The window does not stay open half filled after a failure; the exception goes on to the
    // caller.
    CloseBtn->setEnabled(true);
    close();
    throw;
  }
  // The archive's last notice may fall short of 100 though every file is out.
  ProgPerc->setPosition(100);
  TitLabel->setText(TitLabel->text() + QStringLiteral(" Complete."));
  CloseBtn->setEnabled(true);
}

// ---- server folder ----

TServerBaseDirForm::TServerBaseDirForm(QWidget* parent)
    : Ui::Form("ServerBaseDirForm", "TServerBaseDirForm", parent), fFolders(nullptr) {
  setWindowTitle(QStringLiteral("Restore"));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral(
      "Can't find Tolm server database location. Please specify there to restore backuped database."));
  Label1->setWordWrap(true);
  TreeView1 = folderTreeView(this);
  // The tree exists only from this point on, which is why the member starts with a null tree and
  // is replaced here.
  fFolders = FolderTree(TreeView1);
  Button1 = button(this, "Button1", "OK");
  // This button gets no modal result of its own. Button1Click sets it after noting the folder, so
  // the dialog stays open when no node is current.
  Button1->setDefault(true);
  Button2 = button(this, "Button2", "Cancel");
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);
  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addWidget(TreeView1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  column->addLayout(buttons);
  column->addWidget(StatusBar1);
  resize(380, 440);
  TreeView1->installEventFilter(this);
  QObject::connect(Button1, &QPushButton::clicked, this, guard([this] { Button1Click(); }));
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { Monitor::guarded([&] { TreeView1Change(node); }); });
  // Expanding makes the node current, and TreeView1Change then loads its subfolders.
  QObject::connect(TreeView1, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* node) { TreeView1->setCurrentItem(node); });
}

void TServerBaseDirForm::formShow() {
  Ui::Form::formShow();
  fRefreshing = true;
  // The nodes of the last showing are deleted by addDrives, so the pointer to one of them must be
  // dropped before the next change of icons.
  fPrevious = nullptr;
  fFolders.addDrives();
  fRefreshing = false;
  // Without a start folder the tree opens at the working directory of the process.
  const std::string start = startFolder.empty() ? currentFolder() : startFolder;
  QTreeWidgetItem* drive = fFolders.driveOf(start);
  if (!drive) return;
  // Making the drive current first loads its children through TreeView1Change, so there is
  // something to expand and for selectPath to walk down.
  TreeView1->setCurrentItem(drive);
  TreeView1->setFocus();
  drive->setExpanded(true);
  fFolders.selectPath(drive, start);
}

void TServerBaseDirForm::TreeView1Change(QTreeWidgetItem* node) {
  if (fRefreshing || !node) return;
  fFolders.exchangeIcons(fPrevious, node);
  // With false, new children are not looked into: a folder gets its arrow when it is selected and
  // its own subfolders are loaded.
  if (node->childCount() == 0) fFolders.loadSubfolders(node, false);
  fFolders.revealCurrent();
  StatusBar1->showMessage(QString::fromStdString(fFolders.path(node)));
  fPrevious = node;
}

void TServerBaseDirForm::Button1Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) return;
  fChosen = fFolders.path(node);
  // The folder is noted before the dialog ends, so chosenFolder() is ready for a caller that sees
  // Ok.
  setModalResult(Ui::ModalResult::Ok);
}

bool TServerBaseDirForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter in the tree accepts the current folder and Escape cancels. Returning true keeps the
    // key from the tree, which would otherwise handle it itself.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Monitor::guarded([this] { Button1Click(); });
      return true;
    }
    if (key == Qt::Key_Escape) {
      setModalResult(Ui::ModalResult::Cancel);
      return true;
    }
  }
  return Ui::Form::eventFilter(watched, event);
}

// ---- restore window ----

TRestorForm::TRestorForm(QWidget* parent)
    : Ui::Form("RestorForm", "TRestorForm", parent),
      fProvider(std::make_unique<RestoreDataProvider>()),
      fImages(std::make_unique<Ui::ImageList>(16, 16)),
      fFolders(nullptr) {
  setWindowTitle(QStringLiteral("Restoring..."));
  setMaximumWidth(900);
  setMinimumHeight(200);
  // Image 0: a file that is no backup archive; 1: a backup archive.
  fImages->add(QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16).toImage());
  // The order of the two images is fixed by Fileobj::valid, which the provider hands out as the
  // image index and startRestore tests for 0 and 1.
  fImages->add(QApplication::style()->standardIcon(QStyle::SP_DriveFDIcon).pixmap(16, 16).toImage());

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(splitter);
  Panel1 = captionPanel(left, "Panel1", "  All Folders");
  TreeView1 = folderTreeView(left);
  // As in the folder chooser, the helper can be built only once its tree exists.
  fFolders = FolderTree(TreeView1);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(0);
  leftColumn->addWidget(Panel1);
  leftColumn->addWidget(TreeView1, 1);

  auto* right = new QWidget(splitter);
  Panel2 = captionPanel(right, "Panel2", "  Contents of ...");
  // The grid gets a plain pointer; the provider stays owned by the form through fProvider.
  fGrid = new TreeGrid(right, fProvider.get());
  fGrid->setColumnCount(5);
  const struct {
    const char* caption;
    int width;
  } columns[] = {{"File Name", 140}, {"Version", 50}, {"Backup Date", 140}, {"Backuped By", 120}, {"Comment", 300}};
  for (int i = 0; i < 5; ++i) {
    fGrid->setColumnCaption(i, columns[i].caption);
    fGrid->setColumnWidth(i, columns[i].width);
    fGrid->setColumnReadOnly(i, true);
  }
  fGrid->setImages(fImages.get());
  fGrid->setRowIndicator(false, false, false);
  fGrid->OnDblClick = [this] { Monitor::guarded([this] { startRestore(); }); };
  Label1 = new Ui::TLabel(right, "Label1");
  Label1->setText(QStringLiteral("Extention:"));
  ComboBox1 = new Ui::TComboBox(right, "ComboBox1");
  // A pattern may be typed as well; Enter lists by it.
  ComboBox1->setStyle(Ui::TComboBox::DropDown);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->addItems({QStringLiteral("Tolm Files  *.TBK"), QStringLiteral("All Files  *.*")});
  ComboBox1->installEventFilter(this);
  // While a pattern is typed the keys go to the line edit inside the box, so watching the box
  // alone would miss them.
  ComboBox1->lineEdit()->installEventFilter(this);
  OkBtn = button(right, "OkBtn", "OK");
  OkBtn->setDefault(true);
  CancelBtn = button(right, "CancelBtn", "Cancel");
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  CancelBtn->setCancel(true);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(2);
  rightColumn->addWidget(Panel2);
  rightColumn->addWidget(fGrid->widget(), 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label1);
  bottom->addWidget(ComboBox1, 1);
  bottom->addWidget(OkBtn);
  bottom->addWidget(CancelBtn);
  rightColumn->addLayout(bottom);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({200, 560});

  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 0);
  column->addWidget(splitter, 1);
  column->addWidget(StatusBar1);
  resize(780, 420);

  // Waits in a local event loop, which keeps the windows painting during the wait for a server.
  // User input is left out so that no button can be pressed meanwhile.
  sleep = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  };
  // Shared by the two functions below: startServer stores the process it launched, and
  // serverAnswers watches the same one for its end. The shared pointer keeps it alive as long as
  // either function exists.
  auto started = std::make_shared<std::optional<StartedServer>>();
  startServer = [started](const std::string& folder) {
    *started = startServerDetached(serverProgramBesideMonitor(), folder);
    return started->has_value();
  };
  // The time limit and sleep are reached through the form at the time of the call, so values set
  // after construction count.
  serverAnswers = [this, started](const std::string& folder, bool& ended) {
    const auto hasEnded = [started] { return started->has_value() && (*started)->ended->load(); };
    const bool answered = waitForServerAnswer(serverAddressOf(folder), hasEnded, serverStartTimeoutMs, sleep);
    // Asked again after the wait, so that the caller can tell a server that quit from one that is
    // still running but silent.
    ended = hasEnded();
    return answered;
  };

  QObject::connect(OkBtn, &QPushButton::clicked, this, guard([this] { startRestore(); }));
  QObject::connect(ComboBox1, &QComboBox::currentTextChanged, this, guard([this] { ComboBox1Change(); }));
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { Monitor::guarded([&] { TreeView1Change(node); }); });
  // Expanding selects the node, which loads it.
  QObject::connect(TreeView1, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* node) { TreeView1->setCurrentItem(node); });
  QObject::connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, guard([this] { listSelectedFolder(); }));
}

TRestorForm::~TRestorForm() = default;

void TRestorForm::formShow() {
  Ui::Form::formShow();
  // Choosing the first entry and rebuilding the tree both raise change signals; under this flag
  // neither lists a folder. The one listing wanted comes from setCurrentItem further down.
  fRefreshing = true;
  fTyped = false;
  ComboBox1->setItemIndex(0);
  fProvider->extension = ".TBK";
  fFolders.addDrives();
  fRefreshing = false;
  // The old node is gone after addDrives, and exchangeIcons would otherwise set an icon on a
  // deleted item.
  fPrevious = nullptr;
  const std::string start = startFolder.empty() ? currentFolder() : startFolder;
  QTreeWidgetItem* drive = fFolders.driveOf(start);
  if (!drive) return;
  TreeView1->setCurrentItem(drive);
  TreeView1->setFocus();
  drive->setExpanded(true);
  fFolders.selectPath(drive, start);
}

std::string TRestorForm::selectedFolder() const { return fFolders.path(TreeView1->currentItem()); }

// Goes as deep as the tree can follow: where a part of the path is missing, the last folder found
// stays selected and its files are listed.
void TRestorForm::selectFolder(const std::string& folder) {
  QTreeWidgetItem* drive = fFolders.driveOf(folder);
  if (!drive) return;
  TreeView1->setCurrentItem(drive);
  fFolders.selectPath(drive, folder);
}

void TRestorForm::TreeView1Change(QTreeWidgetItem* node) {
  if (fRefreshing || !node) return;
  fFolders.exchangeIcons(fPrevious, node);
  // Keeps a change of the current item raised while nodes are added from entering this method a
  // second time.
  fRefreshing = true;
  // Unlike the folder chooser, this looks into each child, so arrows show before a folder is
  // selected.
  if (node->childCount() == 0) fFolders.loadSubfolders(node, true);
  fRefreshing = false;
  fFolders.revealCurrent();
  listSelectedFolder();
  // Set last, because exchangeIcons above still needs the node that was current before this one.
  fPrevious = node;
}

void TRestorForm::listSelectedFolder() {
  const std::string folder = selectedFolder();
  // An empty path means that no node is current; the list and captions then stay as they are.
  if (folder.empty()) return;
  fProvider->loadFolder(folder);
  Panel2->setCaption(QStringLiteral("  Contents of ") + QString::fromStdString(folder));
  StatusBar1->showMessage(QString::fromStdString(folder));
}

// ComboBox1KeyPress sets fTyped before the text changes, and the change that follows uses it up
// here. An entry picked with the mouse arrives without the flag and lists the folder at once.
void TRestorForm::ComboBox1Change() {
  // A change made by typing waits for Enter.
  if (fTyped) {
    fTyped = false;
    return;
  }
  if (fRefreshing) return;
  applyExtension();
}

void TRestorForm::applyExtension() {
  // Entries of the list and typed patterns take the same way, so both end up as the plain
  // extension the provider filters by.
  fProvider->extension = extensionOfPattern(ComboBox1->currentText().toStdString());
  listSelectedFolder();
}

bool TRestorForm::ComboBox1KeyPress(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Clears the mark left by the keys typed before, so that the next pick from the list is not
    // taken for typing.
    fTyped = false;
    applyExtension();
    return true;
  }
  fTyped = true;
  return false;
}

bool TRestorForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) && event->type() == QEvent::KeyPress) {
    bool taken = false;
    Monitor::guarded([&] { taken = ComboBox1KeyPress(static_cast<QKeyEvent*>(event)->key()); });
    // Enter lists by the pattern and presses no button.
    if (taken) return true;
  }
  return Ui::Form::eventFilter(watched, event);
}

// Reads the current tree node and grid row, so it must be called while both still show the user's
// choice. Folder "/srv" and file "a.tbk" give "/srv/a.tbk".
std::string TRestorForm::chosenBackup() const {
  const std::string folder = selectedFolder();
  const std::string name = fProvider->cellText(fGrid->getRowId(fGrid->row() - 1), 0);
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

void TRestorForm::startRestore() {
  const int row = fGrid->row();
  // Rows of files start at 1 in the grid but at 0 for getRowId, hence the check here and the
  // subtraction below.
  if (row < 1) return;
  const std::uint32_t id = fGrid->getRowId(row - 1);
  const int image = fProvider->getImageIndex(id, false);
  // 0 marks a file whose header is not that of a backup; the user is told its name and the window
  // stays open for another choice.
  if (image == 0) {
    Ui::prompts().message(Monitor::formatMessage(Monitor::msgNotBackupFile, {fProvider->cellText(id, 0)}),
                          Ui::MessageKind::Error, Ui::mbOK);
    return;
  }
  // The blank row of a folder without backups.
  if (image != 1) return;
  // A server runs on the folder the connection names: stop it, restore,
  // start it again. Otherwise the folder is asked for.
  std::string serverFolder;
  if (fHost.client && fHost.isOnline && fHost.isOnline()) {
    Ui::WaitCursor wait;
    serverFolder = stoppableServerFolder(fHost.client->getServerPath());
  }
  // An empty folder covers two cases: the monitor is off-line, or the connected server gave no
  // folder it can be stopped in. Both lead to asking the user.
  if (!serverFolder.empty()) {
    restoreUnderServer(serverFolder);
    return;
  }
  restoreToChosenFolder();
}

void TRestorForm::restoreUnderServer(const std::string& folder) {
  // False means that nothing was restored, whether the user declined or the server could not be
  // stopped, so no server is started here. True comes after the restore has finished.
  if (!stopServerForRestore(folder)) return;
  if (!startServer(folder)) {
    information(Monitor::msgCannotRunServer);
    return;
  }
  // Started is not up: a database the server refuses ends it at once.
  bool ended = false;
  // answered and ended together choose the message: a server that quit is described differently
  // from one that is silent at the end of the wait.
  bool answered = false;
  {
    // The inner block ends the wait cursor before a message box can appear.
    Ui::WaitCursor wait;
    answered = serverAnswers(folder, ended);
  }
  if (!answered)
    Ui::prompts().message(serverSilentText(Monitor::getMessage(Monitor::msgCannotRunServer), folder,
                                           serverAddressOf(folder), ended, lastServerLogLines(folder, 2)),
                          Ui::MessageKind::Error, Ui::mbOK);
}

bool TRestorForm::connectedServerHolds(const std::string& folder) const {
  if (!fHost.client || !fHost.isOnline || !fHost.isOnline()) return false;
  Ui::WaitCursor wait;
  // Compares folders rather than addresses, as the question is who holds the database and not
  // where it is reached.
  return sameFolder(stoppableServerFolder(fHost.client->getServerPath()), folder);
}

bool TRestorForm::stopServerForRestore(const std::string& folder) {
  // The monitor stops the server it is connected to; any other one it must
  // log in to first, and the user is told which one that is.
  const bool connected = connectedServerHolds(folder);
  // Worked out from the folder, and used both to name the server to the user and to preset the
  // log-in.
  const ServerAddress address = serverAddressOf(folder);
  Ui::ModalResult answer = Ui::ModalResult::Cancel;
  if (connected)
    information(Monitor::msgStopBeforeRestore, Ui::mbOK | Ui::mbCancel, &answer);
  else
    answer = Ui::prompts().message(serverToStopText(Monitor::getMessage(Monitor::msgStopBeforeRestore), folder, address),
                                   Ui::MessageKind::Information, Ui::mbOK | Ui::mbCancel);
  // Without consent, a client or a progress window the method ends here, before any connection or
  // server has been touched.
  if (answer != Ui::ModalResult::Ok || !fHost.client || !fProgress) return false;
  std::string user, password;
  if (connected) {
    // The monitor is logged in already, yet shutting down asks for name and password again;
    // cancelling that dialog leaves the server running.
    if (!fHost.userNamePassword || fHost.userNamePassword->showModal() != Ui::ModalResult::Ok) return false;
    user = fHost.userNamePassword->user();
    password = fHost.userNamePassword->password();
  } else {
    // The main window goes on-line to that server; its log-in names the account.
    if (fHost.isOnline && fHost.isOnline() && fHost.client->logOff() && fHost.setOfflineState) fHost.setOfflineState();
    // The address must be preset before goOnline, so that the log-in is aimed at the server of
    // this folder and not at the one used last.
    if (fHost.presetLogin) fHost.presetLogin(address.host, address.controlPort);
    if (fHost.goOnline) fHost.goOnline();
    // goOnline gives no result here, so isOnline tells whether the log-in succeeded. If not, the
    // restore window closes and nothing is stopped.
    if (!fHost.isOnline || !fHost.isOnline()) {
      close();
      return false;
    }
    // The account just used to log in is passed on to shutdownServer, which spares the user a
    // second dialog.
    user = fHost.loginUser ? fHost.loginUser() : std::string();
    password = fHost.loginPassword ? fHost.loginPassword() : std::string();
  }
  bool stopped = false;
  {
    // Covers both the shutdown request and the wait for the lock; the cursor is back to normal
    // before a failure is reported.
    Ui::WaitCursor wait;
    // Only the server that holds this folder is stopped: one reached at
    // another address keeps running, and nothing is restored.
    if (!sameFolder(stoppableServerFolder(fHost.client->getServerPath()), folder)) {
      stopped = false;
    } else {
      stopped = fHost.client->shutdownServer(user, password);
      // The folder is free only once the server has let go of its lock.
      stopped = stopped && waitForServerExit(folder, serverExitTimeoutMs, sleep);
    }
  }
  // A different folder, a refused shutdown and a server that keeps its lock past the time limit
  // all end here, with no file restored.
  if (!stopped) {
    information(Monitor::msgCannotStopServer);
    return false;
  }
  // The connection went with the server, so the main window is set off-line before the restore
  // begins.
  if (fHost.setOfflineState) fHost.setOfflineState();
  // Both fields are filled before close(), while the tree and the grid still hold the choice;
  // restore() then opens the progress window in place of this one.
  fProgress->backupFile = chosenBackup();
  fProgress->serverFolder = folder;
  close();
  fProgress->restore();
  // Reached only when restore() threw nothing, so the caller may start the server on the restored
  // folder.
  return true;
}

void TRestorForm::restoreToChosenFolder() {
  // Cancelling the folder dialog returns to the restore window with the chosen backup still
  // selected.
  if (!fFolderDialog || !fProgress || fFolderDialog->showModal() != Ui::ModalResult::Ok) return;
  const std::string folder = fFolderDialog->chosenFolder();
  if (folder.empty()) return;
  // A server that holds the folder announces itself by its lock: it is
  // stopped for the restore and started again, never restored under.
  if (serverRunsIn(folder)) {
    restoreUnderServer(folder);
    return;
  }
  // No server holds the folder, so the files are restored straight away and none is started
  // afterwards.
  fProgress->backupFile = chosenBackup();
  fProgress->serverFolder = folder;
  close();
  fProgress->restore();
}

}  // namespace Systems
