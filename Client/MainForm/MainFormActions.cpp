// The main window's action list: names, captions, shortcuts, hints and
// images. The frame's own commands (exit, windows, about) act here; the
// others get their handlers with the main-window commands.
#include <QApplication>
#include <QStyle>

#include "GuardedCall.h"
#include "MainForm.h"
#include "Pictures.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "Ui/Prompts.h"

namespace {

// None marks an action that gets no image. The other values each have their own case in iconOf,
// which has no default branch, so a new value needs a case there or it ends up with an empty icon.
enum class Picture { None, New, Open, Close, Save, Exit, Cut, Copy, Paste, Cascade, TileH, TileV, Refresh, Help, About,
                     Login, Logout, Offline, Print, Preview };

// One row of the action table. The name is the key the rest of the main window uses to reach the
// action, so it must be unique and spelled exactly as the menu, tool bar and binding code spell
// it. Name and caption are present in every row; shortcut and hint may be null.
struct ActionDecl {
  const char* name;
  const char* caption;
  // Portable key text such as "Shift+Ctrl+I", parsed by QKeySequence. Null leaves the action
  // without a shortcut.
  const char* shortcut;
  // Usually two texts joined by a bar, a short one and a longer one, as in "New|Create a new
  // project". RefreshAction's hint has no bar, so code that splits hints must cope with a single
  // text.
  const char* hint;
  Picture picture;
};

// In the list's order; ProjectRefreshAction comes before RefreshAction, both on Ctrl+R.
constexpr ActionDecl kActions[] = {
    {"ProjectNewAction", "&New", "Ctrl+N", "New|Create a new project", Picture::New},
    {"TaskDetailsAction", "Task Details...", nullptr, nullptr, Picture::None},
    {"ProjectOpenAction", "&Open...", "Ctrl+O", "Open|Open a project", Picture::Open},
    {"ProjectCloseAction", "&Close", nullptr, "Close|Close the active window", Picture::Close},
    {"ProjectSaveAction", "&Save", "Ctrl+S", nullptr, Picture::Save},
    {"ProjectSaveAsAction", "Save &As...", nullptr, nullptr, Picture::None},
    {"AppExitAction", "E&xit", "Alt+X", "Exit|Quit the application", Picture::Exit},
    {"EditCut1", "Cu&t", "Ctrl+X", "Cut|Cuts the selection and puts it on the Clipboard", Picture::Cut},
    {"EditCopy1", "&Copy", "Ctrl+C", "Copy|Copies the selection and puts it on the Clipboard", Picture::Copy},
    {"EditPaste1", "&Paste", "Ctrl+V", "Paste|Inserts Clipboard contents", Picture::Paste},
    {"WindowCascade1", "&Cascade", nullptr, "Cascade|Arranges windows so they overlap", Picture::Cascade},
    {"WindowTileHorizontal1", "Tile &Horizontally", nullptr, "Tile Horizontal|Arranges windows as horizontal tiles",
     Picture::TileH},
    {"WindowTileVertical1", "Tile &Vertically", nullptr, "Tile Vertical|Arranges windows as vertical tiles",
     Picture::TileV},
    {"WindowMinimizeAll1", "&Minimize All", nullptr, "Minimize All|Minimizes all windows", Picture::None},
    {"WindowArrangeAll1", "&Arrange All", nullptr, "Arrange|Arranges icons of minimized windows", Picture::None},
    {"HelpAbout1", "&About...", nullptr, "About|Displays program information", Picture::About},
    {"ChangeWorkingTimeAction", "&Working Time...", nullptr, nullptr, Picture::None},
    {"OptionsAction", "&Options...", nullptr, nullptr, Picture::None},
    {"ChangePasswordAction", "&Change Password...", nullptr, nullptr, Picture::None},
    {"SaveCloseActivationAction", "Save &Document and Close", nullptr, nullptr, Picture::None},
    {"ProjectPrintPreviewAction", "Print Previe&w...", nullptr, nullptr, Picture::Preview},
    {"ProjectImportAction", "&Import...", "Shift+Ctrl+I", nullptr, Picture::None},
    {"ProjectExportAction", "&Export...", "Shift+Ctrl+E", nullptr, Picture::None},
    {"UserAccountsAction", "&User Accounts...", nullptr, nullptr, Picture::None},
    {"ProjectInfo", "&Properties", nullptr, nullptr, Picture::None},
    {"BackupAction", "Backup Projects", nullptr, nullptr, Picture::None},
    {"RestorAction", "Restore...", nullptr, nullptr, Picture::None},
    {"ArchiveAction", "Archive Projects", nullptr, nullptr, Picture::None},
    {"UnarchiveAction", "Unarchive...", nullptr, nullptr, Picture::None},
    {"ProjectSynchronizeAction", "Synchronize...", nullptr, nullptr, Picture::None},
    {"ProjectAddToServerAction", "&Add to Server...", nullptr, nullptr, Picture::None},
    {"ProjectListRefreshAction", "Refresh Project &List from Server", nullptr, nullptr, Picture::None},
    {"ProjectRefreshAction", "Refresh Project from Server", "Ctrl+R", nullptr, Picture::None},
    {"DiscardCloseActivationAction", "Close &Document", nullptr, nullptr, Picture::None},
    {"ViewTasksAction", "&Project Tasks", nullptr, nullptr, Picture::None},
    {"ViewTodoAction", "&Todo list", nullptr, nullptr, Picture::None},
    {"OrgStructAction", "&Organization Structure...", nullptr, nullptr, Picture::None},
    {"LogoutAction", "Log &out", nullptr, nullptr, Picture::Logout},
    {"LoginAction", "Log &In...", nullptr, nullptr, Picture::Login},
    {"WorkOfflineAction", "&Work Offline", nullptr, nullptr, Picture::Offline},
    {"ViewTree", "Project Tasks", nullptr, nullptr, Picture::None},
    {"ViewCalendar", "Gantt Chart", nullptr, nullptr, Picture::None},
    {"ViewCombined", "Combined Tasks/Gantt Chart", nullptr, nullptr, Picture::None},
    {"RemoveProject", "Remove Project", nullptr, nullptr, Picture::None},
    {"ProjectSaveAsTemplateAction", "Save As &Template", nullptr, nullptr, Picture::None},
    {"TimesheetAction", "Time Sheet", nullptr, nullptr, Picture::None},
    {"ShowLog", "Show &Log", nullptr, nullptr, Picture::None},
    {"TaskStateModelAction", "Task/Document &State Models...", nullptr, nullptr, Picture::None},
    {"ProjectPrintAction", "Prin&t", "Ctrl+P", nullptr, Picture::Print},
    {"PageSetupAction", "Page &Setup...", nullptr, nullptr, Picture::None},
    {"ReopenAction", "&Reopen", nullptr, nullptr, Picture::None},
    {"ViewPublicProjectsAction", "&Public Project List...", nullptr, nullptr, Picture::None},
    {"ViewApprovalsAction", "Appro&vals", nullptr, nullptr, Picture::None},
    {"ProjectDefaultViewAction", "Project Default View", nullptr, nullptr, Picture::None},
    {"HelpContents1", "&Contents and Index", "F1", "Help Contents|Help Contents", Picture::Help},
    {"ViewBAUAction", "&BAU Projects...", nullptr, nullptr, Picture::None},
    {"ProgrammeGanttAction", "Programme Gantt View...", nullptr, nullptr, Picture::None},
    {"UserDetailsAction", "User Details...", nullptr, nullptr, Picture::None},
    {"ProjectDetailsAction", "Project Details...", nullptr, nullptr, Picture::None},
    {"TimesheetValueAction", "Timesheet Values...", nullptr, nullptr, Picture::None},
    {"ReportDesignAction", "Table Reports...", nullptr, nullptr, Picture::None},
    {"SummaryReportAction", "Project Summary Reports...", nullptr, nullptr, Picture::None},
    {"ProjectNewFromTempAction", "New &From Template", nullptr, nullptr, Picture::None},
    {"TodoListCustomAction", "Todo Views...", nullptr, nullptr, Picture::None},
    {"ProjListCustomAction", "Project Views ...", nullptr, nullptr, Picture::None},
    {"RefreshAction", "RefreshAction", "Ctrl+R", "Refresh All from Server", Picture::Refresh},
};

// Puts three renderings of one picture, at 16, 20 and 32 pixels, into a single icon. Qt can then
// choose the closest size for a menu or a tool bar instead of stretching one small bitmap.
QIcon drawn(ToolPicture kind) {
  QIcon icon;
  for (int size : {16, 20, 32}) icon.addPixmap(QPixmap::fromImage(toolPicture(kind, size)));
  return icon;
}

// Takes pictures from two sources: the application style supplies the standard ones, while the
// edit and window-arranging ones are drawn by the program. The style lookup needs a QApplication,
// so this can't run during static initialization.
QIcon iconOf(Picture p) {
  QStyle* s = QApplication::style();
  switch (p) {
    case Picture::New: return s->standardIcon(QStyle::SP_FileIcon);
    case Picture::Open: return s->standardIcon(QStyle::SP_DialogOpenButton);
    case Picture::Close: return s->standardIcon(QStyle::SP_DialogCloseButton);
    case Picture::Save: return s->standardIcon(QStyle::SP_DialogSaveButton);
    case Picture::Exit: return s->standardIcon(QStyle::SP_TitleBarCloseButton);
    case Picture::Cut: return drawn(ToolPicture::Cut);
    case Picture::Copy: return drawn(ToolPicture::Copy);
    case Picture::Paste: return drawn(ToolPicture::Paste);
    case Picture::Cascade: return drawn(ToolPicture::Cascade);
    case Picture::TileH: return drawn(ToolPicture::TileHorizontal);
    case Picture::TileV: return drawn(ToolPicture::TileVertical);
    case Picture::Refresh: return s->standardIcon(QStyle::SP_BrowserReload);
    case Picture::Help: return s->standardIcon(QStyle::SP_DialogHelpButton);
    case Picture::About: return s->standardIcon(QStyle::SP_MessageBoxInformation);
    case Picture::Login: return s->standardIcon(QStyle::SP_DialogYesButton);
    case Picture::Logout: return s->standardIcon(QStyle::SP_DialogNoButton);
    case Picture::Offline: return s->standardIcon(QStyle::SP_DriveNetIcon);
    case Picture::Print: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case Picture::Preview: return s->standardIcon(QStyle::SP_FileDialogContentsView);
    // Falls through to the empty icon below. buildActions tests for None first and doesn't rely on
    // this.
    case Picture::None: break;
  }
  return {};
}

}  // namespace

// Creates the actions from the table, then attaches the handlers that need nothing beyond the
// window itself. It has to run before buildMenus, buildToolBar and the bind functions, since they
// all find actions by name through action(). The handlers capture this, so they must not be run
// once the window is gone.
void TMainForm::buildActions() {
  int index = 0;
  for (const ActionDecl& decl : kActions) {
    auto* a = new Ui::Action(this, decl.name);
    a->setCaption(QString::fromUtf8(decl.caption));
    if (decl.shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(decl.shortcut)));
    if (decl.hint) a->setHint(QString::fromUtf8(decl.hint));
    // Rows without a picture skip both calls and keep whatever icon and image index a new action
    // starts with.
    if (decl.picture != Picture::None) {
      a->setIcon(iconOf(decl.picture));
      // The image index is the row's position in the table, not a count of pictures.
      // ProjectNewAction gets 0 and ProjectOpenAction gets 2, although TaskDetailsAction at row 1
      // has no picture. Inserting or moving a row therefore shifts the index of every pictured row
      // after it.
      a->setImageIndex(index);
    }
    // The shortcut works while the main window is the active one, whichever control inside it has
    // the focus.
    a->setShortcutContext(Qt::WindowShortcut);
    // Qt only listens for the shortcut of an action that belongs to a widget. Adding it to the
    // window keeps Ctrl+S alive for ProjectSaveAction, which buildMenus and buildToolBar place
    // nowhere.
    addAction(a);
    // emplace keeps the first entry when a name occurs twice, so a repeated row would create an
    // action that no lookup by name can reach.
    fActions.emplace(decl.name, a);
    // Counts every row, pictured or not, to stay in step with the table.
    ++index;
  }
  using ClientProgram::guarded;
  // From here on the results of action() are used without a null check, so each name must match a
  // table row exactly. Each handler runs its body inside guarded, and new handlers should keep to
  // that pattern. Exit asks the window to close rather than ending the program directly.
  action("AppExitAction")->OnExecute = [this](Ui::Action&) { guarded([this] { close(); }); };
  action("WindowCascade1")->OnExecute = [this](Ui::Action&) { guarded([this] { cascade(); }); };
  action("WindowTileHorizontal1")->OnExecute = [this](Ui::Action&) {
    guarded([this] { tile(Ui::TileMode::Horizontal); });
  };
  action("WindowTileVertical1")->OnExecute = [this](Ui::Action&) { guarded([this] { tile(Ui::TileMode::Vertical); }); };
  action("WindowMinimizeAll1")->OnExecute = [this](Ui::Action&) { guarded([this] { minimizeAll(); }); };
  action("WindowArrangeAll1")->OnExecute = [this](Ui::Action&) { guarded([this] { arrangeIcons(); }); };
  action("HelpAbout1")->OnExecute = [this](Ui::Action&) {
    guarded([this] {
      // OnAbout is read at the time of the click, so it can be assigned after the actions are
      // built. While it is unset the command does nothing.
      if (OnAbout) OnAbout();
    });
  };
  action("LoginAction")->OnExecute = [this](Ui::Action&) { guarded([this] { init(false); }); };
  // Closes the active document window, asking what its own close asks.
  action("ProjectCloseAction")->OnExecute = [this](Ui::Action&) {
    guarded([this] {
      // With no document window open there is no active child, and the command does nothing.
      if (Ui::MdiChild* child = activeMdiChild()) child->close();
    });
  };
  // No help file ships with the program: say so rather than do nothing.
  action("HelpContents1")->OnExecute = [](Ui::Action&) {
    guarded([] {
      Ui::prompts().message("No help file is installed with this program. The README file describes the commands.",
                            Ui::MessageKind::Information, Ui::mbOK);
    });
  };
  // Hidden ones: no menu item or button shows them.
  for (const char* hidden : {"ProjectSaveAsAction", "SaveCloseActivationAction"}) action(hidden)->setVisible(false);
  // Visible while an administrator is logged in; the update rules set it.
  action("TaskStateModelAction")->setVisible(false);
  action("TimesheetAction")->setVisible(true);
}

// Finds an action by its exact, case-sensitive name and gives null for an unknown one. The window
// keeps the pointer in its list; callers only borrow it. Code that uses the result directly, as
// buildActions does, depends on the name being in the table.
Ui::Action* TMainForm::action(std::string_view name) const {
  const auto found = fActions.find(name);
  return found == fActions.end() ? nullptr : found->second;
}
