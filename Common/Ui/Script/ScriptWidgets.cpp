/*
 * Finds forms, controls, actions and menu items of the running Qt program by name and turns script
 * commands into input on them. Most commands work in two stages: the function checks at once that
 * the target can take the command and returns a message if not, else it returns an empty string
 * and fills in an Effect for the caller to run. Because a target may be destroyed before or during
 * the effect, effects hold QPointer guards and test them before acting. Mouse and key input is
 * sent straight to the widget as Qt events, without moving the real pointer. Taking a picture is
 * the exception: it happens at once.
 */
#include "ScriptWidgets.h"

#include "Ui/Action.h"
#include "Ui/Components.h"
#include "Ui/ListView.h"
#include "Ui/MdiChild.h"
#include "Ui/MdiFrame.h"
#include "Ui/Menus.h"
#include "Ui/UpDown.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QContextMenuEvent>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace Ui::Script {

namespace {

// The length is passed along because a string_view need not end in a null.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string s(const QString& text) { return text.toStdString(); }

// The class name messages show. The layer's component class names take its
// place once components carry them; until then Qt's class name.
// The class name the form registered (TEdit, TListView, ...), else Qt's.
std::string className(const QObject* o) {
  std::string registered = componentClassName(o);
  return registered.empty() ? std::string(o->metaObject()->className()) : registered;
}

// A caption as a user reads it: no '&' marks, no trailing "...".
QString plainCaption(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  // Trimming again after the dots are cut turns "Open ..." into "Open". Callers pass the script's
  // text through here too, so "Save &As..." and "Save As" compare equal.
  if (text.endsWith(QLatin1String("..."))) text.chop(3);
  return text.trimmed();
}

// Returns an empty string when the control can be used, else the reason it cannot. Qt counts a
// control as hidden or disabled when its parent is, so one on a tab page not in front is refused
// here.
std::string usable(const QWidget* w) {
  if (!w->isVisible()) return describeControl(w) + " is not visible";
  if (!w->isEnabled()) return describeControl(w) + " is disabled";
  return {};
}

// The document windows of an MDI area, the most recently active first, so
// that of several windows of one form class the one the user sees is found.
QList<QWidget*> mdiForms(QMdiArea* area) {
  QList<QWidget*> forms;
  // Qt lists the oldest activation first, hence the walk from the back.
  const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    if ((*it)->widget()) forms.append((*it)->widget());
  return forms;
}

// Top-level windows come before MDI documents, so a top-level form wins when both match a name
// equally well. Hidden windows are included; findForm sorts them out.
QList<QWidget*> formCandidates() {
  QList<QWidget*> forms = QApplication::topLevelWidgets();
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QMdiArea* area : top->findChildren<QMdiArea*>()) forms += mdiForms(area);
  return forms;
}

// The document window the frame counts as active (it stays so while a modal
// dialog holds the focus); null for a window without one.
QWidget* activeDocument(QWidget* window) {
  if (auto* frame = dynamic_cast<MdiFrame*>(window)) return frame->activeMdiChild();
  for (QMdiArea* area : window->findChildren<QMdiArea*>())
    if (QMdiSubWindow* sub = area->currentSubWindow()) return sub->widget();
  return nullptr;
}

QAction* actionComponent(const QWidget* owner, const QString& name) {
  // A null owner is allowed because activeDocument gives null for a window without documents.
  return owner ? qobject_cast<QAction*>(findComponent(owner, name.toStdString())) : nullptr;
}

// The active window comes first and is not listed twice, so that a name found in several windows
// resolves to the one in use.
QList<QWidget*> visibleWindows() {
  QList<QWidget*> windows;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) windows.append(active);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && !windows.contains(top)) windows.append(top);
  return windows;
}

// A layer action runs its update handler first, as the idle pass would have
// before the user got to it; then its enabled state is current.
void updateIfLayerAction(QAction* action) {
  if (auto* a = dynamic_cast<Action*>(action)) a->update();
  else if (auto* item = dynamic_cast<TMenuItem*>(action); item && item->boundAction()) item->boundAction()->update();
}

// Runs an action as a click on it does (a layer action executes, with its hook).
void runAction(QAction* action) {
  if (auto* a = dynamic_cast<Action*>(action)) a->execute();
  else action->trigger();
}

// Where a list lies within a control: the view that shows a list view's current style.
QAbstractItemView* itemViewOf(QWidget* w) {
  if (auto* list = dynamic_cast<TListView*>(w)) return list->currentView();
  return qobject_cast<QAbstractItemView*>(w);
}

// The cell editor open in an item view: a visible line edit in its viewport.
QWidget* openEditorOf(QAbstractItemView* view) {
  for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

// The first button is the one that changed, the second set those held afterwards: a left press
// passes Left and Left, its release Left and none, a move none and Left. The event is handled
// before this returns, so the handler may have destroyed the target; callers test their guard
// between events.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(target, &event);
}

// The open pop-up menu, if any.
QMenu* openPopupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Where mouse input to a control goes: the viewport of a scrolling control,
// of a list view the viewport of the view that shows its current style.
QWidget* mouseTarget(QWidget* w) {
  if (auto* list = dynamic_cast<TListView*>(w)) return list->currentView()->viewport();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
  return w;
}

// The text a real keyboard would deliver with the key. With Ctrl, Alt or Meta held there is none,
// so that a shortcut does not also type its letter.
QString keyText(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Space: return QStringLiteral(" ");
    default: break;
  }
  // In this range Qt's key codes equal the ASCII characters, with letters in upper case. Key_A
  // therefore gives "a" alone and "A" with Shift.
  if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
    const QChar c(key);
    return modifiers & Qt::ShiftModifier ? QString(c.toUpper()) : QString(c.toLower());
  }
  return {};
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

}  // namespace

// The leading T may be missing on either side: LoginForm and TLoginForm match each other both
// ways. The class name is tried last and must match exactly.
bool formMatches(const QWidget* form, std::string_view name) {
  const QString wanted = q(name);
  const QString own = form->objectName();
  // Without this an empty name would match each form that has no object name.
  if (wanted.isEmpty()) return false;
  if (own == wanted || own == QLatin1Char('T') + wanted || QLatin1Char('T') + own == wanted) return true;
  return className(form) == name;
}

// A visible match wins at once, even over a hidden one met earlier. The first hidden match is
// returned only when the caller accepts hidden forms.
QWidget* findForm(std::string_view name, bool visibleOnly) {
  QWidget* hidden = nullptr;
  for (QWidget* w : formCandidates()) {
    if (!formMatches(w, name)) continue;
    if (w->isVisible()) return w;
    if (!hidden) hidden = w;
  }
  return visibleOnly ? nullptr : hidden;
}

QObject* findControl(QWidget* form, std::string_view name) {
  // A registered component belongs to its form even while another widget holds it.
  if (QObject* c = findComponent(form, name)) return c;
  // Widgets that were never registered as components can still be reached by their Qt object name.
  return form->findChild<QObject*>(q(name), Qt::FindChildrenRecursively);
}

std::string describeControl(const QObject* control) {
  return className(control) + " " + s(control->objectName());
}

// The kinds of control are tried from the specific to the general: line edit, combo box, the two
// text editors, then whatever has a writable user property.
std::string setText(QObject* control, const QString& text, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " takes no text";
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(w);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->isReadOnly()) return describeControl(w) + " is read-only";
    effect = [guard, edit, text] {
      if (!guard) return;
      // QLineEdit::setText emits neither textEdited nor editingFinished, so both are emitted by
      // hand; handlers that react to typing or to leaving the field would not run otherwise.
      edit->setText(text);
      emit edit->textEdited(text);
      emit edit->editingFinished();
    };
    return {};
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    const int index = combo->findText(text, Qt::MatchExactly);
    // A fixed list must already hold the text. An editable box takes text that matches no item,
    // and then only its edit line changes.
    if (!combo->isEditable() && index < 0) return describeControl(w) + " has no item '" + s(text) + "'";
    effect = [guard, combo, text, index] {
      if (!guard) return;
      if (index >= 0) combo->setCurrentIndex(index);
      if (combo->isEditable()) combo->setEditText(text);
    };
    return {};
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    if (plain->isReadOnly()) return describeControl(w) + " is read-only";
    effect = [guard, plain, text] { if (guard) plain->setPlainText(text); };
    return {};
  }
  if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    if (rich->isReadOnly()) return describeControl(w) + " is read-only";
    effect = [guard, rich, text] { if (guard) rich->setPlainText(text); };
    return {};
  }
  // Spin boxes, date and time pickers: the value the control stands for.
  const QMetaProperty user = w->metaObject()->userProperty();
  if (!user.isValid() || !user.isWritable()) return describeControl(w) + " takes no text";
  QVariant value(text);
  // The conversion happens now, so that "abc" for a whole-number spin box is reported as an error
  // instead of being lost when the effect runs.
  if (!value.convert(user.metaType())) return describeControl(w) + " cannot take '" + s(text) + "'";
  effect = [guard, user, value] { if (guard) user.write(guard.data(), value); };
  return {};
}

std::string setChecked(QObject* control, bool checked, Effect& effect) {
  if (auto* action = qobject_cast<QAction*>(control)) {
    updateIfLayerAction(action);
    if (!action->isCheckable()) return describeControl(control) + " cannot be checked";
    if (!action->isEnabled()) return describeControl(control) + " is disabled";
    QPointer<QAction> guard(action);
    effect = [guard, checked] {
      // The state is read again when the effect runs. An action already in the wanted state is
      // left alone, since running it would toggle it away.
      if (guard && guard->isChecked() != checked) runAction(guard);
    };
    return {};
  }
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " cannot be checked";
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(w);
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!button->isCheckable()) return describeControl(w) + " cannot be checked";
    // Clicking a checked button of an exclusive group leaves it checked, so the request could
    // never be met.
    if (!checked && button->isChecked() && button->autoExclusive())
      return describeControl(w) + " is a radio button: check another one instead";
    // A click, as the user gives it, so that the click handlers run.
    if (auto* box = qobject_cast<QCheckBox*>(w); box && box->isTristate()) {
      // A grayed box counts as checked, so the clicks go on until the box
      // is plainly checked or unchecked (two at most).
      effect = [guard, box, checked] {
        const Qt::CheckState wanted = checked ? Qt::Checked : Qt::Unchecked;
        // A click moves the box from unchecked to grayed to checked and back to unchecked.
        // Unchecked to checked takes two clicks, and so does grayed to unchecked.
        for (int i = 0; i < 2 && guard && box->checkState() != wanted; ++i) box->click();
      };
      return {};
    }
    effect = [guard, button, checked] {
      if (guard && button->isChecked() != checked) button->click();
    };
    return {};
  }
  if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable()) {
    // A group box has no click() to call, so its state is set directly; toggled is still emitted
    // when it changes.
    effect = [guard, group, checked] { if (guard) group->setChecked(checked); };
    return {};
  }
  return describeControl(w) + " cannot be checked";
}

// Combo boxes and item views need the exact text, while tab captions are compared without '&' and
// trailing dots. Where several items read the same, the first one found is taken.
std::string selectItem(QObject* control, const QString& item, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " has no items";
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(w);
  const std::string missing = describeControl(w) + " has no item '" + s(item) + "'";
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    const int index = combo->findText(item, Qt::MatchExactly);
    if (index < 0) return missing;
    effect = [guard, combo, index] {
      if (!guard) return;
      // setCurrentIndex alone does not emit the activated signals, which Qt keeps for a user's
      // choice. They are sent here even if the item was already current, as picking it again from
      // the list would do.
      combo->setCurrentIndex(index);
      emit combo->activated(index);
      emit combo->textActivated(combo->itemText(index));
    };
    return {};
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    // A page answers to its caption or to the object name of its widget.
    for (int i = 0; i < tabs->count(); ++i)
      if (plainCaption(tabs->tabText(i)) == plainCaption(item) || tabs->widget(i)->objectName() == item) {
        if (!tabs->isTabEnabled(i)) return describeControl(w) + " has page '" + s(item) + "' disabled";
        effect = [guard, tabs, i] { if (guard) tabs->setCurrentIndex(i); };
        return {};
      }
    return missing;
  }
  if (QAbstractItemView* view = itemViewOf(w)) {
    QAbstractItemModel* model = view->model();
    // An empty model has no first row for the search to start from.
    if (!model || model->rowCount(view->rootIndex()) == 0) return missing;
    // The search covers the first column and goes down into child rows, so a tree item is found by
    // its own caption without its parents' names.
    const QModelIndexList found = model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole, item, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return missing;
    // A persistent index follows its row if the model moves it before the effect runs, and turns
    // invalid if the row is removed, which the effect checks.
    const QPersistentModelIndex index(found.first());
    effect = [guard, view, index] {
      if (!guard || !index.isValid()) return;
      view->scrollTo(index);
      if (view->selectionModel())
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
      emit view->clicked(index);
    };
    return {};
  }
  return describeControl(w) + " has no items";
}

std::string selectAlso(QObject* control, const QString& item, Effect& effect) {
  auto* list = dynamic_cast<TListView*>(control);
  if (!list) return describeControl(control) + " is no list";
  if (std::string why = usable(list); !why.empty()) return why;
  int x = 0, y = 0;
  // The caption is resolved to a point now, so a missing item is reported before any input is
  // sent.
  if (!namedPoint(list, item.toStdString(), x, y)) return describeControl(list) + " has no item '" + s(item) + "'";
  QPointer<QWidget> guard(mouseTarget(list));
  const QPoint at(x, y);
  effect = [guard, at] {
    if (!guard) return;
    // Ctrl is held for both press and release, which makes the list keep the rows already
    // selected.
    sendMouse(guard, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    if (guard) sendMouse(guard, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  };
  return {};
}

// A null point means the middle of the area that takes the mouse, for a scrolling control its
// viewport.
std::string openPopup(QObject* control, const QPoint* at, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " has no pop-up menu";
  if (std::string why = usable(w); !why.empty()) return why;
  QWidget* target = mouseTarget(w);
  const QPoint point = at ? *at : target->rect().center();
  QPointer<QWidget> guard(target);
  effect = [guard, point] {
    if (!guard) return;
    sendMouse(guard, QEvent::MouseButtonPress, point, Qt::RightButton, Qt::RightButton);
    if (guard) sendMouse(guard, QEvent::MouseButtonRelease, point, Qt::RightButton, Qt::NoButton);
    if (!guard) return;
    // Qt makes the context menu event from real mouse input only. Events sent directly to a widget
    // do not bring it about, so it is sent separately after the click.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, guard->mapToGlobal(point));
    QApplication::sendEvent(guard, &event);
  };
  return {};
}

std::string spin(QObject* control, int steps, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " has no arrows";
  if (std::string why = usable(w); !why.empty()) return why;
  if (auto* upDown = dynamic_cast<TUpDown*>(w)) {
    // The arrows are its two buttons, up first.
    const QList<QToolButton*> arrows = upDown->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    if (arrows.size() != 2) return describeControl(w) + " has no arrows";
    // The sign picks the arrow and the size gives the number of clicks: -2 clicks the second
    // button twice, 0 clicks nothing.
    QPointer<QToolButton> arrow(steps > 0 ? arrows[0] : arrows[1]);
    effect = [arrow, steps] {
      for (int i = 0; i < std::abs(steps) && arrow; ++i) arrow->click();
    };
    return {};
  }
  if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
    QPointer<QAbstractSpinBox> guard(box);
    effect = [guard, steps] {
      // Steps are taken one at a time, so that change handlers see the values in between, as they
      // would with single clicks on the arrow.
      for (int i = 0; i < std::abs(steps) && guard; ++i) guard->stepBy(steps > 0 ? 1 : -1);
    };
    return {};
  }
  return describeControl(w) + " has no arrows";
}

std::string click(QObject* control, Effect& effect) {
  if (auto* action = qobject_cast<QAction*>(control)) {
    updateIfLayerAction(action);
    if (!action->isEnabled()) return describeControl(control) + " is disabled";
    QPointer<QAction> guard(action);
    // Works through runAction, so a layer action is executed with its hook instead of merely
    // triggered.
    effect = [guard] { if (guard) runAction(guard); };
    return {};
  }
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " cannot be clicked";
  // A tool button shows its action's state: current once the action updated.
  if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->defaultAction())
    updateIfLayerAction(tool->defaultAction());
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(w);
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    // click() runs the button's own press and release, so no position is needed.
    effect = [guard, button] { if (guard) button->click(); };
    return {};
  }
  effect = [guard] {
    if (!guard) return;
    // The target and its middle are worked out when the effect runs, so the click lands in the
    // view the list shows then, at its size then.
    QWidget* target = mouseTarget(guard);
    const QPoint centre = target->rect().center();
    sendMouse(target, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    if (guard) sendMouse(target, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  };
  return {};
}

// The point counts from the top left of the widget that takes the mouse, so for a scrolling
// control it leaves out frame and headers.
std::string clickAt(QObject* control, const QPoint& at, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " cannot be clicked";
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(mouseTarget(w));
  effect = [guard, at] {
    if (!guard) return;
    sendMouse(guard, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    if (guard) sendMouse(guard, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  };
  return {};
}

std::string doubleClick(QObject* control, const QPoint* at, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " cannot be clicked";
  if (std::string why = usable(w); !why.empty()) return why;
  QPointer<QWidget> guard(mouseTarget(w));
  const QPoint point = at ? *at : guard->rect().center();
  effect = [guard, point] {
    // Qt pairs clicks into a double click only for real input, so the full order is sent by hand:
    // press, release, double click in place of the second press, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      if (!guard) return;
      const bool down = type != QEvent::MouseButtonRelease;
      sendMouse(guard, type, point, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton);
    }
  };
  return {};
}

std::string sendKeys(QObject* control, const QString& keys, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " takes no keys";
  if (std::string why = usable(w); !why.empty()) return why;
  const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
  bool named = !sequence.isEmpty();
  // Qt reads a name it does not know as Key_unknown. One such key turns the whole argument into
  // plain text, so "hello" is typed letter by letter while "Ctrl+S" is sent as a key.
  for (int i = 0; i < sequence.count(); ++i)
    if (sequence[i].key() == Qt::Key_unknown) named = false;
  QPointer<QWidget> guard(w);
  effect = [guard, sequence, named, keys] {
    if (!guard) return;
    // Keys to a list view go to the view that shows it (Space ticks a row),
    // or to the caption being edited in it, which keeps the focus.
    QAbstractItemView* view = itemViewOf(guard.data());
    QWidget* editor = view ? openEditorOf(view) : nullptr;
    // An open cell editor comes first, then the item view, then the widget the control hands its
    // focus to, and last the control itself.
    QWidget* target = editor ? editor : view ? view : guard->focusProxy() ? guard->focusProxy() : guard.data();
    // Taking the focus from an open cell editor would end the editing, so it is left where it is.
    if (!editor) guard->setFocus(Qt::OtherFocusReason);
    if (named) {
      // Key names as in menus: "Ctrl+S", "Return", "Shift+Tab, Del".
      for (int i = 0; i < sequence.count() && guard; ++i) {
        const QKeyCombination combination = sequence[i];
        sendKey(target, combination.key(), combination.keyboardModifiers(),
                keyText(combination.key(), combination.keyboardModifiers()));
      }
      return;
    }
    // Anything else is text typed a character at a time.
    for (const QChar c : keys) {
      if (!guard) return;
      const QChar upper = c.toUpper();
      // Qt names letter keys by their capitals: 'a' is sent as key 0x41 without Shift, 'A' as the
      // same key with it. A character beyond ASCII has no key code here, but its text still
      // reaches the control.
      const int key = upper.unicode() < 0x80 ? int(upper.unicode()) : int(Qt::Key_unknown);
      sendKey(target, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
  };
  return {};
}

// Both points count from the top left of the widget that takes the mouse, not from the control's
// frame.
std::string drag(QObject* control, const QPoint& from, const QPoint& to, Effect& effect) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w) return describeControl(control) + " cannot be dragged on";
  if (std::string why = usable(w); !why.empty()) return why;
  QWidget* target = mouseTarget(w);
  // Only the start has to lie inside. The end may lie outside, since a widget goes on receiving
  // moves while the button is held.
  if (!target->rect().contains(from))
    return "the drag starts outside " + describeControl(w) + " (" + std::to_string(target->width()) + "x" +
           std::to_string(target->height()) + ")";
  QPointer<QWidget> guard(target);
  effect = [guard, from, to] {
    if (!guard) return;
    sendMouse(guard, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A stop halfway gives the control two moves, so one that uses the first just to begin the
    // drag still gets a move to the end point. From 10,10 to 30,50 it lies at 20,30.
    const QPoint middle = (from + to) / 2;
    if (guard) sendMouse(guard, QEvent::MouseMove, middle, Qt::NoButton, Qt::LeftButton);
    if (guard) sendMouse(guard, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (guard) sendMouse(guard, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  };
  return {};
}

// Given a window, the search stays within it; without one it takes the visible windows, the active
// one first.
std::string triggerAction(std::string_view name, QWidget* within, Effect& effect) {
  QAction* found = nullptr;
  const QList<QWidget*> windows = within ? QList<QWidget*>{within} : visibleWindows();
  // The windows' own components first, then the active document's: several
  // documents of one class have actions of the same name.
  for (QWidget* w : windows)
    if (!found) found = actionComponent(w, q(name));
  for (QWidget* w : windows)
    if (!found) found = actionComponent(activeDocument(w), q(name));
  // Last comes a search by Qt object name through all the children, for actions not registered as
  // components.
  for (QWidget* w : windows)
    if (!found) found = w->findChild<QAction*>(q(name));
  // Actions owned by the application belong to no window, so they are looked for only when the
  // caller named none.
  if (!found && !within) found = qApp->findChild<QAction*>(q(name));
  if (!found) return "no action " + std::string(name);
  // The update must come before the enabled test, or the test would judge a state from before the
  // last change in the program.
  updateIfLayerAction(found);
  if (!found->isEnabled()) return "action " + std::string(name) + " is disabled";
  QPointer<QAction> guard(found);
  effect = [guard] { if (guard) runAction(guard); };
  return {};
}

// Walks the path one caption at a time. For "File|Save As..." the first round finds "File" in the
// menu bars, the second finds "Save As" among the items of its menu.
std::string triggerMenu(std::string_view path, QWidget* within, Effect& effect) {
  QStringList parts = q(path).split(QLatin1Char('|'));
  for (QString& p : parts) p = plainCaption(p);
  QList<QAction*> items;
  // While a pop-up menu is open its items are the only starting point; the menu bars are not
  // searched.
  QPointer<QMenu> popup = openPopupMenu();
  if (popup) items = popup->actions();
  else
    for (QWidget* w : within ? QList<QWidget*>{within} : visibleWindows())
      for (QMenuBar* bar : w->findChildren<QMenuBar*>())
        if (bar->isVisible()) items += bar->actions();
  QAction* item = nullptr;
  for (int depth = 0; depth < parts.size(); ++depth) {
    if (depth > 0) {
      // The item is set here: a round that finds none returns, so a later round starts from the
      // item the one before it chose.
      QMenu* menu = item->menu();
      if (!menu) return "menu item '" + s(parts[depth - 1]) + "' has no submenu";
      // Menus built when they open fill their items now.
      emit menu->aboutToShow();
      items = menu->actions();
    }
    // An opening menu shows its items as their actions stand now.
    for (QAction* a : items) updateIfLayerAction(a);
    item = nullptr;
    // Separators and hidden items are passed over, so they cannot hide a visible item with the
    // same caption.
    for (QAction* a : items)
      if (!a->isSeparator() && a->isVisible() && plainCaption(a->text()) == parts[depth]) {
        item = a;
        break;
      }
    if (!item) return "no menu item '" + s(parts[depth]) + "' in " + std::string(path);
    if (!item->isEnabled()) return "menu item '" + s(parts[depth]) + "' is disabled";
  }
  // The path has to end on an item that does something. Splitting gives at least one part even for
  // an empty path, so an item has been found by now.
  if (item->menu()) return "menu item '" + s(parts.back()) + "' opens a submenu";
  QPointer<QAction> guard(item);
  effect = [guard, popup] {
    // A chosen pop-up item closes its menu first, as a click on it does.
    if (popup) popup->hide();
    // Tested after the menu is hidden, because handlers run by the hiding may destroy the item.
    if (guard) guard->trigger();
  };
  return {};
}

// Makes no checks and returns the effect directly; a form already gone by then is simply skipped.
// The form may still refuse to close in its close event.
Effect closeForm(QWidget* form) {
  QPointer<QWidget> guard(form);
  return [guard] {
    if (!guard) return;
    // An MDI document sits inside a sub-window that carries the frame and close box, so the close
    // goes to that window.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(guard->parentWidget())) sub->close();
    else guard->close();
  };
}

// Preference runs from a modal dialog to the active window, then a main window, then any other
// visible one. The last two matter when the program does not have the focus. Pop-ups and tool tips
// are skipped there, as writeShot adds an open pop-up menu itself.
QWidget* windowForShot() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  QWidget* any = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) continue;
    if (qobject_cast<QMainWindow*>(top)) return top;
    if (!any) any = top;
  }
  return any;
}

// Sets size to that of the finished picture, which is larger than the window when an open menu
// reaches beyond it.
std::string writeShot(QWidget* window, const QString& path, QSize& size) {
  if (!window) return "no window to take a picture of";
  size = window->size();
  QImage image = window->grab().toImage();
  // One pixel per unit of the window's size, whatever the screen's scale.
  if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A pop-up menu is a window of its own: it is drawn where it lies, the
  // picture grown to hold it whole.
  if (QMenu* popup = openPopupMenu(); popup && popup->isVisible()) {
    const QRect menu(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), popup->size());
    // The union covers window and menu together. A 400x300 window with a 150x200 menu at 300,200
    // gives 450x400. A menu starting at -50 makes the union start there, so the window is painted
    // 50 further right.
    const QRect whole = menu.united(QRect(QPoint(0, 0), image.size()));
    QImage grown(whole.size(), QImage::Format_ARGB32);
    // Corners that neither window nor menu covers stay transparent.
    grown.fill(Qt::transparent);
    QPainter painter(&grown);
    painter.drawImage(-whole.topLeft(), image);
    painter.drawPixmap(menu.topLeft() - whole.topLeft(), popup->grab());
    painter.end();
    image = grown;
    size = image.size();
  }
  // Saving does not create folders, so the missing ones are made first. If that fails, the save
  // fails too and reports the path.
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.save(path, "PNG")) return "cannot write " + s(path);
  return {};
}

}  // namespace Ui::Script
