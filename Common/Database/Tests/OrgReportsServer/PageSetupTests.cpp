// The server has no dialogs: a page set-up answers false at once.
#include "DbPageProps.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

class AlwaysConfirm : public PageSetupDialogs {
public:
  bool pageSetup(DBPageProperties&, Kind) override {
    ++calls;
    return true;
  }
  int calls = 0;
};

class ServerPageSetup : public ModelStoreTest {};

TEST_F(ServerPageSetup, AnswersFalseWithoutShowingAnything) {
  AlwaysConfirm dialogs;
  PageSetupDialogs::install(&dialogs);
  auto* set = new (storage.get()) DBProjectPageProperties(0);
  EXPECT_FALSE(set->pageSetup());
  EXPECT_EQ(dialogs.calls, 0);
  PageSetupDialogs::install(nullptr);
  // The headless defaults: the fixed font and A4.
  EXPECT_EQ(set->header()->font().faceName, "Sans Serif");
  EXPECT_EQ(set->paper()->paperSize(), 9);
}

}  // namespace
