// The client's main window: an MDI frame with its menus, its action list,
// the tool bar and the status bar. The program sets what the first start
// after the first show does (init) and what closing does.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MainWindowRules.h"
#include "PeriodicRefresh.h"
#include "Ui/MdiFrame.h"
#include "Ui/Timer.h"

class TProgText;
class QCloseEvent;
class QKeyEvent;
class QShowEvent;

namespace Ui {
class Action;
class TMainMenu;
class TMenuItem;
class TPanel;
class TStatusBar;
class TToolBar;
class TToolButton;
}  // namespace Ui

class IterReportDesign;

class TMainForm final : public Ui::MdiFrame {
public:
  TMainForm();
  ~TMainForm() override;

  // Runs initProgram; when it fails and closeOnFailure is set, the window
  // closes and so ends the program.
  void init(bool closeOnFailure);
  // The start after a log-in; false when nobody logged in.
  std::function<bool()> OnInitProgram;
  // The log-out and the closing of the views when the window closes.
  std::function<void()> OnFormClose;
  // The about box.
  std::function<void()> OnAbout;

  // The refresh timer's tick, and the activation that runs a tick left
  // pending while another application was active. The refresh itself
  // (from the server, then every view) is set by the program; tests set
  // whether the client is active and the beep.
  void RefreshTimerTimer();
  void onApplicationActivate();
  AppLogic::PeriodicRefresh periodicRefresh;

  // What the action rules see now, and the menus built at run time
  // (MainFormRules*.cpp). A closing project window passes itself as excluded.
  AppLogic::MainWindowState windowState() const;
  void rebuildReopenMenu(const QWidget* excluded = nullptr);
  void rebuildReportMenus();
  // A Project Summary entry: the design at that index for picked projects.
  void SummaryItemClick(int tag);
  void rebuildCustomViewMenus();
  // The project commands' call points: opening a recent project by id, the
  // task clipboard on a task or document (cut, copy or paste by name).
  std::function<void(std::uint32_t projectId)> OnOpenProject;
  std::function<void(const char* command, std::uint32_t objectId)> OnTaskClipboard;
  // A Table Reports item: the design at the item's tag.
  std::function<void(int tag)> OnTableReportItem;
  // The run dialog for the design, then its report in the print preview.
  void preperReportParams(IterReportDesign* design);

  Ui::Action* action(std::string_view name) const;
  Ui::TMenuItem* menuItem(std::string_view name) const;
  void setStatusText(int panel, const QString& text);
  void setProgressText(const QString& text);
  // The progress control shows only while an operation runs.
  void setProgress(int position, int maximum);
  void showProgress(bool visible);
  // Message 189 for a project an operation needed on the server; queued by
  // id, so a project rolled back meanwhile shows an empty name.
  void onLocalProjectNotice(std::uint32_t projectId);

  // Components, by their names.
  Ui::TMainMenu* MainMenu1 = nullptr;
  Ui::TPanel* ToolbarPanel = nullptr;
  Ui::TToolBar* ToolBar = nullptr;
  Ui::TPanel* ChildToolbarPanel = nullptr;
  Ui::TStatusBar* StatusBar = nullptr;
  std::unique_ptr<TProgText> progressText;
  Ui::Timer OnLineTimer;
  Ui::Timer RefreshTimer;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void bindRules();
  void bindMenuCommands();
  void applyComponentRules();
  bool dispatchShortcut(QKeyEvent* event);
  Ui::TMenuItem* addItem(Ui::TMenuItem* menu, std::string_view name, std::string_view actionName);
  Ui::TMenuItem* addSeparator(Ui::TMenuItem* menu, bool visible = true);

  std::map<std::string, Ui::Action*, std::less<>> fActions;
  std::map<std::string, Ui::TMenuItem*, std::less<>> fItems;
  // The state one idle pass of the action updates shares.
  std::optional<AppLogic::MainWindowState> fPassState;
  bool fFirstShow = true;
  bool fClosing = false;
};

extern QPointer<TMainForm> MainForm;
