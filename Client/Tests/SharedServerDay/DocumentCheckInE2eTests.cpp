// Admin checks a document of a shared server's project out, opens it with
// Edit Document in the stand-in editor, which appends a line, says so and
// stays open until the test lets it go, and presses Check In at once. The
// check-in carries the line, and the editor's end after it stores nothing
// more and asks nothing; nora then gets the revision with the line. (The
// client once checked in without the line, then asked to check the
// document out again when the editor ended.) Pictures are kept in the build
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"
#include "StandInOpener.h"

namespace document_check_in_e2e {

using namespace ClientTest;
using ServerTest::answerField;

const char* const kLine = "A line from the editor.";

class DocumentCheckIn : public OnSharedServer {
protected:
  void SetUp() override {
    OnSharedServer::SetUp();
    if (HasFatalFailure()) return;
    ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "DocProcessWatch=1\n");
    // The desktop's program for the copy: the stand-in editor.
    ServerTest::writeFile(home.path("default-app"), "editor.desktop\n");
    ASSERT_EQ(::mkfifo(home.path("release").c_str(), 0600), 0);
    const std::string editor = opener.bin + "/standin-edit";
    ServerTest::writeFile(editor, "#!/bin/sh\n"
                                  "printf '" + std::string(kLine) + "\\n' >> \"$1\"\n"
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
    releaseEditor();
    OnSharedServer::TearDown();
  }
  bool releaseEditor() {
    const int fd = ::open(home.path("release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "end\n", 4) == 4;
    ::close(fd);
    return written;
  }
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(home.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/document_check_in_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  ClientHome home;
  StandInOpener opener{home};
  std::string savedPath;
};

TEST_F(DocumentCheckIn, TheCheckInCarriesTheEditorsLastSaveAndItsEndAsksNothing) {
  std::string document;
  {
    ServerTest::ClientProcess admin;
    ASSERT_TRUE(connect(admin, "admin", "Admin", ""));
    ASSERT_FALSE(answerField(admin.ask("add-account nora n-secret"), "id").empty());
    const std::string task = answerField(admin.ask("add-project Memos Draft"), "task");
    ASSERT_FALSE(task.empty());
    document = answerField(admin.ask("add-file-document " + task + " memo Memo"), "document");
    ASSERT_FALSE(document.empty());
    end(admin);
  }

  ServerTest::ChildProcess client;
  ASSERT_TRUE(startClient(home, client,
                          "expect LoginForm\n"
                          "set LoginForm.UserCb Admin\n"
                          "click LoginForm.BitBtn2\n"
                          "answer no profile Yes\n"
                          "wait-for MainForm 60\n" +
                              openServerProject("Memos") +
                              // The task's row, opened, and its document's.
                              "key ProjectForm.Grid Down\n"
                              "key ProjectForm.Grid +\n"
                              "key ProjectForm.Grid Down\n"
                              "action CheckoutA\n"
                              "expect CheckOutForm\n"
                              "click CheckOutForm.OkBtn\n"
                              "action EditDocumentA\n"
                              "wait-file edited.flag 60\n"
                              "action DocCheckInAction\n"
                              "expect CheckInForm\n"
                              "shot 1_check_in.png\n"
                              "click CheckInForm.OKBtn\n"
                              "shot 2_checked_in.png\n"
                              "wait-file released.flag 120\n"
                              "shot 3_editor_ended.png\n"
                              "close MainForm\n",
                          "checkin"));
  ASSERT_TRUE(waitForFile(home.root(), "2_checked_in.png", kClientWaitMs))
      << ServerTest::readFile(home.path("checkin.out")) << home.log();
  // The editor ends after the check-in; the client lets the copy go.
  ASSERT_TRUE(releaseEditor());
  EXPECT_TRUE(waitForMoreLines(home.path("tolmclnt.log"), "Document memo is closed", 0, 60000))
      << "the editor's end was not handled" << home.log();
  ServerTest::writeFile(home.path("released.flag"), "released\n");
  const std::optional<int> ended = client.waitExit(kClientWaitMs);
  for (const char* shot : {"1_check_in.png", "2_checked_in.png", "3_editor_ended.png"}) keep(shot);
  EXPECT_EQ(ended, 0) << ServerTest::readFile(home.path("checkin.out")) << home.log();

  ServerTest::ClientProcess nora;
  ASSERT_TRUE(connect(nora, "nora", "nora", "n-secret"));
  EXPECT_EQ(nora.ask("show " + document), "OK name=memo holder=0 revisions=1 file=Memo\\n" + std::string(kLine) + "\\n");
  end(nora);
}

}  // namespace document_check_in_e2e
