// nora, the project's manager, checks out the document "brief" from its own
// row, then presses the task menu's Check In on that same row. The check-in
// dialog names the document and OK checks the document in: the server has
// it held by nobody. (Check In once took the row's task, named it in the
// dialog and did nothing at all.) Pictures are kept in the build folder.
#include <string>

#include "ClientRun.h"
#include "E2E/ClientProcess.h"
#include "OnSharedServer.h"

namespace {

using namespace ClientTest;
using ServerTest::answerField;

class DocumentRowCheckIn : public OnSharedServer {
protected:
  void keep(const std::string& shot) const { keepShot(nora.path(shot), "document_row_check_in_" + shot); }

  ClientHome nora;
};

TEST_F(DocumentRowCheckIn, CheckInOnACheckedOutDocumentRowChecksTheDocumentIn) {
  ServerTest::ClientProcess admin;
  ASSERT_TRUE(connect(admin, "admin", "Admin", ""));
  const std::string noraId = answerField(admin.ask("add-account nora n-secret"), "id");
  ASSERT_FALSE(noraId.empty());
  ASSERT_EQ(admin.ask("set-account " + noraId + " 1 0"), "OK");
  const std::string made = admin.ask("add-project Specs Draft");
  const std::string project = answerField(made, "project"), task = answerField(made, "task");
  ASSERT_FALSE(task.empty()) << made;
  ASSERT_EQ(admin.ask("grant " + project + " " + noraId + " 2"), "OK");
  const std::string document = answerField(admin.ask("add-file-document " + task + " brief Brief"), "document");
  ASSERT_FALSE(document.empty());
  ASSERT_EQ(admin.ask("disconnect"), "OK");

  // Draft's row, opened, and the document's row below it.
  const UiScriptTest::Finished done =
      nora.run(firstLogIn("nora", "n-secret") +
               openServerProject("Specs") +
               "key ProjectForm.Grid Down\n"
               "key ProjectForm.Grid +\n"
               "key ProjectForm.Grid Down\n"
               "action CheckoutA\n"
               "expect CheckOutForm\n"
               "click CheckOutForm.OkBtn\n"
               "expect ProjectForm\n"
               "shot 1_document_checked_out.png\n"
               "action CheckinA\n"
               "expect CheckInForm\n"
               "shot 2_check_in_dialog.png\n"
               "click CheckInForm.OKBtn\n"
               "expect ProjectForm\n"
               "shot 3_document_checked_in.png\n"
               "close MainForm\n");
  for (const char* shot : {"1_document_checked_out.png", "2_check_in_dialog.png", "3_document_checked_in.png"})
    keep(shot);
  ASSERT_EQ(done.exitCode, 0) << done.err << nora.log();

  ASSERT_EQ(admin.ask("online"), "OK");
  const std::string shown = admin.ask("show " + document);
  EXPECT_EQ(shown.rfind("OK name=brief holder=0 ", 0), 0u) << shown;
  EXPECT_EQ(admin.ask("read " + task), "OK name=Draft holder=0");
  end(admin);
}

}  // namespace
