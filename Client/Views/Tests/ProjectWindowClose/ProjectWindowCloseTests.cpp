// Closing a project window: the check-in question (message 203) and what
// each answer does. A project that is not on the server is never asked
// about; for one on the server Yes checks everything in or nothing, No
// closes, Cancel stays, and a check-in that fails or is declined keeps the
// window open with nothing changed, to close at the next try. The windows
// are closed as the close box does, through the form's close query.
#include <gtest/gtest.h>

#include <QPointer>
#include <map>

#include "../ProjectWindow/ProjectWindowFixture.h"
#include "GuardedCall.h"
#include "_SyncAbort.h"
#include "_SyncCheckoutable.h"
#include "_exceptions.h"

namespace ProjectWindowTest {
namespace {

using AppLogic::Answer;
using Vexil::Sync::SyncCheckoutable;
using Views::ProjectWindowController;

class ProjectWindowClose : public ProjectWindowFixture {
 protected:
  void SetUp() override {
    ProjectWindowFixture::SetUp();
    ClientProgram::setHandlerErrorReporter([this](const std::string& text) { errors.push_back(text); });
    // A check-in clears the flag as the server's answer would; a scripted
    // failure or refusal comes at the second object, after the first one
    // was already checked in inside the same block.
    Views::projectWindowHost().checkin = [this](Vexil::Sync::SyncObject* o) {
      checkedIn.push_back(o->getId());
      if (checkedIn.size() == 2 && failure == Failure::Error) throw Vexil::Exceptions::UserException("server gone");
      if (checkedIn.size() == 2 && failure == Failure::Declined) throw UserAbort();
      auto* c = dynamic_cast<SyncCheckoutable*>(o);
      o->beginModify();
      reinterpret_cast<std::uint8_t*>(c)[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
      o->markModified();
    };
  }
  void TearDown() override {
    for (QPointer<TProjectForm>& w : open_)
      if (w) delete w.data();
    ClientProgram::setHandlerErrorReporter(nullptr);
    ProjectWindowFixture::TearDown();
  }
  void putOnServer() {
    inBlock([&] { p->setOnServer(); });
  }
  // A window the close box may free, as the program's windows are.
  TProjectForm* openClosable() {
    auto* w = new TProjectForm(p, nullptr);
    w->resize(900, 500);
    w->show();
    QApplication::processEvents();
    open_.push_back(w);
    return w;
  }
  // The close box; true when the window is gone.
  static bool closeBox(TProjectForm* w) {
    QPointer<TProjectForm> alive(w);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return alive.isNull();
  }
  // Who holds what: the check-out flag of every task and document.
  std::map<std::uint32_t, bool> checkOuts() {
    std::map<std::uint32_t, bool> held;
    walk(p->taskTreeRoot(), held);
    return held;
  }
  void walk(TaskTreeNode* t, std::map<std::uint32_t, bool>& held) {
    held[t->getId()] = t->isCheckedOut();
    for (std::uint32_t i = 0; i < t->documentCount(); ++i)
      held[t->document(i)->getId()] = t->document(i)->isCheckedOut();
    for (int i = 0; i < t->subNodeCount(); ++i) walk(t->subNode(i), held);
  }
  void script(std::initializer_list<Answer> answers) {
    frame.messages.clear();
    frame.texts.clear();
    frame.answers = answers;
  }

  enum class Failure { None, Error, Declined };
  Failure failure = Failure::None;
  std::vector<std::string> errors;
  std::vector<QPointer<TProjectForm>> open_;
};

// Local objects are held by the account that made them: here the logged-in
// one holds the root, the six tasks and the two documents.
TEST_F(ProjectWindowClose, CountsTheAccountsTasksAndDocuments) {
  int tasks = 0, documents = 0;
  EXPECT_TRUE(ProjectWindowController::countCheckedOut(p->taskTreeRoot(), tasks, documents));
  EXPECT_EQ(tasks, 7);
  EXPECT_EQ(documents, 2);
  logIn(bob->getId());
  tasks = documents = 0;
  EXPECT_FALSE(ProjectWindowController::countCheckedOut(p->taskTreeRoot(), tasks, documents))
      << "another account's check-outs are not counted";
  logIn(me->getId());
}

// Every row of the table closes the window at once or at the next try, and
// only Yes with a check-in that went through changes who holds what.
TEST_F(ProjectWindowClose, EachAnswerEndsClosedOrClosableAndOnlyYesChecksIn) {
  struct Case {
    const char* what;
    bool onServer;
    bool askOption;
    std::initializer_list<Answer> answers;
    Failure failure;
    bool closesAtOnce;
    std::vector<int> asked;
    bool checkedInAll;
  };
  const Case cases[] = {
      {"local, option on", false, true, {}, Failure::None, true, {}, false},
      {"local, option off", false, false, {}, Failure::None, true, {}, false},
      {"server, option off", true, false, {}, Failure::None, true, {}, false},
      {"server, No", true, true, {Answer::No}, Failure::None, true, {203}, false},
      {"server, Cancel", true, true, {Answer::Cancel}, Failure::None, false, {203}, false},
      {"server, Yes, check-in fails", true, true, {Answer::Yes}, Failure::Error, false, {203}, false},
      {"server, Yes, a check-in question declined", true, true, {Answer::Yes}, Failure::Declined, false, {203}, false},
      // Last: it leaves nothing checked out.
      {"server, Yes", true, true, {Answer::Yes}, Failure::None, true, {203}, true},
  };
  bool onServer = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.onServer && !onServer) {
      putOnServer();
      onServer = true;
    }
    ASSERT_EQ(p->isOnServer(), k.onServer);
    Views::projectWindowHost().askOnClose = [&k] { return k.askOption; };
    failure = k.failure;
    checkedIn.clear();
    errors.clear();
    const std::map<std::uint32_t, bool> before = checkOuts();
    TProjectForm* w = openClosable();
    script(k.answers);
    EXPECT_EQ(closeBox(w), k.closesAtOnce);
    EXPECT_EQ(frame.messages, k.asked);
    const std::map<std::uint32_t, bool> after = checkOuts();
    if (k.checkedInAll) {
      EXPECT_EQ(checkedIn.size(), 9u);
      for (const auto& [id, held] : after) EXPECT_FALSE(held) << id;
    } else {
      EXPECT_EQ(after, before) << "nothing changed hands";
    }
    EXPECT_EQ(errors.size(), k.failure == Failure::Error ? 1u : 0u);
    if (!k.closesAtOnce) {
      // The next try: the question again, and No closes.
      script({Answer::No});
      EXPECT_TRUE(closeBox(w));
      EXPECT_EQ(frame.messages, std::vector<int>{203});
      EXPECT_EQ(checkOuts(), before);
    }
  }
}

TEST_F(ProjectWindowClose, TheQuestionCountsWhatTheAccountHolds) {
  putOnServer();
  TProjectForm& w = open();
  script({Answer::Cancel});
  EXPECT_FALSE(w.controller().closeQuery());
  ASSERT_EQ(frame.messages, std::vector<int>{203});
  EXPECT_EQ(frame.texts[0],
            "You still have 7 Task, 2 Document checked out from project Apollo, do you want to check them "
            "back in before closing?");
}

TEST_F(ProjectWindowClose, TheProjectNameIsNeverAFormat) {
  putOnServer();
  inBlock([&] { p->setName("%s%n%d"); });
  TProjectForm& w = open();
  script({Answer::Cancel});
  EXPECT_FALSE(w.controller().closeQuery());
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_NE(frame.texts[0].find("from project %s%n%d, do"), std::string::npos) << frame.texts[0];
}

TEST_F(ProjectWindowClose, NothingHeldAsksNothing) {
  putOnServer();
  TProjectForm& w = open();
  logIn(bob->getId());
  EXPECT_TRUE(w.controller().closeQuery()) << "bob holds nothing of the project";
  logIn(me->getId());
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_TRUE(checkedIn.empty());
}

}  // namespace
}  // namespace ProjectWindowTest
