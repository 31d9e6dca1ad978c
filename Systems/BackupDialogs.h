// The backup windows of the monitor: the automatic backup list and its item
// editor, the chooser of a folder on the server machine, the immediate backup
// dialog and its progress window. Each is created once at start; they borrow
// the main window's ControlClient, set before each show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ControlClient.h"
#include "Ui/Form.h"

class QLabel;
class QTreeWidgetItem;
class TBegStr;

namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TLabel;
class TListView;
class TPanel;
class TRadioGroup;
class TTreeView;
class TUpDown;
class ImageList;
}  // namespace Ui

namespace Systems {

class TChooseBackupDirForm final : public Ui::Form {
public:
  explicit TChooseBackupDirForm(QWidget* parent = nullptr);
  ~TChooseBackupDirForm() override;
  void setClient(Monitor::ControlClient* client) { fClient = client; }

  struct Gorstruct {
    std::uint32_t folderId = 0;
    std::string path;
  };
  const std::vector<Gorstruct>& records() const { return fRecords; }
  // The folders of one level below the node (none: the top level).
  void loadFolder(QTreeWidgetItem* parent);
  const Ui::ImageList& systemImageList() const { return *SystemImageList; }

  Ui::TTreeView* TreeView1;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  void TreeView1Expanding(QTreeWidgetItem* node);
  void TreeView1Change(QTreeWidgetItem* node);

  Monitor::ControlClient* fClient = nullptr;
  std::vector<Gorstruct> fRecords;
  Ui::ImageList* SystemImageList;
  bool fRefreshing = false;
};

class TAutoBackupOptionsForm final : public Ui::Form {
public:
  explicit TAutoBackupOptionsForm(QWidget* parent = nullptr);
  void setChooser(TChooseBackupDirForm* chooser) { fChooser = chooser; }

  // Fresh fields: now in both pickers, Weekly on today.
  void reset();
  // The editor's fields from an item, and the item they make; item() throws
  // std::invalid_argument when the minutes field holds no number.
  void fill(const Monitor::AutoBackupItem& item);
  Monitor::AutoBackupItem item() const;

  void DurCBChange();
  void OverwriteChBClick();
  void BrowseBtnClick();
  void Button1Click();

  Ui::TLabel* Label1;
  Ui::TComboBox* DurCB;
  Ui::TGroupBox* GroupBox3;
  Ui::TLabel* Label2;
  Ui::TComboBox* WDeysCB;
  Ui::TLabel* Label3;
  Ui::TDateTimePicker* DateTimePicker2;
  Ui::TGroupBox* GroupBox1;
  Ui::TLabel* Label4;
  Ui::TDateTimePicker* DateTimePicker1;
  Ui::TGroupBox* GroupBox2;
  Ui::TLabel* Label5;
  Ui::TEdit* Edit2;
  Ui::TUpDown* UpDown2;
  Ui::TGroupBox* GroupBox4;
  Ui::TLabel* Label6;
  Ui::TEdit* Edit4;
  Ui::TButton* BrowseBtn;
  Ui::TCheckBox* OverwriteChB;
  Ui::TEdit* FnameEdit;
  Ui::TRadioGroup* FullRG;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;

private:
  TChooseBackupDirForm* fChooser = nullptr;
  QLabel* fMinutesUnit = nullptr;
};

class TAutoBackupOptionsListForm final : public Ui::Form {
public:
  TAutoBackupOptionsListForm(TAutoBackupOptionsForm* editor, QWidget* parent = nullptr);
  void setClient(Monitor::ControlClient* client) { fClient = client; }

  void refreshList();
  void ListViewChange();
  void AddBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();

  Ui::TListView* ListView;
  Ui::TButton* AddBtn;
  Ui::TButton* RemoveBtn;
  Ui::TButton* EditBtn;
  Ui::TButton* CloseBtn;

protected:
  void formShow() override;

private:
  std::vector<Monitor::AutoBackupItem> readItems();
  TAutoBackupOptionsForm* fEditor;
  Monitor::ControlClient* fClient = nullptr;
};

class TBackupNowForm final : public Ui::Form {
public:
  explicit TBackupNowForm(QWidget* parent = nullptr);
  void setChooser(TChooseBackupDirForm* chooser) { fChooser = chooser; }
  // The backup's path on the server machine, after OK.
  const std::string& backupPath() const { return fPath; }

  void BrowseBtnClick();
  void OKBtnClick();

  Ui::TLabel* Label1;
  Ui::TEdit* Edit1;
  Ui::TButton* BrowseBtn;
  Ui::TLabel* Label2;
  Ui::TEdit* Edit2;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;

private:
  TChooseBackupDirForm* fChooser = nullptr;
  std::string fPath;
};

class TBackupProgresForm final : public Ui::Form {
public:
  explicit TBackupProgresForm(QWidget* parent = nullptr);
  ~TBackupProgresForm() override;

  // Shows the window with its banner running, then pauses.
  void start();
  TBegStr* banner() const { return fBanner; }
  // The pause after the show, in ms; waits with the events running unless a
  // test replaces it.
  std::function<void(int ms)> sleep;

  Ui::TLabel* Label1;
  Ui::TLabel* Image1;
  Ui::TPanel* Panel1;

protected:
  void formClose(Ui::CloseAction& action) override;

private:
  TBegStr* fBanner = nullptr;
};

// The main window's immediate backup: the dialog, the progress window during
// the request, then message 20 or 21. Nothing is sent after Cancel.
void runBackupNow(TBackupNowForm& dialog, TBackupProgresForm& progress, Monitor::ControlClient& client);

}  // namespace Systems
