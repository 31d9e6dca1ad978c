/*
 * Keeps track of the document windows in a QMdiArea and makes the frame follow the active one.
 * Activations come in through subWindowActivated, which updates fActive and fOrder, tells the old
 * and the new child, merges the new child's menu and relists the windows; childGone takes a
 * closing or dying child out of the same state. fOrder runs by latest activation, while the window
 * menu, tiling and icon row use creation order. Once fTerminating is set, menus are no longer
 * merged or relisted.
 */
#include "MdiFrame.h"

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>

#include "Components.h"
#include "MdiChild.h"
#include "Menus.h"

namespace Ui {

MdiFrame::MdiFrame(const char* name, const char* className) {
  makeComponentOwner(this);
  nameComponent(this, name ? name : "", className);
  auto* centre = new QWidget(this);
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  fTop = new QWidget(centre);
  auto* top = new QVBoxLayout(fTop);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  fArea = new QMdiArea(centre);
  column->addWidget(fTop);
  column->addWidget(fArea, 1);
  setCentralWidget(centre);
  connect(fArea, &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* w) { subWindowActivated(w); });
}

MdiFrame::~MdiFrame() {
  fTerminating = true;
  // Children go first, while the frame they report to still exists.
  for (QMdiSubWindow* w : fArea->subWindowList()) delete w;
}

void MdiFrame::addChild(MdiChild* child) {
  if (!child) return;
  // The links to the frame are set before the window is shown, since showing and activating it
  // lead to stateChanged and frameActivated, which both use frame().
  child->fFrame = this;
  child->fFrameGuard = this;
  QMdiSubWindow* w = fArea->addSubWindow(child);
  w->setAttribute(Qt::WA_DeleteOnClose);
  // Without a program icon the style draws the toolkit's logo in the title
  // bar (and in the menu bar while maximised): show a blank one instead.
  if (w->windowIcon().isNull()) {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    w->setWindowIcon(QIcon(blank));
  }
  child->fSubWindow = w;
  connect(w, &QMdiSubWindow::windowStateChanged, child, [child] { child->stateChanged(); });
  connect(child, &QWidget::windowTitleChanged, this, [this] { refreshWindowMenu(); });
  fOrder.emplace_back(child);
  child->translateCaptions();
  w->show();
  fArea->setActiveSubWindow(w);
  refreshWindowMenu();
}

int MdiFrame::mdiChildCount() const {
  return static_cast<int>(std::count_if(fOrder.begin(), fOrder.end(), [](const auto& p) { return !p.isNull(); }));
}

MdiChild* MdiFrame::mdiChild(int index) const {
  for (const auto& p : fOrder) {
    if (p.isNull()) continue;
    // Only live entries use up the index: with a live, a destroyed and a live child in the list,
    // index 1 gives the third entry. A negative or too large index ends in null.
    if (index-- == 0) return p.data();
  }
  return nullptr;
}

MdiChild* MdiFrame::activeMdiChild() const { return fActive.data(); }

void MdiFrame::subWindowActivated(QMdiSubWindow* window) {
  MdiChild* now = window ? dynamic_cast<MdiChild*>(window->widget()) : nullptr;
  // The frame itself losing focus leaves its active child as it is.
  if (!now && fActive) return;
  if (now == fActive) return;
  MdiChild* before = fActive.data();
  // fActive changes before the old child hears of it, so that child already reads as inactive in
  // its OnDeactivate.
  fActive = now;
  if (now) {
    // The child moves to the front and the rest keep their order: activating 3 in 1, 2, 3 gives 3,
    // 1, 2.
    auto it = std::find(fOrder.begin(), fOrder.end(), now);
    if (it != fOrder.end()) fOrder.erase(it);
    fOrder.insert(fOrder.begin(), QPointer<MdiChild>(now));
  }
  if (before) before->frameDeactivated();
  if (now && fMaximizeNext) {
    fMaximizeNext = false;
    if (now->windowState() != WindowState::Maximized) {
      // Maximising activates through the area again; the guard above stops it.
      now->setWindowState(WindowState::Maximized);
    }
  }
  // Called after any maximising, so the child sees its final window state when it places its tool
  // bar.
  if (now) now->frameActivated();
  mergeMenuOf(now);
  refreshWindowMenu();
}

void MdiFrame::childGone(MdiChild* child) {
  fOrder.erase(std::remove_if(fOrder.begin(), fOrder.end(),
                              [child](const auto& p) { return p.isNull() || p == child; }),
               fOrder.end());
  if (fActive == child || fActive.isNull()) {
    fActive = nullptr;
    mergeMenuOf(nullptr);
  }
  // The child's subwindow can still be in the area's list here, so the child is named to be left
  // out of the menu.
  refreshWindowMenu(child);
}

void MdiFrame::mergeMenuOf(MdiChild* child) {
  if (fMainMenu && !fTerminating) fMainMenu->merge(child ? child->mainMenu() : nullptr);
}

void MdiFrame::cascade() { fArea->cascadeSubWindows(); }

std::vector<Rect> MdiFrame::tileRects(int count, const Rect& area, TileMode mode) {
  std::vector<Rect> out;
  if (count <= 0) return out;
  const bool rows = mode == TileMode::Horizontal;
  const int extent = rows ? area.height() : area.width();
  for (int i = 0; i < count; ++i) {
    // Spread the remainder so the last window ends at the area's edge.
    const int from = extent * i / count;
    // An extent of 100 shared by three windows is cut at 0, 33, 66 and 100. Each end is computed
    // like the next start, so neither gaps nor overlaps appear.
    const int to = extent * (i + 1) / count;
    if (rows) out.push_back({area.left, area.top + from, area.right, area.top + to});
    else out.push_back({area.left + from, area.top, area.left + to, area.bottom});
  }
  return out;
}

void MdiFrame::tile(TileMode mode) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : fArea->subWindowList(QMdiArea::CreationOrder))
    if (w->isVisible() && !w->isMinimized()) windows.push_back(w);
  const QRect r = fArea->viewport()->rect();
  const auto rects =
      tileRects(static_cast<int>(windows.size()), {0, 0, r.width(), r.height()}, mode);
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    const Rect& t = rects[i];
    windows[i]->setGeometry(t.left, t.top, t.width(), t.height());
  }
}

void MdiFrame::minimizeAll() {
  for (QMdiSubWindow* w : fArea->subWindowList()) w->showMinimized();
}

void MdiFrame::arrangeIcons() {
  const int bottom = fArea->viewport()->height();
  int x = 0;
  for (QMdiSubWindow* w : fArea->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isMinimized()) continue;
    // Two icons 160 wide and 30 high in a viewport 600 high land at (0, 570) and (160, 570).
    w->move(x, bottom - w->height());
    x += w->width();
  }
}

void MdiFrame::setMainMenu(TMainMenu* menu) {
  fMainMenu = menu;
  if (!menu) return;
  menu->attach(menuBar());
  mergeMenuOf(fActive.data());
}

void MdiFrame::setWindowMenu(TMenuItem* item) {
  fWindowMenu = item;
  if (item)
    connect(item->ensureSubMenu(), &QMenu::aboutToShow, this, [this] { refreshWindowMenu(); });
  // Runs for a null item too, which removes the entries listed in the former menu.
  refreshWindowMenu();
}

void MdiFrame::setChildToolbarPanel(QWidget* panel) { fChildToolbarPanel = panel; }

void MdiFrame::refreshWindowMenu(const MdiChild* gone) {
  // The guards are null for entries that died with their menu, and deleting null does nothing.
  for (const auto& a : fWindowItems) delete a.data();
  fWindowItems.clear();
  if (!fWindowMenu || fTerminating) return;
  QMenu* menu = fWindowMenu->ensureSubMenu();
  int n = 0;
  for (QMdiSubWindow* w : fArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* child = dynamic_cast<MdiChild*>(w->widget());
    if (!child || child == gone) continue;
    if (n == 0) fWindowItems.push_back(menu->addSeparator());
    ++n;
    // The title goes in with the last arg(), so a percent sign and digit inside it are not
    // replaced. A first window titled Map gives "&1 Map", with 1 as its access key.
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(n).arg(child->windowTitle()));
    a->setCheckable(true);
    a->setChecked(child == fActive);
    QPointer<MdiChild> guard(child);
    connect(a, &QAction::triggered, this, [guard] {
      if (guard) guard->activate();
    });
    fWindowItems.push_back(a);
  }
}

}  // namespace Ui
