/*
 * Builds commands on QAction, with fChecked as the true check state and Qt's own mark only a
 * display of it. A click reaches the toggled handler, which keeps or reverts the mark, and then
 * triggered, which leads to executeTarget. Actions also enter a process-wide list for as long as
 * they live, and the idle timer walks it to run the OnUpdate handlers.
 */
#include "Action.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "Components.h"

namespace Ui {

namespace {

// A local static is built on first use, so an action created during static initialization still
// finds the list.
std::vector<Action*>& liveActions() {
  static std::vector<Action*> list;
  return list;
}

ActionExecutedHook& executedHook() {
  static ActionExecutedHook hook;
  return hook;
}

}  // namespace

CheckableCommand::CheckableCommand(QObject* parent) : QAction(parent) {
  connect(this, &QAction::toggled, this, [this](bool on) {
    // showChecked changes the Qt state itself; without this test its own toggled signal would be
    // taken for a click.
    if (fSyncing) return;
    // Qt toggles a checkable item on every trigger; only AutoCheck keeps it,
    // and a radio member stays checked when clicked again.
    if (fAutoCheck && (on || !isRadio())) setChecked(on);
    else showChecked();
  });
}

void CheckableCommand::setChecked(bool on) {
  fChecked = on;
  showChecked();
  // Unchecking stops here, so the calls below that uncheck the other members go one level deep and
  // cannot loop back.
  if (!on || !isRadio()) return;
  for (CheckableCommand* other : radioGroup())
    if (other != this && other->fChecked) other->setChecked(false);
}

void CheckableCommand::setAutoCheck(bool on) {
  fAutoCheck = on;
  showChecked();
}

void CheckableCommand::showChecked() {
  fSyncing = true;
  // Only items that can show a mark are checkable, so plain items draw none.
  setCheckable(fChecked || fAutoCheck || isRadio());
  // The checkable flag is set first because Qt shows a mark only on a checkable action.
  QAction::setChecked(fChecked);
  fSyncing = false;
}

Action::Action(QObject* owner, std::string_view name, const char* className)
    : CheckableCommand(owner), fOwner(owner) {
  registerComponent(this, name, className, isComponentOwner(owner) ? owner : nullptr);
  liveActions().push_back(this);
  connect(this, &QAction::triggered, this, [this] { executeTarget(); });
}

Action::~Action() {
  auto& list = liveActions();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Action::setHint(const QString& h) {
  setToolTip(h);
  setStatusTip(h);
}

bool Action::update() {
  if (!OnUpdate) return false;
  OnUpdate(*this);
  return true;
}

bool Action::execute() {
  // The handler runs first so that the enabled test sees the current state, not that of the last
  // idle pass.
  update();
  if (!isEnabled()) return false;
  trigger();
  return true;
}

void Action::executeTarget() {
  if (executedHook()) executedHook()(*this);
  if (OnExecute) OnExecute(*this);
}

std::vector<CheckableCommand*> Action::radioGroup() const {
  std::vector<CheckableCommand*> out;
  // A group is the actions of one owner with an equal index; the same index under another owner is
  // a separate group.
  for (QObject* c : components(fOwner))
    if (auto* a = dynamic_cast<Action*>(c); a && a->groupIndex() == groupIndex()) out.push_back(a);
  return out;
}

void setActionExecutedHook(ActionExecutedHook hook) { executedHook() = std::move(hook); }

void updateActions(const QObject* owner) {
  for (QObject* c : components(owner))
    if (auto* a = dynamic_cast<Action*>(c)) a->update();
}

void updateAllActions() {
  // Handlers may create or delete actions: walk a copy, skip the gone.
  const std::vector<Action*> snapshot = liveActions();
  for (Action* a : snapshot)
    if (std::find(liveActions().begin(), liveActions().end(), a) != liveActions().end()) a->update();
}

void startIdleActionUpdates(int intervalMs) {
  // QPointer turns null when the application deletes its child timer, so a later application
  // object gets a new one.
  static QPointer<QTimer> timer;
  if (!timer) {
    if (!QCoreApplication::instance()) return;
    timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] { updateAllActions(); });
  }
  if (intervalMs <= 0) timer->stop();
  else timer->start(intervalMs);
}

}  // namespace Ui
