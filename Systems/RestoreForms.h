// The restore windows: the restore window that lists the backup archives of
// a folder on the monitor's machine and starts the restore, the chooser of
// the server folder, and the progress window of the run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Form.h"

class QTreeWidgetItem;
class TreeGrid;

namespace Monitor {
class ControlClient;
class TUserNamePaswordForm;
}  // namespace Monitor

namespace Ui {
class ImageList;
class TButton;
class TComboBox;
class TLabel;
class TPanel;
class TStatusBar;
class TTreeView;
}  // namespace Ui

namespace Systems {

class RestoreDataProvider;
class TProgPerc;

class TRestorProgForm final : public Ui::Form {
public:
  explicit TRestorProgForm(QWidget* parent = nullptr);

  // Set before a run: the archive, and the server folder without a
  // trailing separator.
  std::string backupFile;
  std::string serverFolder;
  // Runs the restore; an error passes to the caller with the window closed.
  void restore();

  Ui::TLabel* TitLabel;
  Ui::TPanel* Panel1;
  TProgPerc* ProgPerc;
  Ui::TButton* CloseBtn;
};

// The folder tree both windows show: the drives ("/" and the home folder)
// and their subfolders, read when a node is first selected.
class FolderTree {
public:
  explicit FolderTree(Ui::TTreeView* tree) : fTree(tree) {}
  void addDrives();
  // The drive node the folder lies on (the deepest drive that holds it).
  QTreeWidgetItem* driveOf(const std::string& folder) const;
  const std::string& path(const QTreeWidgetItem* node) const;
  bool isDrive(const QTreeWidgetItem* node) const;
  // Adds the subfolders of the node (dotfolders left out, by name);
  // markChildren gives each an expand button when it has subfolders itself.
  void loadSubfolders(QTreeWidgetItem* node, bool markChildren);
  // Selects the path below the drive node segment by segment, exact case;
  // stops at the first segment without a node. The selected folder is
  // scrolled into view, its name too.
  void selectPath(QTreeWidgetItem* drive, const std::string& folder);
  // Scrolls the current node into view, across as well: a deep folder's
  // name lies right of the narrow pane's edge.
  void revealCurrent();
  // The icons of the selection's change: open for the new, closed for the old.
  void exchangeIcons(QTreeWidgetItem* previous, QTreeWidgetItem* current);

private:
  Ui::TTreeView* fTree;
  std::vector<std::string> fPaths;
};

// True when the folder has a subfolder (dotfolders left out).
bool hasSubfolder(const std::string& path);

class TServerBaseDirForm final : public Ui::Form {
public:
  explicit TServerBaseDirForm(QWidget* parent = nullptr);
  // The chosen folder, after OK.
  const std::string& chosenFolder() const { return fChosen; }
  // Where the tree opens; empty: the current folder.
  std::string startFolder;

  Ui::TLabel* Label1;
  Ui::TTreeView* TreeView1;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
  Ui::TStatusBar* StatusBar1;

  void Button1Click();

protected:
  void formShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void TreeView1Change(QTreeWidgetItem* node);
  FolderTree fFolders;
  QTreeWidgetItem* fPrevious = nullptr;
  bool fRefreshing = false;
  std::string fChosen;
};

// What the restore window needs of the main window.
struct RestoreHost {
  Monitor::ControlClient* client = nullptr;
  std::function<bool()> isOnline;
  std::function<void()> setOfflineState;
  Monitor::TUserNamePaswordForm* userNamePassword = nullptr;
  // The main window's Go OnLine, and the account its log-in dialog holds.
  std::function<void()> goOnline;
  // Puts the server's address and control port into the log-in dialog.
  std::function<void(const std::string& host, std::uint16_t port)> presetLogin;
  std::function<std::string()> loginUser;
  std::function<std::string()> loginPassword;
};

class TRestorForm final : public Ui::Form {
public:
  explicit TRestorForm(QWidget* parent = nullptr);
  ~TRestorForm() override;
  void setHost(const RestoreHost& host) { fHost = host; }
  void setWindows(TRestorProgForm* progress, TServerBaseDirForm* folderDialog) {
    fProgress = progress;
    fFolderDialog = folderDialog;
  }

  // Where the tree opens; empty: the current folder.
  std::string startFolder;
  // Waits while a stopped server lets go of its folder (ms); tests replace it.
  std::function<void(int ms)> sleep;
  int serverExitTimeoutMs = 30000;
  // Starts the server again on the folder; false when it could not start.
  std::function<bool(const std::string& folder)> startServer;
  // Waits, at most serverStartTimeoutMs, until the server started on the
  // folder answers; false when it did not, `ended` telling whether it ended.
  std::function<bool(const std::string& folder, bool& ended)> serverAnswers;
  int serverStartTimeoutMs = 60000;

  RestoreDataProvider& provider() { return *fProvider; }
  TreeGrid& grid() { return *fGrid; }
  // The selected folder's path.
  std::string selectedFolder() const;
  void selectFolder(const std::string& folder);

  void startRestore();
  void ComboBox1Change();
  // Enter applies the typed pattern at once (true: the key is taken);
  // any other key marks the text as typed.
  bool ComboBox1KeyPress(int key);

  Ui::TPanel* Panel1;
  Ui::TTreeView* TreeView1;
  Ui::TPanel* Panel2;
  Ui::TLabel* Label1;
  Ui::TComboBox* ComboBox1;
  Ui::TButton* OkBtn;
  Ui::TButton* CancelBtn;
  Ui::TStatusBar* StatusBar1;

protected:
  void formShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void TreeView1Change(QTreeWidgetItem* node);
  void listSelectedFolder();
  void applyExtension();
  // Stops the server on the folder, restores into it and starts it again.
  void restoreUnderServer(const std::string& folder);
  bool stopServerForRestore(const std::string& folder);
  // On-line to the server that holds the folder.
  bool connectedServerHolds(const std::string& folder) const;
  void restoreToChosenFolder();
  std::string chosenBackup() const;

  TRestorProgForm* fProgress = nullptr;
  TServerBaseDirForm* fFolderDialog = nullptr;
  RestoreHost fHost;
  std::unique_ptr<RestoreDataProvider> fProvider;
  std::unique_ptr<Ui::ImageList> fImages;
  TreeGrid* fGrid = nullptr;
  FolderTree fFolders;
  QTreeWidgetItem* fPrevious = nullptr;
  bool fRefreshing = false;
  bool fTyped = false;
};

}  // namespace Systems
