// Closing every view at once, and the log-out it guards.
#include "DesktopFixture.h"

using namespace DesktopTest;
using Strings = std::vector<std::string>;

namespace {

// Opening C, B and A in that order leaves A at index 0, B at 1 and C at 2, since each new view
// goes in at the front. The call log then starts with three "open" lines, so a test must skip them
// or clear the log before comparing.
class CloseViews : public DesktopFixture {
protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    desktop.open("C");
    desktop.open("B");
    desktop.open("A");
  }
};

TEST_F(CloseViews, AllAgreeingViewsCloseInIndexOrderEachBeforeItIsDestroyed) {
  // Closing takes two rounds: all views are asked first, and the first onClose comes after the
  // last answer.
  EXPECT_TRUE(AppLogic::closeMdiChildForms());
  const Strings expected = {"canClose A", "canClose B", "canClose C", "onClose A", "destroy A",
                            "onClose B",  "destroy B",  "onClose C",  "destroy C"};
  EXPECT_EQ(Strings(desktop.calls.begin() + 3, desktop.calls.end()), expected);
  EXPECT_EQ(desktop.mdiChildCount(), 0);
  EXPECT_FALSE(AppLogic::closingMdiChildren());
}

TEST_F(CloseViews, OneRefusingViewKeepsEveryViewOpen) {
  // B refuses, so the asking stops there. C is not asked, and A stays open although it had agreed.
  desktop.children.at(1)->mayClose = false;
  desktop.calls.clear();
  EXPECT_FALSE(AppLogic::closeMdiChildForms());
  EXPECT_EQ(desktop.calls, (Strings{"canClose A", "canClose B"}));
  EXPECT_EQ(desktop.names(), (Strings{"A", "B", "C"}));
  EXPECT_FALSE(AppLogic::closingMdiChildren());
}

TEST_F(CloseViews, ANestedCallFromAClosingViewIsTrueAndTouchesNothing) {
  std::vector<bool> nested;
  // The hook runs inside A's onClose, while the outer call is still walking the list. A nested
  // call that walked it too would ask and close A again.
  desktop.children.at(0)->duringClose = [&] {
    EXPECT_TRUE(AppLogic::closingMdiChildren());
    nested.push_back(AppLogic::closeMdiChildForms());
  };
  EXPECT_TRUE(AppLogic::closeMdiChildForms());
  EXPECT_EQ(nested, std::vector<bool>{true});
  // Each view was asked and closed once.
  EXPECT_EQ(std::count(desktop.calls.begin(), desktop.calls.end(), "canClose A"), 1);
  EXPECT_EQ(std::count(desktop.calls.begin(), desktop.calls.end(), "onClose A"), 1);
  EXPECT_EQ(desktop.mdiChildCount(), 0);
}

TEST_F(CloseViews, AfterTheMainWindowClosedNothingIsClosedAnyMore) {
  // Raising the flag by hand gives the state in which the main window is closing. TearDown lowers
  // it again.
  AppLogic::setClosingMdiChildren(true);
  desktop.calls.clear();
  EXPECT_TRUE(AppLogic::closeMdiChildForms());
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_EQ(desktop.mdiChildCount(), 3);
  // The main window's own close still runs every view's hook once.
  AppLogic::onCloseMdiChildForms();
  // The log has no "destroy" lines: this call runs the hooks and leaves the views in the list.
  EXPECT_EQ(desktop.calls, (Strings{"onClose A", "onClose B", "onClose C"}));
}

TEST_F(CloseViews, AnExceptionWhileClosingLowersTheFlag) {
  // A is closed and destroyed before B throws, so the flag has to come down on a walk that stops
  // halfway.
  desktop.children.at(1)->duringClose = [] { throw std::runtime_error("close failed"); };
  EXPECT_THROW(AppLogic::closeMdiChildForms(), std::runtime_error);
  EXPECT_FALSE(AppLogic::closingMdiChildren());
}

TEST_F(CloseViews, ANonViewChildFailsTheWalksAssertion) {
  desktop.children.insert(desktop.children.begin(), nullptr);
  EXPECT_ANY_THROW(AppLogic::canCloseMdiChildForms());
  desktop.children.erase(desktop.children.begin());
}

TEST_F(CloseViews, LogoutSavesTheDesktopClosesTheViewsThenLogsOut) {
  desktop.calls.clear();
  AppLogic::logout();
  ASSERT_FALSE(desktop.calls.empty());
  // The save has to come before the closing, as it reads the open views. That is how three entries
  // are in the list below although no view is left.
  EXPECT_EQ(desktop.calls.front(), "saveLayout");
  EXPECT_EQ(Strings(desktop.calls.end() - 2, desktop.calls.end()), (Strings{"logoutSession", "showLoggedOut"}));
  EXPECT_EQ(desktop.mdiChildCount(), 0);
  EXPECT_EQ(saved().size(), 3u);
  // Logged out: a second log-out does nothing.
  desktop.calls.clear();
  AppLogic::logout();
  EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(CloseViews, ARefusingViewKeepsTheUserLoggedInWithTheDesktopSaved) {
  // C is asked last, so A and B have already agreed when the log-out is given up. The save came
  // before the asking and is kept.
  desktop.children.at(2)->mayClose = false;
  desktop.calls.clear();
  AppLogic::logout();
  EXPECT_TRUE(desktop.loggedIn);
  EXPECT_EQ(desktop.names(), (Strings{"A", "B", "C"}));
  EXPECT_EQ(saved().size(), 3u);
  EXPECT_EQ(std::count(desktop.calls.begin(), desktop.calls.end(), "logoutSession"), 0);
}

}  // namespace
