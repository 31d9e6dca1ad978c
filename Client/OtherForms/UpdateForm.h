// The update offer for a server of another version: "Auto Update" loads
// the new files (ClientUpdate), then "Restart Now" hands them to the update
// program and closes the client; "Work Offline" on any panel goes on
// off-line. Four panels, one shown at a time.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "AppHost.h"
#include "Ui/Form.h"

class QProgressBar;
namespace ClientUpdate {
class Channel;
struct Folders;
}  // namespace ClientUpdate
namespace Ui {
class TButton;
class TLabel;
class TPanel;
}  // namespace Ui

class TUpdateForm final : public Ui::Form {
public:
  explicit TUpdateForm(QWidget* parent = nullptr);
  ~TUpdateForm() override;

  // The offer: WorkOffline, UpdateStarted (the client is closing) or
  // Closed (the close box).
  AppLogic::UpdateChoice execute();
  void btnUpdateClick();

  // The server connection, the folders, the key, the starter and the
  // main window's close: the program's own unless a test sets them.
  std::function<ClientUpdate::Channel&()> ChannelSource;
  std::function<ClientUpdate::Folders()> FoldersSource;
  std::function<std::vector<std::uint8_t>()> KeySource;
  std::function<bool()> Launch;
  std::function<void()> CloseClient;

  Ui::TPanel* pnlInfo;
  Ui::TLabel* Label1;
  Ui::TButton* btnUpdate;
  Ui::TButton* btnOffline;
  Ui::TPanel* pnlProgress;
  Ui::TLabel* lblFileCount;
  Ui::TLabel* lblFileName;
  QProgressBar* ProgressBar;
  Ui::TPanel* pnlDone;
  Ui::TLabel* Label2;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
  Ui::TPanel* pnlError;
  Ui::TLabel* Label3;
  Ui::TButton* Button4;

private:
  void showPanel(Ui::TPanel* panel);
};

extern QPointer<TUpdateForm> UpdateForm;
