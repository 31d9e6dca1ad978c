// A file document open in its program while the shared server is restored
// under the real client: the restore closes the project window, and the
// program's end afterwards reaches nothing of that window. The client runs
// with MALLOC_PERTURB_, so a callback into the freed window crashes.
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

namespace restore_with_editor_open {

using namespace ClientTest;
using ServerTest::answerField;

class RestoreWithEditorOpen : public OnSharedServer {
protected:
  // The project Relocation with its task Unpack and the file document Brief.
  void SetUp() override {
    OnSharedServer::SetUp();
    ServerTest::ClientProcess setup;
    ASSERT_TRUE(connect(setup, "setup", "Admin", ""));
    const std::string unpack = answerField(setup.ask("add-project Relocation Unpack"), "task");
    ASSERT_FALSE(unpack.empty());
    ASSERT_EQ(setup.ask("add-file-document " + unpack + " Brief Crates-first").rfind("OK", 0), 0u);
    end(setup);
    // The desktop's program for the file: it adds a line, waits until the
    // test lets it go, adds another and ends. It stays open 3 s at least, as
    // a user's edit does: the client takes a program that ends within 2 s
    // for one that handed the file on (and watches the file instead).
    ASSERT_EQ(::mkfifo(home.path("release").c_str(), 0600), 0);
    const std::string editor = opener.bin + "/standin-edit";
    ServerTest::writeFile(editor, "#!/bin/sh\n"
                                  "start=$(date +%s)\n"
                                  "echo 'typed before the restore' >> \"$1\"\n"
                                  "exec 3<> \"" + home.path("release") + "\"\n"
                                  ": > \"" + home.path("edited.flag") + "\"\n"
                                  "read line <&3\n"
                                  "while [ $(($(date +%s) - start)) -lt 3 ]; do sleep 0.2; done\n"
                                  "echo 'typed after the restore' >> \"$1\"\n"
                                  ": > \"" + home.path("editor-ended.flag") + "\"\n");
    ::chmod(editor.c_str(), 0700);
    ServerTest::writeFile(opener.data + "/applications/editor.desktop",
                          "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + editor + " %f\n");
    ServerTest::writeFile(home.path("default-app"), "editor.desktop\n");
  }
  void TearDown() override {
    release();  // an editor still waiting
    restored.signal(SIGTERM);
    restored.waitExit();
    OnSharedServer::TearDown();
  }
  bool release() {
    const int fd = ::open(home.path("release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "end\n", 4) == 4;
    ::close(fd);
    return written;
  }
  // The server's next start is that of a restored database.
  void restore() {
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitExit(), 0);
    folder.set("General", "db_restored", "1");
    folder.set("General", "db_restore_id", "2d7c9e4a-1b3f-4a6e-8d5c-7e9f0a1b2c3d");
    ASSERT_TRUE(folder.start(restored));
    ASSERT_TRUE(restored.waitReady()) << restored.stderrText();
  }

  ClientHome home;
  StandInOpener opener{home};
  ServerTest::ServerProcess restored;
};

TEST_F(RestoreWithEditorOpen, TheProgramsEndAfterTheRestoreReachesNoClosedWindow) {
  const std::string script = firstLogIn("Admin", "") + openServerProject("Relocation") +
                             // Brief's row: the root, Unpack, its document.
                             "key ProjectForm.Grid Down\n"
                             "key ProjectForm.Grid +\n"
                             "key ProjectForm.Grid Down\n"
                             "action CheckoutA\n"
                             "expect CheckOutForm\n"
                             "click CheckOutForm.OkBtn\n"
                             "action EditDocumentA\n"
                             "wait-file edited.flag 60\n"
                             "shot before_restore.png\n"
                             "wait-file restored.flag 120\n"
                             "action RefreshAction\n"
                             "answer restore from a backup OK\n"
                             "wait-for MainForm 60\n"
                             "shot after_restore.png\n"
                             "wait-file editor-ended.flag 60\n" +
                             openServerProject("Relocation") + "shot reopened.png\nclose MainForm\n";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", opener.path().c_str(), 1);
  ::setenv("XDG_DATA_DIRS", opener.data.c_str(), 1);
  ::setenv("MALLOC_PERTURB_", "165", 1);
  ServerTest::ChildProcess client;
  const bool started = startClient(home, client, script, "client");
  ::unsetenv("MALLOC_PERTURB_");
  ::unsetenv("XDG_DATA_DIRS");
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(started);
  ASSERT_TRUE(waitForFile(home.root(), "before_restore.png", kClientWaitMs))
      << ServerTest::readFile(home.path("client.out")) << home.log();
  restore();
  ASSERT_FALSE(HasFatalFailure());
  ServerTest::writeFile(home.path("restored.flag"), "");
  ASSERT_TRUE(waitForFile(home.root(), "after_restore.png", kClientWaitMs))
      << ServerTest::readFile(home.path("client.out")) << home.log();
  ASSERT_TRUE(release());
  const std::optional<int> exit = client.waitExit(kClientWaitMs);
  const std::string out = ServerTest::readFile(home.path("client.out"));
  ASSERT_TRUE(exit) << out << home.log();
  EXPECT_EQ(*exit, 0) << out << home.log();
  EXPECT_TRUE(contains(out, "ui script: end of script")) << out;
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(home.path("BUGRPT"), ec) || std::filesystem::is_empty(home.path("BUGRPT"), ec))
      << "a crash report was written";
}

}  // namespace restore_with_editor_open
