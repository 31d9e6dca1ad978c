// The backup schedule, folder chooser and immediate backup windows driven by
// their component names against a fake control server, with scripted
// message boxes and a pinned locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidgetItem>

#include "AutoBackupRules.h"
#include "BackupDialogs.h"
#include "BackupPaths.h"
#include "BegStr.h"
#include "MonitorMessages.h"
#include "Support/FakeControlServer.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ImageList.h"
#include "Ui/ListView.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace MonitorTest {
// Named: the tests of this folder are compiled as one unit.
namespace backup_dialogs_tests {

using Monitor::AutoBackupItem;

// Runs `step` once the next modal loop is up (the dialog is shown by then).
void whenModal(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// The answer to command 26: a 16-bit status, the count, then the items. Each begins with its kind:
// 0 weekly, 1 daily, 2 periodic. Weekly adds a weekday (1 is Monday), and weekly and daily carry a
// day number and milliseconds since midnight, so 45000000 is 12:30:00. Periodic has its minutes
// instead, 45 here. The path follows, then a byte that is 1 when the path includes a fixed file
// name to overwrite, and a last byte.
Bytes scheduleReply() {
  return Wire().u16(0).u32(3)
      .u32(0).u32(1).u32(693593).u32(3600001).text("/srv/weekly").u8(0).u8(1)
      .u32(1).u32(693593).u32(45000000).text("D:\\Backups\\night.tbk").u8(1).u8(1)
      .u32(2).u32(45).text("/srv/often").u8(0).u8(1).b;
}

// The application comes before the fixture's forms.
struct WithApplication {
  WithApplication() { Ui::ensureApplication(); }
};

// C++ constructs base classes before data members. WithApplication as a second base therefore has
// the application running before the first form member is built; as a member or in SetUp it could
// come too late.
class BackupDialogs : public ::testing::Test, private WithApplication {
protected:
  void SetUp() override {
    // Command 26 gets the schedule. Other commands that expect an answer get status 0, and the
    // rest get an empty reply.
    server.answer([](const Request& r) {
      if (r.code == 26) return Reply{scheduleReply()};
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
    ASSERT_TRUE(client.connect("Admin", "", "127.0.0.1", server.port()));
    list.setClient(&client);
    chooser.setClient(&client);
    editor.setChooser(&chooser);
    backupNow.setChooser(&chooser);
    // Drops what the connection itself has sent, so a test sees just its own requests.
    server.clearRequests();
  }
  // The requests after the last schedule read, as code and fields.
  std::vector<Request> changes() {
    // Leaves out code 26, because the list may read the schedule again after a change, and those
    // reads would shift the positions the tests check.
    std::vector<Request> out;
    for (const Request& r : server.requests())
      if (r.code != 26) out.push_back(r);
    return out;
  }

  // The order of these members matters: prompts exists before scoped refers to it, and locale and
  // prompts are in place before the forms are built. list takes the address of editor and so
  // follows it. Destruction runs the other way round.
  Ui::ScopedLocaleFacts locale{Ui::LocaleFacts::english()};
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
  FakeControlServer server;
  Monitor::ControlClient client;
  Systems::TChooseBackupDirForm chooser;
  Systems::TAutoBackupOptionsForm editor;
  Systems::TAutoBackupOptionsListForm list{&editor};
  Systems::TBackupNowForm backupNow;
  Systems::TBackupProgresForm progress;
};

TEST_F(BackupDialogs, TheListShowsEachKindsCaptionFolderAndImage) {
  list.refreshList();
  ASSERT_EQ(list.ListView->itemCount(), 3);
  // The stored time is 3600001 ms, one past 1:00:00; the caption shows whole seconds, so the extra
  // millisecond doesn't appear.
  EXPECT_EQ(list.ListView->itemCaption(0), "Weekly Backup on Monday 1:00:00");
  EXPECT_EQ(list.ListView->itemCaption(1), "Daily Backup on 12:30:00");
  EXPECT_EQ(list.ListView->itemCaption(2), "Periodic Backup every 45 minutes");
  EXPECT_EQ(list.ListView->subItem(1, 1), "D:\\Backups\\night.tbk");
  // The three rows happen to be in the order of their kinds, 0 to 2, so the image for each kind
  // has the same number as its row.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(list.ListView->itemImageIndex(row), row);
  // With no row selected there is nothing to edit, so the button is off until a selection is made.
  EXPECT_FALSE(list.EditBtn->isEnabled());
  list.ListView->setSelectedIndex(1);
  EXPECT_TRUE(list.EditBtn->isEnabled());
  EXPECT_TRUE(list.RemoveBtn->isEnabled());
}

TEST_F(BackupDialogs, AddEditAndRemoveSendTheirExactBytes) {
  list.refreshList();
  // Add: a daily item at 10:00 in /srv/backups.
  whenModal([&] {
    editor.DurCB->setItemIndex(AutoBackupItem::Daily);
    editor.DateTimePicker1->setTime(QTime(10, 0));
    editor.Edit4->setText(QStringLiteral("/srv/backups"));
    editor.Button1->click();
  });
  // The click opens the editor modally and returns after it has closed. The step above must
  // therefore be queued beforehand; code after this line would be too late to fill in the fields.
  list.AddBtn->click();
  // Edit the periodic row: 90 minutes.
  list.ListView->setSelectedIndex(2);
  bool periodicPanel = false;
  QString minutes;
  whenModal([&] {
    // Panel state and text are read while the dialog is open and checked after it has closed.
    // isVisibleTo asks whether a panel would show inside the editor, whatever the state of the
    // editor's own window.
    periodicPanel = editor.GroupBox2->isVisibleTo(&editor) && !editor.GroupBox3->isVisibleTo(&editor);
    minutes = editor.Edit2->text();
    editor.Edit2->setText(QStringLiteral("90"));
    editor.Button1->click();
  });
  list.EditBtn->click();
  EXPECT_TRUE(periodicPanel);
  EXPECT_EQ(minutes, "45");
  // The list is still on the edited row afterwards. The fake server keeps answering with the same
  // three items, so the row numbers used below stay valid.
  EXPECT_EQ(list.ListView->selectedIndex(), 2);
  // Remove: No sends nothing, Yes sends the row.
  list.ListView->setSelectedIndex(0);
  // The answer is queued before the click, because the message box asks for it while the click is
  // running.
  prompts.answerMessage(Ui::ModalResult::No);
  list.RemoveBtn->click();
  prompts.answerMessage(Ui::ModalResult::Yes);
  list.RemoveBtn->click();
  ASSERT_TRUE(server.waitRequests(server.requests().size()));

  const std::vector<Request> sent = changes();
  // Four actions but three changes: the removal answered with No must not reach the server.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].code, 27);
  // A new daily item: kind 1, then the time. 10:00 is 36000000 ms, and the editor sends one more,
  // 36000001.
  EXPECT_EQ(sent[0].fields, Wire().u32(1).u32(693593).u32(36000001).text("/srv/backups").u8(0).u8(1).b);
  EXPECT_EQ(sent[1].code, 29);
  // The first 2 is the row being changed, the second the periodic kind, followed by the new 90
  // minutes. Path and flags go back as they were received.
  EXPECT_EQ(sent[1].fields, Wire().u32(2).u32(2).u32(90).text("/srv/often").u8(0).u8(1).b);
  EXPECT_EQ(sent[2].code, 28);
  // A removal carries nothing but the row number.
  EXPECT_EQ(sent[2].fields, Wire().u32(0).b);
  // Both removals asked for confirmation, the refused one included.
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[0].text, Monitor::getMessage(Monitor::msgConfirmDeleteBackupItem));
}

TEST_F(BackupDialogs, AnOverwrittenFileSplitsIntoFolderAndNameAndJoinsBack) {
  list.refreshList();
  list.ListView->setSelectedIndex(1);
  QString folder, name;
  bool nameShown = false;
  // Reads the fields as the editor filled them and confirms without changing anything, so the
  // request shows whether the path survives being split and joined.
  whenModal([&] {
    folder = editor.Edit4->text();
    name = editor.FnameEdit->text();
    nameShown = editor.FnameEdit->isVisibleTo(&editor);
    editor.Button1->click();
  });
  list.EditBtn->click();
  EXPECT_EQ(folder, "D:\\Backups");
  EXPECT_EQ(name, "night.tbk");
  EXPECT_TRUE(nameShown);
  const std::vector<Request> sent = changes();
  // Confirming sends the change even though no field was edited. The time comes back as 45000001,
  // again one millisecond past the 12:30:00 that was loaded.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields,
            Wire().u32(1).u32(1).u32(693593).u32(45000001).text("D:\\Backups\\night.tbk").u8(1).u8(1).b);
}

TEST_F(BackupDialogs, TheEditorRefusesAnEmptyNameAndABadMinutesField) {
  editor.reset();
  editor.OverwriteChB->setChecked(true);
  editor.FnameEdit->setText(QStringLiteral("   "));
  prompts.answerMessage(Ui::ModalResult::Ok);
  // Calls the handler directly, without a modal loop. The modal result staying None is what would
  // keep an open dialog from closing.
  editor.Button1Click();
  EXPECT_EQ(editor.modalResult(), Ui::ModalResult::None);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, Monitor::getMessage(Monitor::msgFileNameMissing));
  editor.Edit2->setText(QStringLiteral("12x"));
  // The minutes must be a number as a whole. 12x throws and is not read as 12.
  EXPECT_THROW(editor.item(), std::invalid_argument);
}

TEST_F(BackupDialogs, AResetAfterAPeriodicItemShowsTheWeeklyPanelAndSevenDays) {
  AutoBackupItem periodic;
  periodic.kind = AutoBackupItem::Periodic;
  periodic.periodMinutes = 5;
  // Repeats the change because leftovers add up: weekday names appended on each reset would make
  // 14 entries in the second round instead of 7.
  for (int round = 0; round < 3; ++round) {
    editor.fill(periodic);
    editor.reset();
    EXPECT_EQ(editor.DurCB->itemIndex(), AutoBackupItem::Weekly);
    EXPECT_TRUE(editor.GroupBox3->isVisibleTo(&editor));
    EXPECT_FALSE(editor.GroupBox2->isVisibleTo(&editor));
    ASSERT_EQ(editor.WDeysCB->count(), 7);
    EXPECT_EQ(editor.WDeysCB->itemText(0), "Sunday");
    EXPECT_EQ(editor.Edit2->text(), "0");
    EXPECT_FALSE(editor.OverwriteChB->isChecked());
  }
}

TEST_F(BackupDialogs, TheFolderTreeFillsFromCommand24WithTheServersIcons) {
  // A 2 x 2 icon: red at 32 bits, its right column masked out.
  Bytes colour;
  // Four pixels of four bytes, in the order blue, green, red and an unused zero, so each is pure
  // red. Together they are the 16 bytes announced in the reply.
  for (int i = 0; i < 4; ++i) colour.insert(colour.end(), {0x00, 0x00, 0xFF, 0x00});
  // One bit for each pixel, with rows padded to four bytes. 0x40 is 01000000 in binary: the left
  // pixel's bit is clear and the right one's set, which masks out the right column in both rows.
  const Bytes mask = {0x40, 0, 0, 0, 0x40, 0, 0, 0};
  server.answer([&](const Request& r) {
    if (r.code != 24) return Reply{Wire().u16(0).b};
    // A folder entry holds its name, a byte for subfolders, the image index, its id, its path and
    // a byte saying whether an icon follows. srv brings one: a colour bitmap and a mask, each with
    // width, height, planes, bits, bytes per row and total size ahead of its data. 0xFFFFFFFF ends
    // the list.
    if (r.fields == Wire().u32(Monitor::kTopFolder).b)
      return Reply{Wire()
                       .text("srv").u8(1).u32(2).u32(11).text("/srv").u8(1)
                       .u32(2).u32(2).u32(1).u32(32).u32(8).u32(16).raw(colour)
                       .u32(2).u32(2).u32(1).u32(1).u32(4).u32(8).raw(mask)
                       .text("tmp").u8(0).u32(0).u32(12).text("/tmp").u8(0)
                       .u32(0xFFFFFFFF).b};
    // Any id other than the top folder gets this one child, which has no subfolders and no icon.
    return Reply{Wire().text("backups").u8(0).u32(0).u32(21).text("/srv/backups").u8(0).u32(0xFFFFFFFF).b};
  });
  QString path;
  int topLevel = 0, children = 0;
  bool expandButton = false;
  whenModal([&] {
    topLevel = chooser.TreeView1->topLevelItemCount();
    QTreeWidgetItem* srv = chooser.TreeView1->topLevelItem(0);
    expandButton = srv->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    // Expanding the node is what asks the server for its children. They are already in the tree
    // when the call returns, so the next line can count them.
    srv->setExpanded(true);
    children = srv->childCount();
    chooser.TreeView1->setCurrentItem(srv->child(0));
    path = chooser.NameEdit->text();
    chooser.Button1->click();
  });
  // Opens the chooser from the backup window. This returns once the step above has clicked
  // Button1, and the chosen path then stands in Edit1.
  backupNow.BrowseBtnClick();
  EXPECT_EQ(topLevel, 2);
  EXPECT_TRUE(expandButton);
  EXPECT_EQ(children, 1);
  EXPECT_EQ(path, "/srv/backups");
  EXPECT_EQ(backupNow.Edit1->text(), "/srv/backups");
  // Index 2 was reached with copies of the program's picture; the icon
  // replaced it, its masked pixels transparent.
  ASSERT_EQ(chooser.systemImageList().count(), 3);
  const QImage icon = chooser.systemImageList().image(2);
  // qRgb gives full opacity although the fourth colour byte was 0, so the transparency has to come
  // from the mask and not from that byte.
  EXPECT_EQ(icon.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(qAlpha(icon.pixel(1, 0)), 0);
  ASSERT_GE(server.requests().size(), 2u);
  // The first request asked for the top folder. The second carries id 11, which srv was given in
  // the reply, and not its path.
  EXPECT_EQ(server.requests()[1].fields, Wire().u32(11).b);
  // Closing clears the tree; the next show asks again.
  EXPECT_EQ(chooser.TreeView1->topLevelItemCount(), 0);
}

TEST_F(BackupDialogs, TheImmediateBackupPathFollowsTheFoldersSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;  // nullptr: message 17
  };
  const Case cases[] = {{"D:\\Backups\\", "monday", "D:\\Backups\\monday.tbk"},
                        {"D:\\Backups", " monday ", "D:\\Backups\\monday.tbk"},
                        {"/srv/backups", "monday", "/srv/backups/monday.tbk"},
                        {"/srv/backups/", "monday.bak", "/srv/backups/monday.bak"},
                        {"/srv/backups", "   ", nullptr}};
  for (const Case& c : cases) {
    // The window is reused for each case, so an Ok left from the one before would hide a refusal
    // in the last case.
    backupNow.setModalResult(Ui::ModalResult::None);
    backupNow.Edit1->setText(QString::fromUtf8(c.folder));
    backupNow.Edit2->setText(QString::fromUtf8(c.name));
    // An answer is queued just for the case that shows a message box; one left over would be taken
    // by a later prompt.
    if (!c.path) prompts.answerMessage(Ui::ModalResult::Ok);
    backupNow.OKBtnClick();
    if (c.path) {
      EXPECT_EQ(backupNow.modalResult(), Ui::ModalResult::Ok) << c.name;
      EXPECT_EQ(backupNow.backupPath(), c.path);
      // The trimmed name is written back to the field, so the user sees the name that is used: "
      // monday " becomes "monday".
      EXPECT_EQ(backupNow.Edit2->text().toStdString(), Systems::trimBlanks(c.name));
    } else {
      EXPECT_EQ(backupNow.modalResult(), Ui::ModalResult::None);
      ASSERT_FALSE(prompts.asked().empty());
      EXPECT_EQ(prompts.asked().back().text, Monitor::getMessage(Monitor::msgFileNameMissing));
    }
  }
}

TEST_F(BackupDialogs, TheBackupRunsUnderTheBannerAndReportsItsResult) {
  for (const bool succeeds : {true, false}) {
    server.answer([succeeds](const Request& r) {
      // The status word decides the outcome: 0 for a finished backup, 1 for a refusal.
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(succeeds ? 0 : 1).b} : Reply{};
    });
    server.clearRequests();
    std::vector<int> pauses;
    bool bannerRan = false;
    // Takes the place of the real pause and looks at the window while the pause would run, the one
    // moment when the banner can be observed from here.
    progress.sleep = [&](int ms) {
      pauses.push_back(ms);
      bannerRan = progress.isVisible() && progress.banner() && progress.banner()->running();
    };
    whenModal([&] {
      backupNow.Edit1->setText(QStringLiteral("/srv/backups"));
      backupNow.Edit2->setText(QStringLiteral("monday"));
      backupNow.OKBtn->click();
    });
    // The answer for the closing message box, queued now because runBackupNow returns after that
    // box has been answered.
    prompts.answerMessage(Ui::ModalResult::Ok);
    Systems::runBackupNow(backupNow, progress, client);
    // One pause of 1000 ms in either outcome, and the progress window and its banner are gone when
    // the run returns.
    EXPECT_EQ(pauses, std::vector<int>{1000});
    EXPECT_TRUE(bannerRan);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.banner(), nullptr);
    // One request carries the whole job: code 31 with the joined path, the extension added to
    // "monday".
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].code, 31);
    EXPECT_EQ(server.requests()[0].fields, Wire().text("/srv/backups/monday.tbk").b);
    // A refusal says what the server answered.
    EXPECT_EQ(prompts.asked().back().text,
              succeeds ? Monitor::getMessage(Monitor::msgBackupComplete)
                       : Systems::backupFailureText(Monitor::getMessage(Monitor::msgBackupFailure), true));
    // The kind of box follows the result too, so a refused backup can't look like a plain notice.
    EXPECT_EQ(prompts.asked().back().messageKind,
              succeeds ? Ui::MessageKind::Information : Ui::MessageKind::Error);
  }
  // Cancel sends nothing.
  server.clearRequests();
  // No answer is scripted for this run, since a cancelled window shows no result message.
  whenModal([&] { backupNow.CancelBtn->click(); });
  Systems::runBackupNow(backupNow, progress, client);
  EXPECT_TRUE(server.requests().empty());
}

// What a failed backup says, after "Backup failure!": why, in words an
// administrator reads; a lost connection is told apart from a refusal.
TEST_F(BackupDialogs, AFailedBackupSaysWhatTheServerAnswered) {
  const std::string failure = Monitor::getMessage(Monitor::msgBackupFailure);
  // The second argument says whether the server answered: true gives the text for a refusal, false
  // the one for a lost connection. Both are passed the same failure caption.
  const std::string refused = Systems::backupFailureText(failure, true);
  EXPECT_EQ(refused.rfind(failure + "\n\n", 0), 0u) << refused;
  EXPECT_NE(refused.find("writes no backup archives"), std::string::npos) << refused;
  // The server drops the connection instead of answering.
  server.answer([](const Request&) { return Reply{{}, true}; });
  // Replaces the pause with nothing, so the test doesn't wait out the second.
  progress.sleep = [](int) {};
  whenModal([&] {
    backupNow.Edit1->setText(QStringLiteral("/srv/backups"));
    backupNow.Edit2->setText(QStringLiteral("tuesday"));
    backupNow.OKBtn->click();
  });
  prompts.answerMessage(Ui::ModalResult::Ok);
  Systems::runBackupNow(backupNow, progress, client);
  ASSERT_FALSE(prompts.asked().empty());
  // Compared with the text for false: the dropped connection must not be reported as a refusal by
  // the server.
  EXPECT_EQ(prompts.asked().back().text, Systems::backupFailureText(failure, false));
  EXPECT_NE(prompts.asked().back().text.find("did not answer"), std::string::npos);
}

TEST(MonitorMessageFormat, FillsConversionsInOrderAndNeverReadsArgumentsAsFormats) {
  // The second argument contains conversions of its own. They must come out as plain text, since
  // user-given paths and names are passed in this way and a percent sign in one must not consume
  // or read further arguments.
  EXPECT_EQ(Monitor::formatMessage(Monitor::msgWeeklyBackup, {"Friday", "%s%n"}), "Weekly Backup on Friday %s%n");
  EXPECT_EQ(Monitor::formatMessage(Monitor::msgNotBackupFile, {"a.tbk"}), "File \"a.tbk\" is not valid backup file");
}

}  // namespace backup_dialogs_tests
}  // namespace MonitorTest
