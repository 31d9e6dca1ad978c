// nora, who manages projects and the project, saves a document of a shared
// server's project as a template (Save As Template on its row) into the
// document templates of an organisation unit the administrator made on
// another profile. The real client files it and asks nothing; the
// administrator reads it there with the document's file. (The client once
// failed its group-chain check with an assertion here.) Pictures are kept
// in the build folder.
#include <filesystem>
#include <regex>
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace doc_template_e2e {

using namespace ClientTest;
using ServerTest::answerField;

class DocTemplate : public OnSharedServer {
protected:
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(nora.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/doc_template_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  ClientHome nora;
};

TEST_F(DocTemplate, AManagerSavesADocumentIntoAUnitsFolderAnotherProfileMade) {
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(connect(admin, "admin", "Admin", ""));
  const std::string noraId = answerField(admin.ask("add-account nora n-secret"), "id");
  ASSERT_FALSE(noraId.empty());
  ASSERT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
  const std::string made = admin.ask("add-project Handbook Chapter");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
  ASSERT_FALSE(answerField(admin.ask("add-file-document " + task + " guide Guide"), "document").empty());
  const std::string folder = answerField(admin.ask("add-org-unit Unit"), "templates");
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  const UiScriptTest::Finished done = nora.run("expect LoginForm\n"
                                               "set LoginForm.UserCb nora\n"
                                               "set LoginForm.PaswordEdit n-secret\n"
                                               "click LoginForm.BitBtn2\n"
                                               "answer no profile Yes\n"
                                               "wait-for MainForm 60\n" +
                                               openServerProject("Handbook") +
                                               "key ProjectForm.Grid Down\n"
                                               "key ProjectForm.Grid +\n"
                                               "key ProjectForm.Grid Down\n"
                                               "action DocTemplateAction\n"
                                               "expect TemplatePrejectForm\n"
                                               "select TemplatePrejectForm.TreeView1 Unit\n"
                                               "shot 1_save_as_template.png\n"
                                               "click TemplatePrejectForm.OKButton\n"
                                               "shot 2_saved.png\n"
                                               "close MainForm\n");
  for (const char* shot : {"1_save_as_template.png", "2_saved.png"}) keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();
  EXPECT_FALSE(std::filesystem::exists(nora.path("BUGRPT/pending")));

  ASSERT_EQ(admin.ask("online"), "OK");
  // The folder holds the one template.
  const std::string shown = admin.ask("show " + folder);
  std::smatch entry;
  ASSERT_TRUE(std::regex_search(shown, entry, std::regex("entries=\\[ ([0-9A-Fa-f]+)\\]"))) << shown;
  EXPECT_EQ(admin.ask("show " + entry[1].str()), "OK name=guide content=Guide\\n");
  end(admin);
}

}  // namespace doc_template_e2e
