// A fatal signal while a profile is open: the report offered at the next
// start runs before there is an application object, yet lists the files
// the faulting run had open (the option database, the profile database
// and the listing of its blobs), as a report made at once would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BugAgent.h"
#include "BugAgentDialogs.h"
#include "DataModelInit.h"
#include "MdiApp.h"
#include "PendingReport.h"
#include "ProfileFolders.h"
#include "Tests/Support/TempDir.h"
#include "_logstart.h"

namespace {

// "I will send it myself": the list shown is kept.
class ListKeepingDialogs final : public BugAgentDialogs {
public:
  int autoError(const std::string& text) override {
    errorText = text;
    return BugAgent::kSendMyself;
  }
  void manualSend(const std::vector<std::string>& list) override { files = list; }
  void cannotSend(const std::vector<std::string>&) override {}
  void finished(const std::string&) override {}
  void errorBox(const std::string& text) override { errorText = text; }

  std::string errorText;
  std::vector<std::string> files;
};

TEST(DeferredCrashReport, ListsTheFilesTheFaultingRunHadOpen) {
  GTEST_FLAG_SET(death_test_style, "fast");
  initDataModel();
  Vexil::Testing::TempDir dir("deferredreport");
  const std::string reports = dir.path("BUGRPT");
  EXPECT_EXIT(
      {
        const std::string log = Vexil::Debug::startLog(dir.root(), "tolmclnt");
        PendingReport::install(reports, log);
        MdiApp app(dir.root());
        app.setProfile("bob");
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");

  // The next start: the report comes before any application object.
  ListKeepingDialogs dialogs;
  BugAgent agent(reports, dialogs);
  ASSERT_TRUE(PendingReport::runPending(agent));
  EXPECT_NE(dialogs.errorText.find("Access Violation"), std::string::npos) << dialogs.errorText;
  const auto listed = [&](const std::string& path) {
    return std::find(dialogs.files.begin(), dialogs.files.end(), path) != dialogs.files.end();
  };
  const std::string profile = ProfileFolders(dir.root()).databasePathOf("bob");
  for (const char* ext : {".odb", ".gim", ".lim"}) {
    EXPECT_TRUE(listed(dir.path("tolmopt") + ext)) << ext;
    EXPECT_TRUE(listed(profile + ext)) << ext;
  }
  EXPECT_TRUE(listed(reports + "/blobs.lst"));
  EXPECT_TRUE(listed(dir.path("tolmclnt.log")));
}

}  // namespace
