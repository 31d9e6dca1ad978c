// The main window's actions bound to their rules: every idle pass asks the
// rules for each action's enabled, visible and checked state from what the
// window sees now. Shortcuts are dispatched here, in the action list's order,
// so two actions on one key (Ctrl+R) never cancel each other out. The
// handlers of the window commands, the log panel, the standard edit commands
// and the layouts of the View menu live here too; the project operations
// (new, open, import, export, save as template) are set by their own unit.
#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "DbAccounts.h"
#include "ProjectModel.h"
#include "GuardedCall.h"
#include "InProjCheckoutable.h"
#include "MainForm.h"
#include "MainWindowRulesChild.h"
#include "MdiApp.h"
#include "ModelHost.h"
#include "SynchroLogic.h"
#include "Ui/Action.h"
#include "Ui/Components.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "Ui/ToolBar.h"
#include "_OdbStorage.h"

using AppLogic::ChildKind;
using AppLogic::MainWindowChild;
using AppLogic::MainWindowState;

namespace {

ChildKind kindOf(const QObject* child) {
  if (!child) return ChildKind::None;
  if (const auto* c = dynamic_cast<const MainWindowChild*>(child)) return c->childKind();
  const std::string name = Ui::componentClassName(child);
  if (name == "TProjectForm") return ChildKind::ProjectWindow;
  if (name == "T_TodoViewForm") return ChildKind::TodoView;
  if (name == "T_TimesheetViewForm") return ChildKind::TimesheetView;
  return ChildKind::Other;
}

// The focused text control of the active child, for the standard edit commands.
QWidget* focusedText(const QWidget* child) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !child || !child->isAncestorOf(focus)) return nullptr;
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
    return focus;
  return nullptr;
}

AppLogic::EditTarget editTargetOf(QWidget* w) {
  AppLogic::EditTarget t;
  if (!w) return t;
  t.isTextControl = true;
  t.clipboardHasText = !QApplication::clipboard()->text().isEmpty();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    t.hasSelection = e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
    t.readOnly = e->isReadOnly();
  } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
    t.hasSelection = e->textCursor().hasSelection();
    t.readOnly = e->isReadOnly();
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    t.hasSelection = e->textCursor().hasSelection();
    t.readOnly = e->isReadOnly();
  }
  return t;
}

// The child's current object when it is a task or document of a project (the
// task clipboard's objects); 0 for anything else, such as a to-do, whose
// view then edits its focused text instead.
std::uint32_t currentProjectObject(const MainWindowChild* child) {
  const std::uint32_t id = child ? child->currentObjectId() : 0;
  Vexil::Odb::OdbStorage* storage = id != 0 ? ModelHost::current().dataStorage() : nullptr;
  return storage && dynamic_cast<InProjCheckoutable*>(storage->findObject(id)) ? id : 0;
}

void standardEdit(QWidget* w, char command) {
  const auto run = [command](auto* e) {
    if (command == 'x') e->cut();
    else if (command == 'c') e->copy();
    else e->paste();
  };
  if (auto* e = qobject_cast<QLineEdit*>(w)) run(e);
  else if (auto* e = qobject_cast<QTextEdit*>(w)) run(e);
  else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) run(e);
}

}  // namespace

MainWindowState TMainForm::windowState() const {
  MainWindowState s;
  MdiApp* app = MdiApp::instance();
  Account* account = app && app->isLoggedIn() ? app->currentAccount() : nullptr;
  s.loggedIn = account != nullptr;
  if (account) s.rights = AppLogic::accountRightsOf(*account);
  s.childCount = mdiChildCount();
  Ui::MdiChild* active = activeMdiChild();
  s.activeChild = kindOf(active);
  if (auto* child = dynamic_cast<MainWindowChild*>(active)) {
    if (Project* p = child->childProject()) {
      s.projectOpen = true;
      s.projectLocal = !p->isOnServer();
      s.projectHasDefaultView = p->options() && p->options()->defaultView();
    }
    s.logPanelVisible = child->logPanelVisible();
    s.currentObjectInProject = currentProjectObject(child) != 0;
  }
  s.editTarget = editTargetOf(focusedText(active));
  s.offline = AppLogic::SynchroLogic::instance().isOffline();
  if (Ui::TMenuItem* m = menuItem("TableReports")) s.tableReportItems = m->count();
  if (Ui::TMenuItem* m = menuItem("ProjectSummary")) s.summaryReportItems = m->count();
  return s;
}

void TMainForm::bindRules() {
  for (std::string_view name : AppLogic::mainWindowActionNames()) {
    Ui::Action* a = action(name);
    if (!a) continue;
    a->OnUpdate = [this, name](Ui::Action& self) {
      // An idle pass updates the actions in the list's order: the first one
      // takes the window's state for all, the last applies the menus and
      // buttons and lets it go. A single update (before a run) takes it anew.
      const auto& names = AppLogic::mainWindowActionNames();
      // A single update must not leave its state behind for the next one.
      const bool single = name != names.front() && !fPassState;
      if (name == names.front() || !fPassState) fPassState = windowState();
      const AppLogic::CommandState st = AppLogic::mainWindowActionState(name, *fPassState);
      self.setEnabled(st.enabled);
      self.setVisible(st.visible);
      if (st.checkRule) self.setChecked(st.checked);
      if (name == names.back()) {
        applyComponentRules();
        fPassState.reset();
      } else if (single) {
        fPassState.reset();
      }
    };
  }
  std::vector<std::string> ruled;
  for (const AppLogic::NamedCommandState& c : AppLogic::mainWindowComponentStates(MainWindowState{}))
    ruled.push_back(c.name);
  for (const auto& [name, item] : fItems) {
    item->setShortcutContext(Qt::WidgetShortcut);
    // A bound item copies its action's visibility on every change: the
    // rights-driven ones get theirs back at once.
    Ui::Action* bound = item->boundAction();
    // An item with a caption of its own (Refresh All from Server) keeps it.
    if (bound && item->caption() != bound->caption())
      connect(bound, &QAction::changed, item, [item, caption = item->caption()] {
        if (item->caption() != caption) item->setCaption(caption);
      });
    if (bound && std::find(ruled.begin(), ruled.end(), name) != ruled.end())
      connect(bound, &QAction::changed, this, [this, n = name] {
        const AppLogic::CommandState st =
            AppLogic::mainWindowComponentState(n, fPassState ? *fPassState : windowState());
        if (Ui::TMenuItem* i = menuItem(n); i && !st.visible && i->isVisible()) i->setVisible(false);
      });
  }
  // Keys go through dispatchShortcut, never through Qt's map, where two
  // holders of one key (an action and its menu item) would cancel out.
  for (std::string_view name : AppLogic::mainWindowActionNames())
    if (Ui::Action* a = action(name)) a->setShortcutContext(Qt::WidgetShortcut);
  qApp->installEventFilter(this);

  using ClientProgram::guarded;
  action("ShowLog")->OnExecute = [this](Ui::Action&) {
    guarded([this] {
      if (auto* child = dynamic_cast<MainWindowChild*>(activeMdiChild()))
        child->setLogPanelVisible(!child->logPanelVisible());
    });
  };
  action("WorkOfflineAction")->OnExecute = [](Ui::Action& self) {
    guarded([&self] {
      auto& synchro = AppLogic::SynchroLogic::instance();
      if (self.checked()) synchro.goOnline();
      else synchro.setOffline();
    });
  };
  action("ProjectRefreshAction")->OnExecute = [this](Ui::Action&) {
    guarded([this] {
      if (auto* child = dynamic_cast<MainWindowChild*>(activeMdiChild())) child->refreshFromServer();
    });
  };
  const auto edit = [this](char command, const char* name) {
    return [this, command, name](Ui::Action&) {
      guarded([this, command, name] {
        const std::uint32_t object = currentProjectObject(dynamic_cast<MainWindowChild*>(activeMdiChild()));
        if (object != 0) {
          if (OnTaskClipboard) OnTaskClipboard(name, object);
          return;
        }
        if (QWidget* text = focusedText(activeMdiChild())) standardEdit(text, command);
      });
    };
  };
  action("EditCut1")->OnExecute = edit('x', "cut");
  action("EditCopy1")->OnExecute = edit('c', "copy");
  action("EditPaste1")->OnExecute = edit('v', "paste");
  bindMenuCommands();
}

void TMainForm::applyComponentRules() {
  const MainWindowState s = fPassState ? *fPassState : windowState();
  for (const AppLogic::NamedCommandState& c : AppLogic::mainWindowComponentStates(s)) {
    QObject* found = Ui::findComponent(this, c.name);
    if (auto* item = dynamic_cast<Ui::TMenuItem*>(found)) {
      // An item bound to an action takes the action's enabling.
      if (!item->boundAction()) item->setEnabled(c.state.enabled);
      item->setVisible(c.state.visible && (!item->boundAction() || item->boundAction()->isVisible()));
    } else if (auto* button = dynamic_cast<QWidget*>(found)) {
      button->setVisible(c.state.visible);
    }
  }
  const int width = AppLogic::toolbarSeparatorWidth(s);
  if (auto* separator = dynamic_cast<Ui::TToolButton*>(Ui::findComponent(this, "ToolbarSeparator1"));
      separator && separator->minimumWidth() != width)
    separator->makeSeparator(width);
}

bool TMainForm::dispatchShortcut(QKeyEvent* event) {
  fPassState.reset();
  const int key = event->key();
  if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
      key == Qt::Key_Meta)
    return false;
  const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(key)));
  // The first action of the list holding the key that its update enables.
  for (std::string_view name : AppLogic::mainWindowActionNames()) {
    Ui::Action* a = action(name);
    if (!a || a->shortcut().isEmpty() || a->shortcut() != pressed) continue;
    a->update();
    if (!a->isEnabled() || !a->isVisible()) continue;
    return a->execute();
  }
  return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return Ui::MdiFrame::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys of this window and its children only, not of dialogs over it.
  if (!widget || widget->window() != this) return Ui::MdiFrame::eventFilter(watched, event);
  bool handled = false;
  ClientProgram::guarded([&] { handled = dispatchShortcut(static_cast<QKeyEvent*>(event)); });
  return handled || Ui::MdiFrame::eventFilter(watched, event);
}
