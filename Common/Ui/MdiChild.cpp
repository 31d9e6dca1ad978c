/*
 * Lets a document window keep its tool-bar panel at its own top or lend it to a panel of the
 * frame. frameActivated, frameDeactivated and stateChanged describe the situation,
 * Ui::toolbarPlace picks a place from it, and placeToolbar moves the panel and records where it
 * went. State and bounds go through the QMdiSubWindow once addChild has set one, and through the
 * form itself before that. Of the close actions only Free takes the child out of the frame.
 */
#include "MdiChild.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "MdiFrame.h"
#include "PanelControls.h"
#include "ToolBar.h"

namespace Ui {

MdiChild::MdiChild(const char* name, const char* className)
    : Form(name, className, nullptr), fLayout(new QVBoxLayout(this)) {
  setWindowTitle(QStringLiteral("MDI Child"));
  fLayout->setContentsMargins(0, 0, 0, 0);
  fLayout->setSpacing(0);
  ToolbarPanel = new TPanel(this, "ToolbarPanel");
  ToolbarPanel->setFrameShape(QFrame::NoFrame);
  ToolbarPanel->setFixedHeight(30);
  auto* row = new QHBoxLayout(ToolbarPanel);
  row->setContentsMargins(0, 0, 0, 0);
  ToolBar = new TToolBar(ToolbarPanel, "ToolBar");
  row->addWidget(ToolBar);
  row->addStretch(1);
  // While lent, the panel belongs to the frame's widget and can die with it. This guard then turns
  // null, so the destructor and placeToolbar test it before they touch the panel.
  fPanelGuard = ToolbarPanel;
  fClient = new QWidget(this);
  fLayout->addWidget(ToolbarPanel);
  fLayout->addWidget(fClient, 1);
}

MdiChild::~MdiChild() {
  // A tool bar lent to the frame does not outlive its view.
  if (fPanelGuard && fPanelGuard->parentWidget() != this) delete fPanelGuard.data();
  if (MdiFrame* f = frame()) f->childGone(this);
}

// The guard turns null when the frame is destroyed, so callers get null rather than a stale
// fFrame.
MdiFrame* MdiChild::frame() const { return fFrameGuard ? fFrame : nullptr; }

QMdiSubWindow* MdiChild::subWindow() const { return static_cast<QMdiSubWindow*>(fSubWindow.data()); }

WindowState MdiChild::windowState() const {
  const QWidget* w = fSubWindow ? static_cast<const QWidget*>(fSubWindow.data()) : this;
  if (w->isMinimized()) return WindowState::Minimized;
  if (w->isMaximized()) return WindowState::Maximized;
  return WindowState::Normal;
}

void MdiChild::setWindowState(WindowState s) {
  QWidget* w = fSubWindow ? static_cast<QWidget*>(fSubWindow.data()) : this;
  switch (s) {
    case WindowState::Minimized: w->showMinimized(); break;
    case WindowState::Maximized: w->showMaximized(); break;
    case WindowState::Normal: w->showNormal(); break;
  }
}

Rect MdiChild::bounds() const {
  const QRect g = fSubWindow ? fSubWindow->geometry() : geometry();
  // Right and bottom are one past the last pixel: left 10 with width 200 gives 210, where
  // QRect::right() would give 209.
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void MdiChild::setBounds(const Rect& r) {
  QWidget* w = fSubWindow ? static_cast<QWidget*>(fSubWindow.data()) : this;
  w->setGeometry(r.left, r.top, r.width(), r.height());
}

bool MdiChild::isActive() const { return frame() && frame()->activeMdiChild() == this; }

void MdiChild::activate() {
  if (MdiFrame* f = frame(); f && fSubWindow) f->mdiArea()->setActiveSubWindow(subWindow());
}

void MdiChild::formActivate() {
  if (OnActivate) OnActivate();
}

void MdiChild::formDeactivate() {
  if (OnDeactivate) OnDeactivate();
}

void MdiChild::frameActivated() {
  MdiFrame* f = frame();
  if (!f || f->terminating()) return;
  fInActivation = true;
  ToolbarSituation s;
  s.event = ToolbarEvent::Activate;
  s.inActivation = true;
  s.isActiveChild = true;
  s.maximized = windowState() == WindowState::Maximized;
  s.current = fToolbarPlace;
  // The tool bar is placed before OnActivate runs, so a handler finds it already moved.
  // fInActivation stays set across both, so stateChanged can report a change meanwhile as part of
  // the activation.
  placeToolbar(Ui::toolbarPlace(s));
  formActivate();
  fInActivation = false;
}

void MdiChild::frameDeactivated() {
  MdiFrame* f = frame();
  fInActivation = true;
  ToolbarSituation s;
  s.event = ToolbarEvent::Deactivate;
  s.inActivation = true;
  // The frame switches its active child before it calls this, so the comparison gives false then.
  s.isActiveChild = f && f->activeMdiChild() == this;
  s.current = fToolbarPlace;
  placeToolbar(Ui::toolbarPlace(s));
  formDeactivate();
  fInActivation = false;
}

void MdiChild::stateChanged() {
  MdiFrame* f = frame();
  ToolbarSituation s;
  s.event = ToolbarEvent::Resize;
  s.terminating = f && f->terminating();
  s.inActivation = fInActivation;
  s.isActiveChild = isActive();
  s.maximized = windowState() == WindowState::Maximized;
  s.current = fToolbarPlace;
  placeToolbar(Ui::toolbarPlace(s));
}

void MdiChild::placeToolbar(ToolbarPlace place) {
  QWidget* target = frame() ? frame()->childToolbarPanel() : nullptr;
  // Without a frame panel the tool bar stays in the child, and fToolbarPlace records that real
  // place, not the requested one.
  if (place == ToolbarPlace::Frame && !target) place = ToolbarPlace::Child;
  if (!fPanelGuard) return;
  if (place == ToolbarPlace::Frame) {
    if (!target->layout()) new QHBoxLayout(target);
    target->layout()->addWidget(ToolbarPanel);
  } else if (ToolbarPanel->parentWidget() != this) {
    fLayout->insertWidget(0, ToolbarPanel);
  }
  // Qt hides a widget when its parent changes, so the panel has to be shown again after a move.
  ToolbarPanel->show();
  fToolbarPlace = place;
}

void MdiChild::closeEvent(QCloseEvent* event) {
  if (!formCloseQuery()) {
    event->ignore();
    return;
  }
  // Document windows minimise unless the view asks to be freed.
  CloseAction action = CloseAction::Minimize;
  formClose(action);
  switch (action) {
    case CloseAction::None: event->ignore(); return;
    case CloseAction::Minimize:
      // An ignored close event makes close() fail, which keeps the QMdiSubWindow open despite its
      // WA_DeleteOnClose.
      event->ignore();
      setWindowState(WindowState::Minimized);
      return;
    case CloseAction::Hide:
      event->ignore();
      if (fSubWindow) fSubWindow->hide();
      else hide();
      return;
    case CloseAction::Free:
      event->accept();
      if (MdiFrame* f = frame()) {
        // The next view takes over the maximised state, as document windows do.
        if (isActive() && windowState() == WindowState::Maximized) f->fMaximizeNext = true;
        // The view leaves the frame now, not when it is freed: its menus and
        // tool bar go with it and it is nobody's active view meanwhile.
        placeToolbar(ToolbarPlace::Child);
        // childGone clears the frame's active child, so the isActive() test above has to come
        // before it.
        f->childGone(this);
      }
      // Deletion waits for the event loop because this handler still runs on the object; the
      // subwindow, as its parent, takes the child with it.
      if (fSubWindow) fSubWindow->deleteLater();
      else deleteLater();
      return;
  }
}

void MdiChild::keyPressEvent(QKeyEvent* event) {
  // Escape does not close a document window.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  Form::keyPressEvent(event);
}

}  // namespace Ui
