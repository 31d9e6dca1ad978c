// A file document opened from the project window of the real client, in the
// program the desktop associates with its type: here a stand-in opener the
// test installs (a type query, a desktop entry and a program that copies the
// file it is given). When no program opens the file, the user is told, with
// the file's name. The client once opened nothing and said nothing.
#include <algorithm>
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DocumentSeed.h"
#include "StandInOpener.h"

namespace ClientTest {
namespace {

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

class FileDocument : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
    const std::string source = home.path("brief-source.txt");
    ServerTest::writeFile(source, "Crates first, then the desks.\n");
    ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
      Project* project = addLocalProject(root, "Office Move");
      addDocument(addTopTask(project, "Unpack"), "Brief", "brief.txt", source);
      root.profileDesktop()->recentProjects().append(project->getId());
    }));
  }

  UiScriptTest::Finished run(const std::string& script) {
    ServerTest::writeFile(home.path("script.txt"), script);
    std::vector<std::string> env = home.environment("script.txt");
    env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; }),
              env.end());
    env.push_back("PATH=" + opener.path());
    env.push_back("XDG_DATA_HOME=" + opener.data);
    env.push_back("XDG_DATA_DIRS=" + opener.data);
    return UiScriptTest::runProgram({TOLMCLNT_PATH}, env, home.root(), home.root(), kClientWaitMs);
  }

  // Logs in, opens the project from the Reopen menu and goes to the
  // document's row (the root, the task, its document).
  static std::string toTheDocument() {
    return "expect LoginForm\n"
           "click LoginForm.BitBtn2\n"
           "wait-for MainForm 60\n" +
           reopenToFirstDocument("Office Move");
  }

  ClientHome home;
  StandInOpener opener{home};
};

TEST_F(FileDocument, EditDocumentOpensItInTheDesktopsProgram) {
  StandInOpener::makeDefault(home);
  const UiScriptTest::Finished done = run(toTheDocument() +
                                          "action EditDocumentA\n"
                                          "answer did not stay open OK\n"
                                          "shot file_document_opened.png\n"
                                          "close MainForm\n"
                                          // The open document is named before its window closes.
                                          "expect LeaveOpenDocsDlg\n"
                                          "shot file_document_close_project.png\n"
                                          "click LeaveOpenDocsDlg.LeaveOpenBtn\n");
  keep(home, "file_document_opened.png");
  keep(home, "file_document_close_project.png");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err << home.log();
  EXPECT_EQ(ServerTest::readFile(opener.opened), "Crates first, then the desks.\n") << done.err;
}

TEST_F(FileDocument, NoProgramForTheFileIsToldWithItsName) {
  const UiScriptTest::Finished done = run(toTheDocument() +
                                          "action EditDocumentA\n"
                                          "answer brief.txt OK\n"
                                          "close MainForm\n");
  ASSERT_TRUE(done.exitCode) << done.err;
  EXPECT_EQ(*done.exitCode, 0) << done.err << home.log();
  EXPECT_TRUE(contains(done.err, "The document \"Brief\" cannot be opened: no program is set to open the file")) << done.err;
  EXPECT_FALSE(std::filesystem::exists(opener.opened));
}

}  // namespace
}  // namespace ClientTest
