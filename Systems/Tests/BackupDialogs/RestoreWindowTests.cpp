// The restore window on folders the test fills: the list of backups with its
// colours and images, the refusals, the restore into a chosen folder and the
// stop-restore-restart of the server the connection names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidgetItem>
#include <filesystem>

#include "BackupArchiveSupport.h"
#include "BackupListing.h"
#include "ControlClient.h"
#include "Dialogs.h"
#include "MonitorMessages.h"
#include "Platform/_ini.h"
#include "Platform/_namedlock.h"
#include "ProgPerc.h"
#include "RestoreDataProvider.h"
#include "RestoreForms.h"
#include "RestoreTarget.h"
#include "Support/FakeControlServer.h"
#include "Tests/Support/TempDir.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace MonitorTest {
// Named: the tests of this folder are compiled as one unit.
namespace restore_window_tests {

namespace fs = std::filesystem;
using BackupTest::headerRecord;
using BackupTest::readAll;
using BackupTest::snapshot;
using BackupTest::writeAll;
using BackupTest::writeArchive;

// Drives the restore window over temporary folders, with message boxes answered from a script and
// the server's start and first answer replaced by hooks that record their calls. The base fixture
// has no connection, so its tests restore off-line; the two derived fixtures add a fake control
// server and hold the folder's server lock, as a running server would. A modal dialog blocks the
// click that opens it, so each answer must be queued before that click: message answers in the
// prompts, dialog steps through a zero timer that fires once the dialog's own event loop runs.
void whenModal(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Reads from the General section. An unreadable file and a missing key give the same marker, which
// equals neither "0" nor "1", so a comparison with either value fails in both cases.
std::string iniValue(const std::string& path, const std::string& key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  if (!ini.load(path.c_str()) || !ini.read("General", key, value)) return "<absent>";
  return value;
}

// A base class and not a member: bases are constructed before the members of the derived class, so
// the application object exists by the time the fixture's windows are built. Qt widgets cannot be
// created without it.
struct WithApplication {
  WithApplication() { Ui::ensureApplication(); }
};

class RestoreWindow : public ::testing::Test, private WithApplication {
protected:
  // Fills the folders first, then installs the hooks, and shows the form last, because showing it
  // opens the start folder and lists its files.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    // The header values come back as cells of the list: 162 in column 1, "Admin" in column 3 and
    // "weekly" in column 4. The contents "database A" and "database B" tell later which archive
    // was restored.
    writeArchive(backups() + "/a.tbk", {{"tolm.odb", "database A"}}, headerRecord({738000, 3600000, 162, "Admin", "weekly"}));
    // The upper-case extension checks that the default pattern matches without regard to case.
    writeArchive(backups() + "/b.TBK", {{"tolm.odb", "database B"}}, headerRecord({738001, 0, 163, "Ann", ""}));
    // Has the extension but no archive inside, so it is listed without colour and refused on OK.
    // The two files after it cover the other cases: one is listed under "All Files" alone, the
    // other under neither choice.
    writeAll(backups() + "/junk.tbk", "not an archive");
    writeAll(backups() + "/notes.txt", "notes");
    writeAll(backups() + "/.hidden.tbk", "hidden");
    fs::create_directories(backups() + "/Deep/er");
    fs::create_directories(dir.path("empty"));
    // Starts with db_damaged=0 and no db_restored, so a db_restored of 1 found later was written
    // by the restore. The two ports are the ones the question and the pre-filled log-in must show.
    writeAll(server() + "/TolsSrv.ini",
             "[General]\ndb_damaged=0\n[Server Control Service]\nListen Port=23456\nListen Address=127.0.0.1\n"
             "[TCP Server Service]\nListen Port=23455\n");
    // An old log in the server's folder makes it visible that a restore empties LOGS but leaves
    // the folder itself.
    writeAll(server() + "/LOGS/CURRENT.LOG", "old log");
    form.setWindows(&progress, &folderDialog);
    // Waits are added up instead of slept, so the form's waiting costs the test no time.
    form.sleep = [this](int ms) { slept += ms; };
    form.startServer = [this](const std::string& folder) {
      started.push_back(folder);
      return startSucceeds;
    };
    // Two results in one call: the return value says whether the server answered, and `ended`
    // whether it stopped before answering. Both come from fields that a test sets before it clicks
    // OK.
    form.serverAnswers = [this](const std::string& folder, bool& ended) {
      asked.push_back(folder);
      ended = serverEnded;
      return serverUp;
    };
    form.startFolder = backups();
    form.show();
  }
  void TearDown() override { form.hide(); }

  std::string backups() const { return dir.path("backups"); }
  std::string server() const { return dir.path("server"); }
  // Makes the data row of the named file current.
  void selectFile(const std::string& name) {
    // Grid rows count from 1, as row 0 is not a data row, while getRowId counts from 0: grid row 1
    // is the file at getRowId(0).
    for (int row = 1; row < form.grid().rowCount(); ++row)
      if (form.provider().cellText(form.grid().getRowId(row - 1), 0) == name) {
        form.grid().setRow(row);
        return;
      }
    // FAIL leaves this helper but not the test that called it; the test goes on with whichever row
    // was current and is still marked as failed.
    FAIL() << name << " is not listed";
  }
  std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    // Id 0 is the root that holds the files and is no file itself, so it is left out of the names.
    for (const auto& row : form.provider().rows())
      if (row.id != 0) names.push_back(row.name);
    return names;
  }

  // Declared first and so destroyed last: the folder outlives the windows that work in it. For the
  // same reason the prompts stand before the scope that installs them, and the two dialogs before
  // the form that is given their addresses.
  Vexil::Testing::TempDir dir{"restore-window"};
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
  Systems::TRestorProgForm progress;
  Systems::TServerBaseDirForm folderDialog;
  Systems::TRestorForm form;
  int slept = 0;
  bool startSucceeds = true;
  std::vector<std::string> started;
  // The started server answering, or ending without an answer.
  bool serverUp = true;
  bool serverEnded = false;
  std::vector<std::string> asked;
};

TEST_F(RestoreWindow, ListsTheBackupsWithTheirHeadersColoursAndImages) {
  EXPECT_EQ(form.selectedFolder(), backups());
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.tbk", "b.TBK", "junk.tbk"}));
  Systems::RestoreDataProvider& p = form.provider();
  // Three files and the root make 4, while the root's own children are 3.
  EXPECT_EQ(p.getCount(), 4);
  EXPECT_EQ(p.getChildCount(0), 3);
  EXPECT_EQ(p.cellText(1, 1), "162");
  EXPECT_EQ(p.cellText(1, 3), "Admin");
  EXPECT_EQ(p.cellText(1, 4), "weekly");
  EXPECT_FALSE(p.cellText(1, 2).empty());
  struct Case {
    std::uint32_t id;
    int image;
    bool coloured;
  };
  // Ids follow the order of the list, so 1 and 2 are the archives and 3 is junk.tbk. A readable
  // header gives image 1 and a colour; without one the image is 0 and no colour is set, so the
  // colour value is compared for the archives alone.
  for (const Case& c : {Case{1, 1, true}, Case{2, 1, true}, Case{3, 0, false}}) {
    TreeGridDataProvider::FieldData data;
    p.getFieldData(c.id, 0, false, data, 0);
    EXPECT_EQ(p.getImageIndex(c.id, false), c.image) << c.id;
    EXPECT_EQ(data.fImageIndex, c.image) << c.id;
    EXPECT_EQ(data.fHasColor, c.coloured) << c.id;
    if (c.coloured) { EXPECT_EQ(data.fColor, 0xECECFFu); }
  }
  // "All Files" lists every file but the hidden one; others show no header.
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.tbk", "b.TBK", "junk.tbk", "notes.txt"}));
  EXPECT_EQ(p.cellText(4, 1), "");
  EXPECT_EQ(p.getImageIndex(4, false), 0);
}

TEST_F(RestoreWindow, ANonBackupFileIsRefusedWithMessage19AndABlankRowDoesNothing) {
  // The snapshot of the server's folder is compared at the end, so that any file changed by either
  // refused attempt fails the test.
  const auto before = snapshot(server());
  selectFile("junk.tbk");
  prompts.answerMessage(Ui::ModalResult::Ok);
  form.OkBtn->click();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "File \"junk.tbk\" is not valid backup file");
  EXPECT_EQ(prompts.asked()[0].messageKind, Ui::MessageKind::Error);

  form.selectFolder(dir.path("empty"));
  EXPECT_TRUE(form.provider().empty());
  // An empty folder still shows one row, a blank one: the root and that row make 2. Its image
  // index is -1, unlike the 0 of a file without a header.
  EXPECT_EQ(form.provider().getCount(), 2);
  EXPECT_EQ(form.provider().getChildCount(0), 1);
  EXPECT_EQ(form.provider().getImageIndex(form.grid().getRowId(0), false), -1);
  form.grid().setRow(1);
  form.OkBtn->click();
  // The count is still the 1 of the first half, so OK on the blank row raised no message.
  EXPECT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(snapshot(server()), before);
}

TEST_F(RestoreWindow, TheFolderWalkIsCaseSensitive) {
  form.startFolder = backups() + "/deep/er";
  form.hide();
  form.show();
  // The walk goes down as far as the names match exactly. "deep" is not "Deep", so it stops at the
  // backups folder; the form is hidden and shown again because the start folder is taken up on
  // showing.
  EXPECT_EQ(form.selectedFolder(), backups());
  form.startFolder = backups() + "/Deep/er";
  form.hide();
  form.show();
  EXPECT_EQ(form.selectedFolder(), backups() + "/Deep/er");
}

// A data folder lies deep: every name on its way shows whole, the pane
// scrolls across, and the selected folder's name is in view.
TEST_F(RestoreWindow, DeepFoldersShowTheirWholeNamesAndTheSelectedOneIsInView) {
  const std::string deep = backups() + "/Quarterly archives/team data folder/monitor working folder";
  fs::create_directories(deep);
  form.startFolder = deep;
  form.hide();
  form.show();
  ASSERT_EQ(form.selectedFolder(), deep);
  Ui::TTreeView& tree = *form.TreeView1;
  const QModelIndex selected = tree.currentIndex();
  int depth = 0;
  // Climbs from the selected folder to the top of the tree. At each level the cell must be at
  // least as wide as its size hint, or the name would be cut off.
  for (QModelIndex at = selected; at.isValid(); at = at.parent(), ++depth) {
    const QRect cell = tree.visualRect(at);
    EXPECT_GE(cell.width(), tree.sizeHintForIndex(at).width()) << at.data().toString().toStdString();
  }
  // The three new folders and "backups" give four levels; the folders above them give the rest.
  EXPECT_GE(depth, 6);
  // A maximum above 0 means that the contents are wider than the pane. Without that, the checks of
  // the selected name's position would hold with no scrolling at all.
  EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
  const QRect shown = tree.visualRect(selected);
  EXPECT_GE(shown.left(), 0);
  EXPECT_LE(shown.left() + tree.sizeHintForIndex(selected).width(), tree.viewport()->width())
      << "scrolled " << tree.horizontalScrollBar()->value() << " of " << tree.horizontalScrollBar()->maximum();
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), tree.viewport()->height());
}

TEST_F(RestoreWindow, OffLineTheFolderIsAskedForAndNoServerIsStarted) {
  selectFile("a.tbk");
  folderDialog.startFolder = server();
  // Must come before the click on OK: that click does not return until the folder dialog is
  // closed, so a step placed after it would come too late.
  whenModal([&] { folderDialog.Button1->click(); });
  form.OkBtn->click();
  EXPECT_EQ(folderDialog.chosenFolder(), server());
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "database A");
  EXPECT_TRUE(fs::exists(server() + "/LOGS"));
  EXPECT_FALSE(fs::exists(server() + "/LOGS/CURRENT.LOG"));
  EXPECT_EQ(iniValue(server() + "/TolsSrv.ini", "db_restored"), "1");
  EXPECT_EQ(iniValue(server() + "/TolsSrv.ini", "db_damaged"), "0");
  EXPECT_EQ(progress.TitLabel->text(), "Restoring Complete.");
  EXPECT_TRUE(progress.CloseBtn->isEnabled());
  EXPECT_EQ(progress.ProgPerc->position(), 100);
  EXPECT_FALSE(form.isVisible());
  // Nothing held the folder's lock, so there was no server to stop and none is started afterwards.
  EXPECT_TRUE(started.empty());
  progress.hide();
}

// Off-line, a server that holds the chosen folder announces itself by its
// lock: the monitor goes on-line through its log-in, asks that server for its
// folder, stops it, restores and starts it again.
class monitor_restore : public RestoreWindow {
protected:
  void SetUp() override {
    RestoreWindow::SetUp();
    // Holding the lock is what makes the form take the folder for one with a running server. It
    // stays held until the fake server is told to shut down.
    ASSERT_TRUE(lock.tryAcquire());
    // Code 30 is answered with status 0 and a folder, code 19 with status 0 after the lock is let
    // go, so that the form then finds the folder free. Other codes that have a reply get a bare
    // status 0, and the rest get none.
    fake.answer([this](const Request& r) {
      if (r.code == 30) return Reply{Wire().u16(0).text(reportedFolder.empty() ? server() : reportedFolder).b};
      if (r.code == 19) {
        lock.release();
        return Reply{Wire().u16(0).b};
      }
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
    Systems::RestoreHost host;
    host.client = &client;
    host.isOnline = [this] { return online; };
    host.setOfflineState = [this] { online = false; };
    host.userNamePassword = &user;
    host.goOnline = [this] {
      ++goOnlineRuns;
      // The log-in reaches the server that holds the folder.
      if (loginReachesHolder) reportedFolder.clear();
      // With logInSucceeds false the connection is not even tried. It goes to the fake's own port
      // and not to the 23456 of the settings file; the pre-filled address is just recorded in
      // `presets`.
      online = logInSucceeds && client.connect("Admin", "pw", "127.0.0.1", fake.port());
    };
    host.presetLogin = [this](const std::string& h, std::uint16_t port) {
      presets.push_back(h + ":" + std::to_string(port));
    };
    host.loginUser = [] { return std::string("Admin"); };
    host.loginPassword = [] { return std::string("pw"); };
    form.setHost(host);
    selectFile("a.tbk");
    folderDialog.startFolder = server();
  }
  void restoreIntoServerFolder() {
    whenModal([&] { folderDialog.Button1->click(); });
    form.OkBtn->click();
  }

  // Made with the same name and folder that the form looks for. The base fixture is complete by
  // then, so server() already gives the temporary path.
  Vexil::Platforms::NamedLock lock{Systems::kServerLockName, server()};
  FakeControlServer fake;
  Monitor::ControlClient client;
  Monitor::TUserNamePaswordForm user;
  bool online = false;
  bool logInSucceeds = true;
  bool loginReachesHolder = false;
  int goOnlineRuns = 0;
  // Empty stands for the server's own folder. A test that sets another path makes the fake look
  // like a server running elsewhere.
  std::string reportedFolder;
  std::vector<std::string> presets;
  // What the monitor says of the server holding the folder before it logs in.
  std::string namedServer() const {
    return Systems::serverToStopText(Monitor::getMessage(Monitor::msgStopBeforeRestore), server(),
                                     Systems::serverAddressOf(server()));
  }
};

TEST_F(monitor_restore, OffLineTheServerOnTheChosenFolderIsStoppedRestoredAndStartedAgain) {
  prompts.answerMessage(Ui::ModalResult::Ok);
  restoreIntoServerFolder();
  ASSERT_EQ(prompts.asked().size(), 1u);
  // The server to log in to is named, with the ports of its settings file,
  // and the log-in dialog comes with its address and control port.
  EXPECT_EQ(prompts.asked()[0].text, namedServer());
  EXPECT_NE(prompts.asked()[0].text.find("127.0.0.1, control port 23456 (data port 23455)"), std::string::npos)
      << prompts.asked()[0].text;
  EXPECT_EQ(presets, std::vector<std::string>{"127.0.0.1:23456"});
  EXPECT_EQ(goOnlineRuns, 1);
  ASSERT_FALSE(fake.requests().empty());
  EXPECT_EQ(fake.requests().back().code, 19);
  // The log-in's account stops the server.
  EXPECT_EQ(fake.requests().back().fields, Wire().text("Admin").text("pw").b);
  EXPECT_FALSE(online);
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "database A");
  EXPECT_EQ(iniValue(server() + "/TolsSrv.ini", "db_restored"), "1");
  // Exactly one start and one question for an answer, both with the folder that was restored.
  EXPECT_EQ(started, std::vector<std::string>{server()});
  EXPECT_EQ(asked, std::vector<std::string>{server()});
  progress.hide();
}

// On-line to another server, the monitor leaves it for the one that holds
// the chosen folder, named and pre-filled as off-line.
TEST_F(monitor_restore, OnLineToAnotherServerTheHolderOfTheFolderIsLoggedInTo) {
  // The connection made here reports another folder. The log-in that follows clears
  // reportedFolder, so the next code 30 names the chosen folder and the stop may go ahead.
  reportedFolder = dir.path("empty");
  ASSERT_TRUE(client.connect("Admin", "pw", "127.0.0.1", fake.port()));
  online = true;
  loginReachesHolder = true;
  prompts.answerMessage(Ui::ModalResult::Ok);
  restoreIntoServerFolder();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, namedServer());
  EXPECT_EQ(presets, std::vector<std::string>{"127.0.0.1:23456"});
  EXPECT_EQ(goOnlineRuns, 1);
  ASSERT_FALSE(fake.requests().empty());
  EXPECT_EQ(fake.requests().back().code, 19);
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "database A");
  EXPECT_EQ(started, std::vector<std::string>{server()});
  progress.hide();
}

TEST_F(monitor_restore, AFailedLogInOrAnotherServersFolderRestoresNothing) {
  // One snapshot serves all three attempts: the cancelled question, the failed log-in and the
  // server on another folder must each leave the folder untouched.
  const auto before = snapshot(server());
  // Cancel at message 16: nothing is asked of any server.
  prompts.answerMessage(Ui::ModalResult::Cancel);
  restoreIntoServerFolder();
  EXPECT_EQ(goOnlineRuns, 0);
  EXPECT_TRUE(form.isVisible());
  // A log-in that fails closes the restore window.
  logInSucceeds = false;
  prompts.answerMessage(Ui::ModalResult::Ok);
  restoreIntoServerFolder();
  EXPECT_EQ(goOnlineRuns, 1);
  EXPECT_FALSE(form.isVisible());
  // The server reached runs on another folder: it is not stopped (message 4).
  logInSucceeds = true;
  reportedFolder = dir.path("empty");
  form.show();
  // The failed log-in closed the window, so it was shown again and the archive has to be selected
  // anew.
  selectFile("a.tbk");
  prompts.answerMessage(Ui::ModalResult::Ok);
  // The second answer is for the message that the server cannot be stopped; the first one accepts
  // the question to stop it.
  prompts.answerMessage(Ui::ModalResult::Ok);
  restoreIntoServerFolder();
  ASSERT_GE(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked().back().text, Monitor::getMessage(Monitor::msgCannotStopServer));
  for (const Request& r : fake.requests()) EXPECT_NE(r.code, 19);
  EXPECT_EQ(snapshot(server()), before);
  EXPECT_TRUE(started.empty());
}

TEST_F(monitor_restore, ATypedPatternListsTheMatchingFilesOnEnter) {
  QLineEdit* edit = form.ComboBox1->lineEdit();
  ASSERT_NE(edit, nullptr);
  // The text is selected so that the first typed character replaces the pattern already there
  // instead of adding to it.
  edit->selectAll();
  const auto type = [&](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
  };
  // Qt's key codes for letters and signs equal the upper-case Latin character, so a letter is
  // upper-cased for the code and sent unchanged as text.
  for (QChar c : QStringLiteral("*.T?T")) type(c.toUpper().unicode(), QString(c));
  EXPECT_EQ(form.ComboBox1->currentText(), "*.T?T");
  // Typing alone lists nothing new.
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.tbk", "b.TBK", "junk.tbk"}));
  // Should Enter press OK, the folder dialog it opens is closed again.
  QTimer closer;
  // sendEvent delivers the key before it returns, so the timer fires if the key opens a dialog
  // with an event loop of its own. If none opens, it goes away with the test.
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start(0);
  type(Qt::Key_Return, QStringLiteral("\r"));
  // "*.T?T" fits notes.txt without regard to case, the "?" standing for the "x". The .tbk files
  // end in "k" and drop out.
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"notes.txt"}));
  EXPECT_TRUE(form.isVisible());  // Enter pressed no button
  // Choosing an item of the list applies it at once.
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.tbk", "b.TBK", "junk.tbk", "notes.txt"}));
  // The extension begins at the dot: the words before the pattern and the blank after it are
  // dropped, wildcards are kept, and a text without a dot gives an empty extension.
  EXPECT_EQ(Systems::extensionOfPattern("Tolm Files  *.TBK"), ".TBK");
  EXPECT_EQ(Systems::extensionOfPattern("*.b?k "), ".b?k");
  EXPECT_EQ(Systems::extensionOfPattern("backups"), "");
}

class OnLineRestore : public RestoreWindow {
protected:
  void SetUp() override {
    RestoreWindow::SetUp();
    ASSERT_TRUE(lock.tryAcquire());
    fake.answer([this](const Request& r) {
      if (r.code == 30) return Reply{Wire().u16(0).text(server()).b};
      if (r.code == 19) {
        // The server lets go of its folder as it stops.
        if (shutdownSucceeds) lock.release();
        // A status other than 0 refuses the shut-down. The lock then stays held, as it would by a
        // server that runs on.
        return Reply{Wire().u16(shutdownSucceeds ? 0 : 1).b};
      }
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
    ASSERT_TRUE(client.connect("Admin", "", "127.0.0.1", fake.port()));
    Systems::RestoreHost host;
    host.client = &client;
    host.isOnline = [] { return true; };
    // Counts the calls without changing the state, since isOnline is fixed to true here. A test
    // can tell from the count whether the form dropped the connection.
    host.setOfflineState = [this] { ++offline; };
    host.userNamePassword = &user;
    form.setHost(host);
    selectFile("b.TBK");
  }
  // Queued before OK is clicked. The scripted message comes first, then the account dialog, in
  // whose event loop this step fills in the fields and confirms.
  void answerUser() {
    whenModal([this] {
      user.Edit1->setText(QStringLiteral("Admin"));
      user.PaswordEdit->setText(QStringLiteral("pw"));
      user.Button1->click();
    });
  }

  Vexil::Platforms::NamedLock lock{Systems::kServerLockName, server()};
  FakeControlServer fake;
  Monitor::ControlClient client;
  Monitor::TUserNamePaswordForm user;
  bool shutdownSucceeds = true;
  int offline = 0;
};

TEST_F(OnLineRestore, TheNamedServerIsStoppedRestoredAndStartedAgain) {
  prompts.answerMessage(Ui::ModalResult::Ok);
  answerUser();
  form.OkBtn->click();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, Monitor::getMessage(Monitor::msgStopBeforeRestore));
  const std::vector<std::uint16_t> codes = fake.codes();
  ASSERT_GE(codes.size(), 3u);
  // The server is asked for its folder directly before it is stopped, so the form knows which
  // folder to restore into.
  EXPECT_EQ(codes[codes.size() - 2], 30);
  EXPECT_EQ(fake.requests().back().code, 19);
  // The connection was made with an empty password, so "pw" shows that the shut-down uses the
  // account typed into the dialog.
  EXPECT_EQ(fake.requests().back().fields, Wire().text("Admin").text("pw").b);
  EXPECT_EQ(offline, 1);
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "database B");
  EXPECT_EQ(iniValue(server() + "/TolsSrv.ini", "db_restored"), "1");
  EXPECT_EQ(started, std::vector<std::string>{server()});
  progress.hide();
}

TEST_F(OnLineRestore, ARefusedShutDownShowsMessage4AndRestoresNothing) {
  shutdownSucceeds = false;
  const auto before = snapshot(server());
  prompts.answerMessage(Ui::ModalResult::Ok);
  answerUser();
  // Answers are used in the order they were queued: OK to the question, then OK to the message
  // about the refused stop.
  prompts.answerMessage(Ui::ModalResult::Ok);
  form.OkBtn->click();
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[1].text, Monitor::getMessage(Monitor::msgCannotStopServer));
  EXPECT_EQ(snapshot(server()), before);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(offline, 0);
  // Cancel at message 16 sends nothing.
  fake.clearRequests();
  prompts.answerMessage(Ui::ModalResult::Cancel);
  form.OkBtn->click();
  // The requests of the refused attempt were cleared before, so a 19 found here could only come
  // from the cancelled one.
  for (const Request& r : fake.requests()) EXPECT_NE(r.code, 19);
}

// A server that ends or stays silent after the restore is told with the
// last lines of its log.
TEST_F(OnLineRestore, AServerThatDoesNotAnswerAfterTheRestoreIsToldWithItsLog) {
  writeAll(Systems::serverLogPath(server()),
           "03:37:44 ServerMain,213        41BD |    31 | Aborting. Integrity checking FAILED!\n"
           "03:37:44 ServerMain,219        41BD |    68 | Tolm Server 9x ended with exit code 1.\n");
  for (const bool ended : {true, false}) {
    serverUp = false;
    serverEnded = ended;
    // Cleared in each pass, so that the list can be compared with exactly one entry.
    asked.clear();
    prompts.answerMessage(Ui::ModalResult::Ok);
    answerUser();
    prompts.answerMessage(Ui::ModalResult::Ok);
    // In the first pass SetUp still holds the lock and the call succeeds all the same. In the
    // second it must be taken again, because the shut-down of the first pass let it go.
    ASSERT_TRUE(lock.tryAcquire());
    form.show();
    selectFile("b.TBK");
    form.OkBtn->click();
    EXPECT_EQ(asked, std::vector<std::string>{server()});
    ASSERT_FALSE(prompts.asked().empty());
    const std::string said = prompts.asked().back().text;
    // The expected lines hold the text after the last bar of each log line; the time, source and
    // number columns are not shown to the user.
    EXPECT_EQ(said, Systems::serverSilentText(Monitor::getMessage(Monitor::msgCannotRunServer), server(),
                                              Systems::serverAddressOf(server()), ended,
                                              {"Aborting. Integrity checking FAILED!",
                                               "Tolm Server 9x ended with exit code 1."}));
    EXPECT_NE(said.find("Integrity checking FAILED!"), std::string::npos) << said;
    EXPECT_NE(said.find(ended ? "ended before it answered" : "did not answer"), std::string::npos) << said;
    EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Error);
    progress.hide();
  }
}

TEST_F(OnLineRestore, AFailedStartShowsMessage18) {
  startSucceeds = false;
  prompts.answerMessage(Ui::ModalResult::Ok);
  answerUser();
  prompts.answerMessage(Ui::ModalResult::Ok);
  form.OkBtn->click();
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[1].text, Monitor::getMessage(Monitor::msgCannotRunServer));
  // The start comes after the files are in place, so a failed start leaves the restored database
  // there.
  EXPECT_EQ(readAll(server() + "/tolm.odb"), "database B");
  progress.hide();
}

TEST(ProgPerc, TheBarFillsToThePositionAndKeepsItsDrawingOutsideTheRange) {
  Ui::ensureApplication();
  Systems::TProgPerc bar;
  bar.resize(200, 20);
  bar.setBarColor(Systems::TProgPerc::kDefaultBarColor);
  const QRgb navy = qRgb(0, 0, 128);
  // Inside the 200-pixel bar, position 50 puts the edge near x = 100. Pixel 98 must be filled and
  // 102 not, which leaves a little room for the border; at 0 even pixel 2 is unfilled.
  bar.setPosition(0);
  EXPECT_NE(bar.frame().pixel(2, 2), navy);
  bar.setPosition(50);
  EXPECT_EQ(bar.frame().pixel(2, 2), navy);
  EXPECT_EQ(bar.frame().pixel(98, 2), navy);
  EXPECT_NE(bar.frame().pixel(102, 2), navy);
  const QImage before = bar.frame();
  bar.setPosition(150);
  // 150 lies above the range, and the picture stays the one drawn for 50 instead of a full bar.
  EXPECT_EQ(bar.frame(), before);
  EXPECT_EQ(bar.strip().size(), QSize(60, 1350));
}

}  // namespace restore_window_tests
}  // namespace MonitorTest
