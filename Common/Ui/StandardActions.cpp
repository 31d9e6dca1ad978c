/*
 * Edit, window and help actions that look up what they act on each time instead of being tied to
 * one widget. OnUpdate enables or disables an edit or window action from the current focus or
 * frame. executeTarget calls the base class first and then finds the target again, as the focus or
 * active window may have changed since the last update. Help actions share one handler, set for
 * the whole program.
 */
#include "StandardActions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>

#include "MdiChild.h"
#include "MdiFrame.h"

namespace Ui {

namespace {

const char* editClassName(EditAction::Kind k) {
  switch (k) {
    case EditAction::Cut: return "TEditCut";
    case EditAction::Copy: return "TEditCopy";
    case EditAction::Paste: return "TEditPaste";
    case EditAction::SelectAll: return "TEditSelectAll";
    case EditAction::Undo: return "TEditUndo";
    case EditAction::Delete: return "TEditDelete";
  }
  return "TEditAction";
}

const char* windowClassName(WindowAction::Kind k) {
  switch (k) {
    case WindowAction::Cascade: return "TWindowCascade";
    case WindowAction::TileHorizontal: return "TWindowTileHorizontal";
    case WindowAction::TileVertical: return "TWindowTileVertical";
    case WindowAction::MinimizeAll: return "TWindowMinimizeAll";
    case WindowAction::Arrange: return "TWindowArrange";
    case WindowAction::Close: return "TWindowClose";
  }
  return "TWindowAction";
}

// Accepts null, since a dynamic_cast of null gives null; callers pass the result of target()
// without a check. A combo box that is not editable has no line edit and gives null as well.
QLineEdit* lineEditOf(QWidget* w) {
  if (auto* e = dynamic_cast<QLineEdit*>(w)) return e;
  if (auto* c = dynamic_cast<QComboBox*>(w); c && c->isEditable()) return c->lineEdit();
  return nullptr;
}

std::function<void(int)>& helpHandler() {
  static std::function<void(int)> h;
  return h;
}

}  // namespace

EditAction::EditAction(QObject* owner, std::string_view name, Kind kind)
    : Action(owner, name, editClassName(kind)), fKind(kind) {
  OnUpdate = [this](Action&) { updateTarget(); };
}

QWidget* EditAction::target() {
  QWidget* w = QApplication::focusWidget();
  // The line edit inside an editable combo box has the focus; act on the box.
  if (w && !dynamic_cast<QComboBox*>(w) && dynamic_cast<QComboBox*>(w->parentWidget()))
    w = w->parentWidget();
  if (lineEditOf(w) || dynamic_cast<QPlainTextEdit*>(w)) return w;
  return nullptr;
}

bool EditAction::updateTarget() {
  QWidget* w = target();
  // Stays false when no text control has the focus, which disables the action.
  bool on = false;
  const bool pasteable = !QApplication::clipboard()->text().isEmpty();
  if (QLineEdit* e = lineEditOf(w)) {
    switch (fKind) {
      case Cut:
      // Cut and Delete change the text, so they need a writable control; Copy only needs a
      // selection.
      case Delete: on = e->hasSelectedText() && !e->isReadOnly(); break;
      case Copy: on = e->hasSelectedText(); break;
      case Paste: on = pasteable && !e->isReadOnly(); break;
      case SelectAll: on = !e->text().isEmpty(); break;
      case Undo: on = e->isUndoAvailable(); break;
    }
  } else if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) {
    const bool selected = m->textCursor().hasSelection();
    switch (fKind) {
      case Cut:
      case Delete: on = selected && !m->isReadOnly(); break;
      case Copy: on = selected; break;
      case Paste: on = pasteable && !m->isReadOnly(); break;
      case SelectAll: on = !m->document()->isEmpty(); break;
      // The document's undo history takes no account of the widget being read-only, so that is
      // tested here.
      case Undo: on = m->document()->isUndoAvailable() && !m->isReadOnly(); break;
    }
  }
  setEnabled(on);
  return on;
}

void EditAction::executeTarget() {
  Action::executeTarget();
  QWidget* w = target();
  if (QLineEdit* e = lineEditOf(w)) {
    switch (fKind) {
      case Cut: e->cut(); break;
      case Copy: e->copy(); break;
      case Paste: e->paste(); break;
      case SelectAll: e->selectAll(); break;
      case Undo: e->undo(); break;
      // With nothing selected, del() removes the character right of the cursor; updateTarget
      // disables the action in that state.
      case Delete: e->del(); break;
    }
  } else if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) {
    switch (fKind) {
      case Cut: m->cut(); break;
      case Copy: m->copy(); break;
      case Paste: m->paste(); break;
      case SelectAll: m->selectAll(); break;
      case Undo: m->undo(); break;
      // textCursor() returns a copy, but removing text through it edits the document itself.
      // Without a selection it does nothing.
      case Delete: m->textCursor().removeSelectedText(); break;
    }
  }
}

WindowAction::WindowAction(QObject* owner, std::string_view name, Kind kind, MdiFrame* frame)
    : Action(owner, name, windowClassName(kind)), fKind(kind), fFrame(frame) {
  OnUpdate = [this](Action&) {
    MdiFrame* f = this->frame();
    setEnabled(f && f->mdiChildCount() > 0);
  };
}

// A frame given to the constructor wins. Otherwise the active window must itself be an MdiFrame:
// while a dialog is active the result is null and OnUpdate disables the action.
MdiFrame* WindowAction::frame() const {
  if (fFrame) return fFrame;
  return dynamic_cast<MdiFrame*>(QApplication::activeWindow());
}

void WindowAction::executeTarget() {
  Action::executeTarget();
  MdiFrame* f = frame();
  if (!f) return;
  switch (fKind) {
    case Cascade: f->cascade(); break;
    case TileHorizontal: f->tile(TileMode::Horizontal); break;
    case TileVertical: f->tile(TileMode::Vertical); break;
    case MinimizeAll: f->minimizeAll(); break;
    case Arrange: f->arrangeIcons(); break;
    case Close:
      // A frame may have no active child, and then there is nothing to close.
      if (MdiChild* c = f->activeMdiChild()) c->close();
      break;
  }
}

HelpAction::HelpAction(QObject* owner, std::string_view name)
    : Action(owner, name, "THelpContents") {}

// Replaces the handler for every HelpAction; an empty function turns help off.
void HelpAction::setHelpHandler(std::function<void(int)> handler) {
  helpHandler() = std::move(handler);
}

void HelpAction::executeTarget() {
  Action::executeTarget();
  // Calling an empty std::function throws, so without a handler only the base class part runs.
  if (helpHandler()) helpHandler()(fContext);
}

}  // namespace Ui
