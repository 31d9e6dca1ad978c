// The full refresh and the way a document opens, without windows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../Support/ScriptedHost.h"
#include "MainWindowCommands.h"
#include "MainWindowRulesChild.h"

namespace {

using AppLogic::Answer;
using AppLogic::DocumentOpening;

// Writes its name to a shared log when refreshed, so the log gives the order of the calls across
// children.
class LoggingChild : public AppLogic::MainWindowChild {
public:
  LoggingChild(std::vector<std::string>& log, std::string name) : fLog(log), fName(std::move(name)) {}
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::Other; }
  void refresh() override { fLog.push_back(fName); }

private:
  std::vector<std::string>& fLog;
  std::string fName;
};

// The children are passed as b, null, a, c, an order that is neither alphabetical nor that of
// their construction. The log can match only if the list's own order is followed and the null
// entry is skipped.
TEST(FullRefresh, RefreshesTheProfileThenEveryChildInIndexOrder) {
  std::vector<std::string> log;
  LoggingChild a(log, "a"), b(log, "b"), c(log, "c");
  // A window that is no view of ours has no refresh.
  AppLogic::refreshAll([&] { log.push_back("database"); }, {&b, nullptr, &a, &c});
  EXPECT_EQ(log, (std::vector<std::string>{"database", "b", "a", "c"}));
}

// The profile's exception reaches the caller unchanged, and since the profile comes before the
// children, the log stays empty.
TEST(FullRefresh, AFailedProfileRefreshRefreshesNoChild) {
  std::vector<std::string> log;
  LoggingChild a(log, "a");
  EXPECT_THROW(AppLogic::refreshAll([] { throw std::runtime_error("offline"); }, {&a}), std::runtime_error);
  EXPECT_TRUE(log.empty());
}

// No answer is scripted, and the empty message list shows that none was asked for.
TEST(OpenDocument, CheckedOutByMeOpensForEditingWithoutAQuestion) {
  AppLogicTest::ScriptedHost host;
  EXPECT_EQ(AppLogic::documentOpening(true, "Brief"), DocumentOpening::Edit);
  EXPECT_TRUE(host.messages.empty());
}

TEST(OpenDocument, OtherwiseOnlyOkOpensItReadOnly) {
  const struct {
    Answer answer;
    DocumentOpening expected;
  } cases[] = {{Answer::Ok, DocumentOpening::ReadOnly},
               {Answer::Cancel, DocumentOpening::Cancelled},
               {Answer::None, DocumentOpening::Cancelled}};
  for (const auto& c : cases) {
    // A new host for each case, so that exactly one message is counted each time.
    AppLogicTest::ScriptedHost host;
    host.answers = {c.answer};
    // The %s in the name must come out as it is: the name is put into the text as an argument and
    // is not read as a format.
    EXPECT_EQ(AppLogic::documentOpening(false, "Brief %s"), c.expected);
    ASSERT_EQ(host.messages, std::vector<int>{25});
    EXPECT_EQ(host.texts[0],
              "The document \"Brief %s\" is not checked out and can only be open as read only. Do you want to "
              "continue?");
  }
}

}  // namespace
