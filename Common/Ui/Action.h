// Commands: actions with caption, shortcut, hint, image index and tag, an
// execute handler and an update handler that an idle pass runs to set
// enabled, visible and checked. Every execution passes the application-wide
// "action executed" hook first (the client logs it).
#pragma once

#include <QAction>
#include <functional>
#include <string_view>
#include <vector>

namespace Ui {

// Check marks as the window library keeps them: the program sets Checked;
// clicking changes it only with AutoCheck; a checked radio member unchecks
// the others of its group.
class CheckableCommand : public QAction {
public:
  explicit CheckableCommand(QObject* parent);
  bool checked() const { return fChecked; }
  // Hides QAction::setChecked so radio groups and AutoCheck hold.
  void setChecked(bool on);
  bool autoCheck() const { return fAutoCheck; }
  void setAutoCheck(bool on);
  int groupIndex() const { return fGroupIndex; }
  void setGroupIndex(int g) { fGroupIndex = g; }
  int imageIndex() const { return fImageIndex; }
  void setImageIndex(int i) { fImageIndex = i; }
  int tag() const { return fTag; }
  void setTag(int t) { fTag = t; }

protected:
  virtual bool isRadio() const = 0;
  // The members of this command's radio group, itself included.
  virtual std::vector<CheckableCommand*> radioGroup() const = 0;

private:
  void showChecked();
  bool fChecked = false;
  bool fAutoCheck = false;
  bool fSyncing = false;
  int fGroupIndex = 0;
  int fImageIndex = -1;
  int fTag = 0;
};

class Action : public CheckableCommand {
public:
  Action(QObject* owner, std::string_view name, const char* className = "TAction");
  ~Action() override;

  QString caption() const { return text(); }
  void setCaption(const QString& c) { setText(c); }
  QString hint() const { return toolTip(); }
  void setHint(const QString& h);
  QString category() const { return fCategory; }
  void setCategory(const QString& c) { fCategory = c; }

  std::function<void(Action&)> OnExecute;
  std::function<void(Action&)> OnUpdate;

  // Runs the update handler; false when there is none.
  bool update();
  // Updates, then triggers when enabled; true when the action ran.
  bool execute();

protected:
  // Runs the hook and the execute handler; trigger() and clicks land here.
  virtual void executeTarget();
  bool isRadio() const override { return groupIndex() > 0; }
  std::vector<CheckableCommand*> radioGroup() const override;

private:
  QObject* fOwner;
  QString fCategory;
};

// Sees every action execution before its handler runs (null: none).
using ActionExecutedHook = std::function<void(Action&)>;
void setActionExecutedHook(ActionExecutedHook hook);

// One update pass over the actions of owner, or over every live action.
void updateActions(const QObject* owner);
void updateAllActions();

// Runs updateAllActions when the program has been idle, at most every
// intervalMs; 0 stops it. Needs the application object.
void startIdleActionUpdates(int intervalMs = 100);

}  // namespace Ui
