// Documents left open in their program past the session that opened them,
// through the real client and its private server. The stand-in editor
// writes a line into its copy at once and stays open until the test lets
// it go. A log-out (Leave Open) stores the line, and the editor's end after
// the next log-in reaches nothing of the closed session (it once crashed
// the client). The client's end with the editor open stores the line too,
// whether the Close Project dialog came at the end or before it. And a
// document window's Yes keeps what the document's own program stored
// meanwhile. An editor that hands its file on gets it again on a second
// Edit Document, and the project window's close stores it and lets it go.
// Pictures are kept in the build folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DocumentContent.h"
#include "DocumentSeed.h"
#include "StandInOpener.h"

namespace {

using namespace ClientTest;

const char* const kLine = "A line from the editor.\n";
const char* const kBrief = "Crates first, then the desks.\n";
const std::string kLogo("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

class DocumentsLeftOpen : public ::testing::Test {
protected:
  void SetUp() override {
    ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "DocProcessWatch=1\n");
    ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
    ServerTest::writeFile(home.path("brief-source"), kBrief);
    ServerTest::writeFile(home.path("logo-source"), kLogo);
    ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
      Project* project = addLocalProject(root, "Office Move");
      TaskTreeNode* task = addTopTask(project, "Unpack");
      // A file document, edited in its program; a document kept in the
      // database, shown in the document window.
      TaskDocument* brief = addDocument(task, "Brief", "brief.txt", home.path("brief-source"));
      TaskDocument* logo = addDocument(task, "Logo", "", home.path("logo-source"));
      briefId = brief->getId();
      logoId = logo->getId();
      root.profileDesktop()->recentProjects().append(project->getId());
    }));
    // The desktop's program for every file: the stand-in editor. The Logo
    // copy it edits and leaves at once; any other it keeps open until the
    // test writes a line into the release pipe.
    StandInOpener::makeDefault(home);
    ServerTest::writeFile(home.path("default-app"), "editor.desktop\n");
    ASSERT_EQ(::mkfifo(home.path("release").c_str(), 0600), 0);
    const std::string editor = opener.bin + "/standin-edit";
    ServerTest::writeFile(editor, "#!/bin/sh\n"
                                  "printf '" + std::string(kLine, std::strlen(kLine) - 1) + "\\n' >> \"$1\"\n"
                                  "case \"$1\" in *Logo*) exit 0;; esac\n"
                                  // Held open for reading and writing: the open does not wait.
                                  "exec 3<> \"" + home.path("release") + "\"\n"
                                  ": > \"" + home.path("edited.flag") + "\"\n"
                                  "read line <&3\n");
    ::chmod(editor.c_str(), 0700);
    ServerTest::writeFile(opener.data + "/applications/editor.desktop",
                          "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + editor + " %f\n");
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    ::setenv("PATH", opener.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", opener.data.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    ::unsetenv("XDG_DATA_DIRS");
    releaseEditor();  // one still waiting
  }

  // Lets the waiting editor end; false when none waits.
  bool releaseEditor() {
    const int fd = ::open(home.path("release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "end\n", 4) == 4;
    ::close(fd);
    return written;
  }
  // The document's content as the profile holds it after a run.
  std::string stored(std::uint32_t id) {
    std::string content;
    EXPECT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
      auto* d = dynamic_cast<TaskDocument*>(root.storage()->findObject(id));
      if (!d) return;
      const std::string copy = home.path("stored-copy");
      DocumentContent::extractContentToFile(&d->getContentBlob(), copy);
      content = ServerTest::readFile(copy);
    }));
    return content;
  }
  bool crashReported() const {
    std::error_code ec;
    return std::filesystem::exists(home.path("BUGRPT/pending"), ec);
  }
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/documents_left_open_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  static std::string logIn() {
    return "expect LoginForm\n"
           "click LoginForm.BitBtn2\n"
           "wait-for MainForm 60\n";
  }
  // Logged in, on Brief's row (Logo's is the next).
  static std::string toBrief() { return logIn() + reopenToFirstDocument("Office Move"); }

  ClientHome home;
  StandInOpener opener{home};
  std::string savedPath;
  std::uint32_t briefId = 0;
  std::uint32_t logoId = 0;
};

TEST_F(DocumentsLeftOpen, ALogOutStoresTheEditAndTheEditorsLaterEndReachesNothing) {
  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(home, client,
                          toBrief() +
                              "action EditDocumentA\n"
                              "wait-file edited.flag 60\n"
                              "action LogoutAction\n"
                              "expect LeaveOpenDocsDlg\n"
                              "shot left_open_at_logout.png\n"
                              "click LeaveOpenDocsDlg.LeaveOpenBtn\n"
                              "shot logged_out.png\n"
                              "action LoginAction\n" +
                              logIn() + "shot logged_in_again.png\n"
                              "wait-file released.flag 120\n"
                              "close MainForm\n",
                          "logout"));
  ASSERT_TRUE(waitForFile(home.root(), "logged_in_again.png", kClientWaitMs)) << home.log();
  // The editor ends while the next session runs.
  const std::string reaped = "The program of an ended session ended";
  ASSERT_TRUE(releaseEditor());
  EXPECT_TRUE(waitForMoreLines(home.path("tolmclnt.log"), reaped, 0, 60000)) << "the editor's end was not reaped";
  ServerTest::writeFile(home.path("released.flag"), "released\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"left_open_at_logout.png", "logged_out.png", "logged_in_again.png"}) keep(shot);
  EXPECT_EQ(ended, 0) << ServerTest::readFile(home.path("logout.out")) << home.log();
  EXPECT_FALSE(crashReported());
  EXPECT_EQ(stored(briefId), std::string(kBrief) + kLine);
}

// An editor that hands the file to an instance already running and ends at
// once: it adds its line and leaves a numbered mark of each start. Edit
// Document again gives the same copy to it again (no "already opened"),
// and closing the project window (Leave Open) stores the last change and
// lets the document go, so the client's end asks about nothing.
TEST_F(DocumentsLeftOpen, AHandedOnDocumentOpensAgainAndItsWindowsCloseStoresIt) {
  const std::string editor = opener.bin + "/standin-handon";
  ServerTest::writeFile(editor, "#!/bin/sh\n"
                                "printf '" + std::string(kLine, std::strlen(kLine) - 1) + "\\n' >> \"$1\"\n"
                                "n=$(ls \"" + home.root() + "\" | grep -c '^handed-')\n"
                                ": > \"" + home.path("handed-") + "$((n + 1)).flag\"\n");
  ::chmod(editor.c_str(), 0700);
  ServerTest::writeFile(opener.data + "/applications/handon.desktop",
                        "[Desktop Entry]\nType=Application\nName=Hand-on\nExec=" + editor + " %f\n");
  ServerTest::writeFile(home.path("default-app"), "handon.desktop\n");
  const UiScriptTest::Finished done = runToEnd(home,
                                               toBrief() +
                                                   "action EditDocumentA\n"
                                                   "answer did not stay open OK\n"
                                                   "wait-file handed-1.flag 60\n"
                                                   "shot handed_on_once.png\n"
                                                   "action EditDocumentA\n"
                                                   "wait-file handed-2.flag 60\n"
                                                   "shot handed_on_again.png\n"
                                                   "close ProjectForm\n"
                                                   "expect LeaveOpenDocsDlg\n"
                                                   "shot handed_on_close_project.png\n"
                                                   "click LeaveOpenDocsDlg.LeaveOpenBtn\n"
                                                   "shot handed_on_window_closed.png\n"
                                                   // Nothing watched is left to ask about.
                                                   "close MainForm\n",
                                               "handed_on");
  for (const char* shot : {"handed_on_once.png", "handed_on_again.png", "handed_on_close_project.png",
                           "handed_on_window_closed.png"})
    keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << home.log();
  EXPECT_EQ(stored(briefId), std::string(kBrief) + kLine + kLine);
  EXPECT_FALSE(crashReported());
}

// The editor stays open while the client ends: after the Close Project
// dialog at the end, or after the project window was closed before.
struct ClientEnd {
  const char* name;
  const char* lines;
};

void PrintTo(const ClientEnd& c, std::ostream* out) { *out << c.name; }

class TheClientsEnd : public DocumentsLeftOpen, public ::testing::WithParamInterface<ClientEnd> {};

TEST_P(TheClientsEnd, StoresWhatTheOpenEditorSaved) {
  const ClientEnd& c = GetParam();
  const UiScriptTest::Finished done = runToEnd(home,
                                               toBrief() +
                                                   "action EditDocumentA\n"
                                                   "wait-file edited.flag 60\n" +
                                                   c.lines,
                                               c.name);
  // The editor outlives the client.
  EXPECT_TRUE(releaseEditor());
  keep(std::string(c.name) + ".png");
  ASSERT_EQ(done.exitCode, 0) << done.err << home.log();
  EXPECT_EQ(stored(briefId), std::string(kBrief) + kLine);
}

INSTANTIATE_TEST_SUITE_P(
    WithTheEditorOpen, TheClientsEnd,
    ::testing::Values(ClientEnd{"exit_close_project",
                                "close MainForm\n"
                                "expect LeaveOpenDocsDlg\n"
                                "shot exit_close_project.png\n"
                                "click LeaveOpenDocsDlg.LeaveOpenBtn\n"},
                      ClientEnd{"window_closed_before",
                                "close ProjectForm\n"
                                "expect LeaveOpenDocsDlg\n"
                                "shot window_closed_before.png\n"
                                "click LeaveOpenDocsDlg.LeaveOpenBtn\n"
                                "close MainForm\n"}),
    [](const ::testing::TestParamInfo<ClientEnd>& info) { return std::string(info.param.name); });

// The window shows the picture's bytes as a notice; its program, opened
// from the window, adds a line, which is stored when it ends. The window's
// Yes then stores nothing over it: the window changed nothing.
TEST_F(DocumentsLeftOpen, ADocumentWindowsYesKeepsWhatItsProgramStored) {
  const UiScriptTest::Finished done = runToEnd(home,
                                               toBrief() +
                                                   "key ProjectForm.Grid Down\n"
                                                   "action EditDocumentA\n"
                                                   "wait-for DocViewForm 30\n"
                                                   "shot document_window.png\n"
                                                   "click DocViewForm.OpenOutsideBtn\n"
                                                   "answer did not stay open OK\n"
                                                   "close DocViewForm\n"
                                                   "answer Save changes Yes\n"
                                                   "shot document_window_closed.png\n"
                                                   "close MainForm\n"
                                                   "expect LeaveOpenDocsDlg\n"
                                                   "click LeaveOpenDocsDlg.LeaveOpenBtn\n",
                                               "window");
  for (const char* shot : {"document_window.png", "document_window_closed.png"}) keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << home.log();
  EXPECT_EQ(stored(logoId), kLogo + kLine);
}

}  // namespace
