/*
 * Tests the MDI frame with its children: activation order, closing, window states, tool bar
 * placement, menu merging, the window menu and tiling. The fixture shows a frame with a panel for
 * child tool bars, and open() adds TProjectForm children whose answers to closing a test can set.
 * Much of the work arrives through events, so tests process events before they check, and call
 * freeDeferred() when a closed child should really be gone. Two rules, tool bar placement and tile
 * rectangles, are also checked directly with plain values.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <string>
#include <vector>

#include "Ui/Application.h"
#include "Ui/MdiChild.h"
#include "Ui/MdiFrame.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/StandardActions.h"
#include "Ui/ToolbarPlacement.h"

using namespace Ui;

namespace mdi_tests {

class TProjectForm : public MdiChild {
public:
  explicit TProjectForm(const char* title) : MdiChild("ProjectForm", "TProjectForm") {
    setWindowTitle(title);
    OnActivate = [this] { ++activations; };
    OnDeactivate = [this] { ++deactivations; };
  }
  int activations = 0;
  int deactivations = 0;
  bool allowClose = true;
  CloseAction closeAction = CloseAction::Free;

protected:
  // A test sets allowClose and closeAction beforehand: the first decides whether closing may go on
  // at all, the second what then becomes of the child.
  bool formCloseQuery() override { return allowClose; }
  void formClose(CloseAction& a) override { a = closeAction; }
};

class Mdi : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    frame = new MdiFrame("MainForm", "TMainForm");
    ChildToolbarPanel = new TPanel(frame->topArea(), "ChildToolbarPanel");
    frame->topArea()->layout()->addWidget(ChildToolbarPanel);
    frame->setChildToolbarPanel(ChildToolbarPanel);
    frame->resize(800, 600);
    frame->show();
    QApplication::processEvents();
  }
  // frame is a QPointer, so if the frame is already gone this deletes null, which does nothing.
  void TearDown() override { delete frame.data(); }

  TProjectForm* open(const char* title) {
    auto* c = new TProjectForm(title);
    frame->addChild(c);
    QApplication::processEvents();
    return c;
  }
  std::vector<MdiChild*> order() const {
    std::vector<MdiChild*> out;
    for (int i = 0; i < frame->mdiChildCount(); ++i) out.push_back(frame->mdiChild(i));
    return out;
  }
  // Objects given to deleteLater() wait for a DeferredDelete event, which processEvents() called
  // outside a running event loop does not deliver. Sending these events directly frees closed
  // children at a point the test chooses.
  static void freeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // A main menu of the owner's: items of these captions and group indexes.
  static TMainMenu* makeMenu(QObject* owner, std::initializer_list<std::pair<const char*, int>> items) {
    auto* menu = new TMainMenu(owner, "MainMenu1");
    for (auto [caption, group] : items) {
      auto* item = new TMenuItem(owner, "", caption);
      item->setGroupIndex(group);
      menu->add(item);
    }
    return menu;
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (QAction* a : frame->menuBar()->actions()) out.push_back(a->text().toStdString());
    return out;
  }
  // Tells where the tool bar is by its parent widget, since moving it between child and frame
  // changes the parent.
  bool inFrame(MdiChild* c) const { return c->ToolbarPanel->parentWidget() == ChildToolbarPanel.data(); }

  QPointer<MdiFrame> frame;
  QPointer<TPanel> ChildToolbarPanel;
};

}  // namespace mdi_tests
using namespace mdi_tests;

TEST_F(Mdi, ChildOrderStartsWithTheActiveChild) {
  TProjectForm* a = open("A");
  TProjectForm* b = open("B");
  TProjectForm* c = open("C");
  EXPECT_EQ(frame->activeMdiChild(), c);
  // The latest opened child is active and comes first, giving C, B, A. Activating A moves it to
  // the front and leaves the others in their order: A, C, B. Activating B then gives B, A, C.
  EXPECT_EQ(order(), (std::vector<MdiChild*>{c, b, a}));
  a->activate();
  EXPECT_EQ(order(), (std::vector<MdiChild*>{a, c, b}));
  EXPECT_TRUE(a->isActive());
  // A was activated once on opening and once by the call; C lost the activation once.
  EXPECT_EQ(a->activations, 2);
  EXPECT_EQ(c->deactivations, 1);
  b->activate();
  EXPECT_EQ(order(), (std::vector<MdiChild*>{b, a, c}));
}

TEST_F(Mdi, CloseQueryCanRefuseAndAFreedChildLeavesTheOrder) {
  TProjectForm* a = open("A");
  TProjectForm* b = open("B");
  QPointer<TProjectForm> guardB = b;
  b->allowClose = false;
  // Closing is tried through the sub-window here and through the form's own close() below; both
  // ask formCloseQuery.
  b->subWindow()->close();
  freeDeferred();
  // Stops the test if the child was freed after all, because b is used again below.
  ASSERT_TRUE(guardB);
  EXPECT_EQ(frame->mdiChildCount(), 2);

  b->allowClose = true;
  b->close();
  freeDeferred();
  EXPECT_TRUE(guardB.isNull());
  EXPECT_EQ(order(), (std::vector<MdiChild*>{a}));
  QApplication::processEvents();
  EXPECT_EQ(frame->activeMdiChild(), a);
}

TEST_F(Mdi, WithoutAFreeActionAClosedChildIsMinimised) {
  TProjectForm* a = open("A");
  a->closeAction = CloseAction::Minimize;
  a->subWindow()->close();
  freeDeferred();
  EXPECT_EQ(frame->mdiChildCount(), 1);
  EXPECT_EQ(a->windowState(), WindowState::Minimized);
  a->closeAction = CloseAction::None;
  // The child is still minimised from the first close, so it is restored first; CloseAction::None
  // must then leave it as it is.
  a->setWindowState(WindowState::Normal);
  a->close();
  EXPECT_EQ(a->windowState(), WindowState::Normal);
}

TEST_F(Mdi, WindowStateAndBounds) {
  TProjectForm* a = open("A");
  // A Rect holds edges, not a size: left 10, top 20, right 310, bottom 220 is a window of 300 by
  // 200. Maximising and restoring must bring back exactly these edges.
  a->setBounds({10, 20, 310, 220});
  EXPECT_EQ(a->bounds(), (Rect{10, 20, 310, 220}));
  a->setWindowState(WindowState::Maximized);
  EXPECT_EQ(a->windowState(), WindowState::Maximized);
  a->setWindowState(WindowState::Normal);
  EXPECT_EQ(a->windowState(), WindowState::Normal);
  EXPECT_EQ(a->bounds(), (Rect{10, 20, 310, 220}));
}

TEST_F(Mdi, WithoutAProgramIconAChildShowsABlankIconNotTheToolkitsLogo) {
  // With a program icon set, the check below would say nothing about the blank one.
  ASSERT_TRUE(QApplication::windowIcon().isNull());
  TProjectForm* a = open("A");
  const QIcon icon = a->subWindow()->windowIcon();
  // The icon has to exist and yet be fully transparent, because a null icon would let Qt fall back
  // on its own.
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(16, 16).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

TEST_F(Mdi, AMaximisedChildsToolBarSitsInTheFramePanelUntilRestored) {
  TProjectForm* a = open("A");
  EXPECT_FALSE(inFrame(a));
  a->setWindowState(WindowState::Maximized);
  QApplication::processEvents();
  EXPECT_TRUE(inFrame(a));
  EXPECT_EQ(a->toolbarPlace(), ToolbarPlace::Frame);
  a->setWindowState(WindowState::Normal);
  QApplication::processEvents();
  EXPECT_FALSE(inFrame(a));
  EXPECT_EQ(a->ToolbarPanel->parentWidget(), a);
}

TEST_F(Mdi, SwitchingBetweenMaximisedChildrenLeavesOnlyTheActiveToolBarInTheFrame) {
  TProjectForm* a = open("A");
  TProjectForm* b = open("B");
  b->setWindowState(WindowState::Maximized);
  QApplication::processEvents();
  EXPECT_TRUE(inFrame(b));
  // B's tool bar is in the frame at this point. Activating A has to bring A's bar in and send B's
  // back, or both would show in the panel.
  a->activate();
  QApplication::processEvents();
  EXPECT_EQ(a->windowState(), WindowState::Maximized) << "the area keeps children maximised";
  EXPECT_TRUE(inFrame(a));
  EXPECT_FALSE(inFrame(b));
  // Closing the maximised view takes its tool bar away with it.
  QPointer<TPanel> panelA = a->ToolbarPanel;
  a->close();
  freeDeferred();
  QApplication::processEvents();
  EXPECT_TRUE(panelA.isNull());
  EXPECT_EQ(frame->activeMdiChild(), b);
  EXPECT_EQ(b->windowState(), WindowState::Maximized) << "the next view stays maximised";
  EXPECT_TRUE(inFrame(b));
}

TEST_F(Mdi, ToolBarPlacementRule) {
  using E = ToolbarEvent;
  using P = ToolbarPlace;
  struct Case {
    ToolbarSituation s;
    P expected;
  };
  // With the last flag true, an activation moves the bar from Child to Frame; with it false, from
  // Frame to Child. Deactivating takes the bar back to the child even when that flag is true,
  // unless the child is still the active one. In the rows marked as terminating, during activation
  // or not the active child, the place the bar already has, given last, comes back unchanged.
  const Case cases[] = {
      {{E::Activate, false, true, true, true, P::Child}, P::Frame},
      {{E::Activate, false, true, true, false, P::Frame}, P::Child},
      {{E::Activate, true, true, true, true, P::Child}, P::Child},  // terminating: nothing
      {{E::Deactivate, false, true, false, true, P::Frame}, P::Child},
      {{E::Deactivate, false, true, true, true, P::Frame}, P::Frame},  // still the active one
      {{E::Resize, false, false, true, true, P::Child}, P::Frame},
      {{E::Resize, false, false, true, false, P::Frame}, P::Child},
      {{E::Resize, false, true, true, true, P::Child}, P::Child},    // during activation
      {{E::Resize, false, false, false, true, P::Child}, P::Child},  // not the active child
  };
  for (const Case& c : cases) EXPECT_EQ(toolbarPlace(c.s), c.expected);
}

TEST_F(Mdi, TheActiveChildsMenuMergesAndTheFrameItemsComeBackWhenItCloses) {
  frame->setMainMenu(makeMenu(frame, {{"&TOLM", 0}, {"&Edit", 1}, {"&View", 3}, {"&Window", 5}}));
  const std::vector<std::string> frameOnly = {"&TOLM", "&Edit", "&View", "&Window"};
  EXPECT_EQ(captions(), frameOnly);

  TProjectForm* plain = open("Plain");
  auto* project = new TProjectForm("Project");
  // Items merge by group index: the child's 3 and 5 take the places of the frame's "&View" and
  // "&Window", while groups 0 and 1, which the child does not have, keep the frame's items.
  project->setMainMenu(makeMenu(project, {{"&Task", 3}, {"&Layout", 5}}));
  frame->addChild(project);
  QApplication::processEvents();
  EXPECT_EQ(captions(), (std::vector<std::string>{"&TOLM", "&Edit", "&Task", "&Layout"}));
  // This child has no menu of its own, so activating it shows just the frame's items.
  plain->activate();
  EXPECT_EQ(captions(), frameOnly);
  // Makes the merged menu current again, so that the close has something to undo.
  project->activate();
  project->close();
  freeDeferred();
  QApplication::processEvents();
  EXPECT_EQ(captions(), frameOnly);
}

// The view is freed later, from the event loop; until then nothing of it
// shows in the frame and nothing takes it for the active view.
TEST_F(Mdi, AViewClosedForGoodLeavesTheFrameBeforeItIsFreed) {
  frame->setMainMenu(makeMenu(frame, {{"&TOLM", 0}, {"&View", 3}}));
  auto* project = new TProjectForm("Project");
  project->setMainMenu(makeMenu(project, {{"&Task", 3}}));
  frame->addChild(project);
  // Maximising brings the tool bar into the frame, so the close has both a menu and a tool bar to
  // take out.
  project->setWindowState(WindowState::Maximized);
  QApplication::processEvents();
  ASSERT_EQ(captions(), (std::vector<std::string>{"&TOLM", "&Task"}));
  ASSERT_TRUE(inFrame(project));

  QPointer<TProjectForm> guard = project;
  project->subWindow()->close();
  // No deferred deletes have been sent yet, so the object still exists while the checks below
  // already find the frame without it.
  ASSERT_TRUE(guard) << "freed later";
  EXPECT_EQ(captions(), (std::vector<std::string>{"&TOLM", "&View"}));
  EXPECT_FALSE(inFrame(project));
  EXPECT_EQ(frame->activeMdiChild(), nullptr);
  EXPECT_EQ(frame->mdiChildCount(), 0);
  freeDeferred();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(captions(), (std::vector<std::string>{"&TOLM", "&View"}));
}

TEST_F(Mdi, TheWindowMenuListsTheChildrenAndMarksTheActiveOne) {
  auto* WindowMI = new TMenuItem(frame, "WindowMI", "&Window");
  WindowMI->add(new TMenuItem(frame, "WindowCascadeItem", "&Cascade"));
  frame->setWindowMenu(WindowMI);
  TProjectForm* a = open("Alpha");
  open("Beta");
  QList<QAction*> items = WindowMI->subMenu()->actions();
  ASSERT_EQ(items.size(), 4);  // Cascade, separator, two children
  // Beta is active, yet Alpha is number 1: the list follows the order of opening, unlike
  // mdiChild(), which starts with the active child.
  EXPECT_EQ(items[2]->text(), "&1 Alpha");
  EXPECT_EQ(items[3]->text(), "&2 Beta");
  EXPECT_TRUE(items[3]->isChecked());
  items[2]->trigger();
  EXPECT_EQ(frame->activeMdiChild(), a);
  // The actions are fetched again, so the check does not rely on the old list surviving the change
  // of active child.
  EXPECT_TRUE(WindowMI->subMenu()->actions()[2]->isChecked());
}

TEST_F(Mdi, WindowActionsArrangeTheChildren) {
  TProjectForm* a = open("A");
  TProjectForm* b = open("B");
  WindowAction tile(frame, "WindowTileItem2", WindowAction::TileVertical, frame);
  WindowAction minimizeAll(frame, "WindowMinimizeItem", WindowAction::MinimizeAll, frame);
  tile.execute();
  const int w = frame->mdiArea()->viewport()->width();
  // A gets the left half although B is the active child. The split is at w / 2 rounded down, so
  // with an odd width B is one pixel wider.
  EXPECT_EQ(a->bounds().left, 0);
  EXPECT_EQ(b->bounds().left, w / 2);
  EXPECT_EQ(b->bounds().right, w);
  minimizeAll.execute();
  EXPECT_EQ(a->windowState(), WindowState::Minimized);
  EXPECT_EQ(b->windowState(), WindowState::Minimized);
}

TEST_F(Mdi, TilingSplitsTheAreaWithoutGaps) {
  const Rect area{0, 0, 100, 50};
  // Each strip starts where the one before ends. A height of 50 in three parts has its edges at 50
  // / 3 = 16 and 100 / 3 = 33, rounded down, so the strips are 16, 17 and 17 high and the last one
  // reaches 50.
  EXPECT_EQ(MdiFrame::tileRects(3, area, TileMode::Horizontal),
            (std::vector<Rect>{{0, 0, 100, 16}, {0, 16, 100, 33}, {0, 33, 100, 50}}));
  EXPECT_EQ(MdiFrame::tileRects(2, area, TileMode::Vertical),
            (std::vector<Rect>{{0, 0, 50, 50}, {50, 0, 100, 50}}));
  // No children means no rectangles, and no division by zero.
  EXPECT_TRUE(MdiFrame::tileRects(0, area, TileMode::Vertical).empty());
}
