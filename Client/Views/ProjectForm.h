// TProjectForm: the project window. One project's task tree beside its Gantt
// chart on the same rows, the change log below, the tool bar with the
// filter and zoom buttons, the row menus and the window's 39 actions. The
// behaviour is the controller's (ProjectWindowController.h); the commands
// behind the actions are registered by name (ProjectFormCommands.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MainWindowRulesChild.h"
#include "Ui/MdiChild.h"

class Project;
class ProfileDesktop;
class ProjectFormDisplayOptions;
class TaskTreeNode;
class TSplitter;
class QLabel;
namespace Ui {
class Action;
class DrawGrid;
class TComboBox;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TToolBar;
class TToolButton;
class TButton;
}  // namespace Ui
namespace Views {
class ProjectFormCommandSet;
class ProjectWindowController;
}

class TProjectForm : public Ui::MdiChild, public AppLogic::MainWindowChild {
public:
  // The project window over a whole project (options: the saved layout, may be null).
  TProjectForm(Project* project, ProjectFormDisplayOptions* options);
  // A read-only window over the subtree of one task.
  explicit TProjectForm(TaskTreeNode* task);
  // A read-only window over a list of projects.
  TProjectForm(const std::vector<Project*>& projects, ProjectFormDisplayOptions* options);
  // A copy over the other window's provider (the printable copy).
  explicit TProjectForm(TProjectForm& other);
  ~TProjectForm() override;

  Views::ProjectWindowController& controller() { return *fController; }
  Project* project() const;
  Ui::Action* action(std::string_view name) const;
  // The bounds of a restored window were applied one pixel smaller.
  int boundsRestored() const { return fBoundsRestored; }

  // ---- operations other windows call ----
  void setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree);
  void updateCaption();
  void setRowFilter(int filter);
  void showLatestLogEntry();
  void refreshLogGrid() { showLatestLogEntry(); }

  // ---- hooks of the MDI child ----
  bool canClose();
  void onClose();
  void refresh() override;
  void getSelectedObjects(std::vector<std::uint32_t>& ids);
  std::uint32_t getCurrentObject();
  void focusView();
  void beginUpdate() override;
  void endUpdate() override;

  // ---- what the main window asks (ProjectFormMainWindow.cpp) ----
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::ProjectWindow; }
  Project* childProject() const override;
  bool logPanelVisible() const override;
  void setLogPanelVisible(bool visible) override;
  std::uint32_t currentObjectId() const override;
  void refreshFromServer() override;
  // The View menu's layouts (ProjectWindowLayout.cpp); null for a subtree or programme window.
  AppLogic::ProjectLayoutWindow* layoutWindow() override;
  void showRowKinds(bool documents, bool assignments) override;
  ProjectFormDisplayOptions* saveDesktopState(ProfileDesktop& desktop);

  // ---- designed controls ----
  Ui::TToolBar* ToolBar1 = nullptr;
  Ui::TToolButton *PPrintTBtn = nullptr, *PPrintPrevTBtn = nullptr, *PPageSetupTBtn = nullptr,
                  *PropertisTBtn = nullptr, *PWorkingTimeTBtn = nullptr, *MailstoneTBtn = nullptr,
                  *ZoomOutBtn = nullptr, *ZoomInBtn = nullptr;
  Ui::TPanel* Panel2 = nullptr;
  QLabel* Label1 = nullptr;
  Ui::TComboBox* FilterCB = nullptr;
  Ui::TPanel* closePanel = nullptr;
  Ui::TButton* closeButton = nullptr;
  Ui::TPanel* MainPanel = nullptr;
  Ui::TPanel* pnlLog = nullptr;
  TSplitter* splLog = nullptr;
  Ui::TPanel* Panel1 = nullptr;
  Ui::TPanel* TreePanel = nullptr;
  TSplitter* Splitter1 = nullptr;
  Ui::TPanel* CalendarPanel = nullptr;
  Ui::TPanel* calendarNamesPanel = nullptr;
  TSplitter* calendarNamesSpliter = nullptr;
  Ui::TPanel* Panel8 = nullptr;
  QWidget* pnlLogClose = nullptr;
  std::unique_ptr<Ui::DrawGrid> logDrawGrid;
  std::unique_ptr<Ui::DrawGrid> calendarNamesSG;

  Ui::TMainMenu* MainMenu = nullptr;
  Ui::TMenuItem *TasksMMI = nullptr, *DocumentsMMI = nullptr, *AssignmentMMI = nullptr, *GroupMMI = nullptr;
  Ui::TMenuItem* N14 = nullptr;
  Ui::TMenuItem* ChangeStatusMI = nullptr;
  Ui::TMenuItem* ChangeStatusMMI = nullptr;
  Ui::TMenuItem* GProgressStateMI = nullptr;
  Ui::TMenuItem* GProgressStateDublMI = nullptr;
  Ui::TPopupMenu *TGPopupMenu = nullptr, *DocumPopupMenu = nullptr, *AssignPopupMenu = nullptr,
                 *TGSelPopup = nullptr, *FixColMenu = nullptr, *DemoTaskPM = nullptr, *DemoDocPM = nullptr;

  // The state submenus' items as built last.
  void CreateProjDocStateMI() { createProjDocStateMI(); }

  // ---- published handlers ----
  void FilterCBChange();
  void pnlLogCloseClick();
  void ZoomOutBtnClick();
  void ZoomInBtnClick();
  void calendarNamesSpliterMoved();
  void ActionListUpdate(Ui::Action& action);

protected:
  void formShow() override;
  bool formCloseQuery() override;
  void formClose(Ui::CloseAction& action) override;
  void formActivate() override;
  void paintEvent(QPaintEvent* event) override;

private:
  TProjectForm();
  void buildForm();
  void buildToolbar();
  void buildPanels();
  void buildActions();
  void buildMenus();
  Ui::TMenuItem* addActionItem(QObject* menu, std::string_view prefix, std::string_view actionName);
  void addSeparator(QObject* menu, std::string_view name = {});
  void finishSetUp();
  void showRowPopup(int x, int y);
  void limitedGridPopup(int x, int y);
  void runCommand(std::string_view actionName);
  // Runs the main window's action of that name; false without one.
  bool runMainAction(const char* name);
  void headerPopup(int x, int y, int column);
  void buildProgressStateMenus();
  void createProjDocStateMI();
  void registerControls();

  std::unique_ptr<Views::ProjectWindowController> fController;
  std::unique_ptr<Views::ProjectFormCommandSet> fCommands;
  std::unique_ptr<AppLogic::ProjectLayoutWindow> fLayout;
  std::map<std::string, Ui::Action*, std::less<>> fActions;
  int fBoundsRestored = 0;
  int fMenuItemCount = 0;
};
