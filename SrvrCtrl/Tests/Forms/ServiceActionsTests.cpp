// The main window's service rules: enabling and pop-up images per state, the
// requests of Properties and Resume, driven on the real window and on the
// rules against a fake server.
#include <gtest/gtest.h>

#include <QApplication>

#include "../Support/FakeControlServer.h"
#include "MainForm.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"

namespace MonitorTest {
namespace {

using Monitor::ServiceActionState;

// Image -1 stands for no selection; 0, 1, 2 and 8 are the row images for started, stopped, paused
// and not listening. The pop-up images cannot be worked out from the flags: for image 1 pause is
// disabled but keeps 2, and for image 2 start is disabled but shows 0.
TEST(ServiceActionState, PerSelectedImage) {
  struct Case {
    int image;
    ServiceActionState expected;
  };
  //                          props  start  stop   pause  resume startImg stopImg pauseImg
  const Case cases[] = {
      {-1, {false, false, false, false, false, 3, 4, 5}},
      {0, {true, false, true, true, false, 3, 1, 2}},
      {1, {true, true, false, false, false, 0, 4, 2}},
      {2, {true, false, true, false, true, 0, 1, 5}},
      {8, {true, true, true, true, false, 0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Monitor::serviceActionState(c.image), c.expected) << "image " << c.image;
}

// Status 0, a count of 3, then per service the name, the port, the state and a listening byte. The
// second service is stopped and has the byte 0, which is what turns its image from 1 into 8.
Bytes serviceList() {
  return Wire().u16(0).u32(3)
      .text("TCP Server Service").u32(2000).u32(0).u8(1)
      .text("HTTP Server Service").u32(80).u32(1).u8(0)
      .text("Paused Service").u32(90).u32(2).u8(1).b;
}

class MainWindowServices : public ::testing::Test {
protected:
  void SetUp() override {
    server.answer([](const Request& r) {
      if (r.code == 15) return Reply{serviceList()};
      if (r.code == 16 || r.code == 17 || r.code == 18) return Reply{Wire().u16(0).u32(0).b};
      // A command without a reply must get an empty one: two status bytes that the monitor does
      // not read would be taken for the start of the next reply.
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
    form.controlClient().setReadTimeoutMs(10000);
    ASSERT_TRUE(form.controlClient().connect("Admin", "", "127.0.0.1", server.port()));
    form.refreshServices();
    // Drops the requests of the log-in and the first load, so that the tests can count from
    // requests[0].
    server.clearRequests();
  }
  void select(int row) {
    form.ServisListView->setSelectedIndex(row);
    form.PropertyActionUpdate();
  }

  // Members are built in the order they are declared, and the main form is a widget, so the
  // application has to exist before it; SetUp would be too late. The form stands after the server
  // and is therefore destroyed while the server still runs.
  struct ApplicationFirst {
    ApplicationFirst() { Ui::ensureApplication(); }
  } application;
  FakeControlServer server;
  Monitor::TMainForm form;
};

TEST_F(MainWindowServices, RowsShowStateImagesAndANotListeningRowShowsImage8) {
  ASSERT_EQ(form.ServisListView->itemCount(), 3);
  EXPECT_EQ(form.ServisListView->itemImageIndex(0), 0);
  EXPECT_EQ(form.ServisListView->itemImageIndex(1), 8);
  EXPECT_EQ(form.ServisListView->itemImageIndex(2), 2);
  EXPECT_EQ(form.ServisListView->subItem(1, 1), "80");
  EXPECT_EQ(form.ServisListView->subItem(1, 2), "Stopped");
  EXPECT_EQ(form.ServisListView->subItem(2, 2), "Pause");

  select(1);
  EXPECT_TRUE(form.StartAction->isEnabled());
  EXPECT_TRUE(form.SstopAction->isEnabled());
  EXPECT_FALSE(form.ResumeAction->isEnabled());
  EXPECT_EQ(form.Start1->imageIndex(), 0);
  select(2);
  EXPECT_FALSE(form.StartAction->isEnabled());
  EXPECT_TRUE(form.ResumeAction->isEnabled());
  EXPECT_EQ(form.Pause1->imageIndex(), 5);
}

TEST_F(MainWindowServices, ResumeSendsResumeThenStartForTheSameRow) {
  select(2);
  form.ResumeActionExecute();
  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].code, 14);
  EXPECT_EQ(requests[0].fields, Wire().u32(2).b);
  EXPECT_EQ(requests[1].code, 11);
  EXPECT_EQ(requests[1].fields, Wire().u32(2).b);
  EXPECT_EQ(requests[2].code, 15);  // the list is reloaded
  EXPECT_EQ(form.ServisListView->selectedIndex(), 2);
}

TEST_F(MainWindowServices, ARefreshKeepsTheSelectedRow) {
  select(1);
  form.refreshServices();
  EXPECT_EQ(form.ServisListView->selectedIndex(), 1);
}

TEST_F(MainWindowServices, PropertiesSendOnlyWhatTheRowAndTheDialogCallFor) {
  struct Case {
    const char* what;
    int image;
    bool changed;
    std::vector<std::uint16_t> codes;
    bool refresh;
  };
  // Code 12 stops, 20 sets the port, 21 sets the listening byte and 11 starts. A change needs the
  // stop first, unless the row is not listening, and the start last. An unchanged running row is
  // only stopped; an unchanged stopped one sends nothing and asks for no refresh.
  const Case cases[] = {
      {"a running row, unchanged", 0, false, {12}, true},
      {"a running row, changed", 0, true, {12, 20, 21, 11}, true},
      {"a stopped row, unchanged", 1, false, {}, false},
      {"a not-listening row, changed: no stop first", 8, true, {20, 21, 11}, true},
      {"a paused row, changed", 2, true, {12, 20, 21, 11}, true},
  };
  for (const Case& c : cases) {
    server.clearRequests();
    EXPECT_EQ(form.rules().applyProperties(1, c.image, c.changed, 2100, true), c.refresh) << c.what;
    EXPECT_EQ(server.codes(), c.codes) << c.what;
  }
  server.clearRequests();
  form.rules().applyProperties(1, 8, true, 2100, false);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Row 1 and port 2100 travel as the bytes 01 00 00 00 34 08; the false listening flag travels as
  // a single 0 after the row.
  EXPECT_EQ(requests[0].fields, Wire().u32(1).u16(2100).b);
  EXPECT_EQ(requests[1].fields, Wire().u32(1).u8(0).b);
}

TEST_F(MainWindowServices, AFailedStopLeavesPortAndListenAlone) {
  // Only the stop fails, with status 1. The other commands would succeed, so the lone 12 proves
  // that the failure itself ended the sequence 12, 20, 21, 11.
  server.answer([](const Request& r) { return Reply{Wire().u16(r.code == 12 ? 1 : 0).b}; });
  EXPECT_FALSE(form.rules().applyProperties(0, 0, true, 2100, true));
  EXPECT_EQ(server.codes(), (std::vector<std::uint16_t>{12}));
}

TEST_F(MainWindowServices, GoingOffLineEmptiesTheListsAndDisablesTheTabs) {
  form.OffLineActionExecute();
  EXPECT_FALSE(form.controlClient().isConnected());
  EXPECT_EQ(form.ServisListView->itemCount(), 0);
  EXPECT_FALSE(form.OffLineAction->isEnabled());
  EXPECT_TRUE(form.OnLineAction->isEnabled());
  EXPECT_FALSE(form.isOnline());
}

TEST_F(MainWindowServices, ABrokenReplyGoesOffLine) {
  server.answer([](const Request& r) {
    // The reply promises two services but the connection closes after the first name, before its
    // port. No half-read row may stay in the list.
    if (r.code == 15) return Reply{Wire().u16(0).u32(2).text("TCP").b, true};
    return Reply{Wire().u16(0).b};
  });
  form.refreshServices();
  EXPECT_EQ(form.ServisListView->itemCount(), 0);
  QApplication::processEvents();  // the off-line state follows once the request has returned
  EXPECT_TRUE(form.OnLineAction->isEnabled());
  EXPECT_FALSE(form.PageControl->isEnabled());
}

}  // namespace
}  // namespace MonitorTest
