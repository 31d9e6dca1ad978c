// A client frame for the logic tests: every dialog answers from a script
// and every message box shown is recorded by number.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "AppHost.h"

namespace AppLogicTest {

// Installs itself as the client frame for as long as it lives, and meets each question from the
// logic with a recorded entry and a preset reply. Message answers and passwords are queues used up
// from the front, while the cursor, shift state, flags and account are plain fields a test may
// change between calls. The records only grow until a test clears them. The destructor installs
// null whatever is installed by then, so two overlapping instances would leave no frame at all.
class ScriptedHost : public AppLogic::AppHost {
public:
  using Answer = AppLogic::Answer;

  ScriptedHost() { install(this); }
  ~ScriptedHost() override { install(nullptr); }

  Answer message(int number, const std::string& text, AppLogic::BoxKind, unsigned) override {
    messages.push_back(number);
    texts.push_back(text);
    // The box is recorded before this check, so an unscripted question still shows up in messages
    // and gets Cancel. With one queued answer, a second box gets Cancel and messages holds two
    // numbers.
    if (answers.empty()) return Answer::Cancel;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool workOfflineNotice(int number, const std::string&) override {
    notices.push_back(number);
    return chooseWorkOffline;
  }
  AppLogic::UpdateChoice updateOffer(std::uint32_t version) override {
    offeredVersions.push_back(version);
    return AppLogic::UpdateChoice::Closed;
  }
  bool askPassword(std::string& password) override {
    ++passwordAsks;
    // With the queue empty the caller's password stays untouched. The ask has been counted
    // already: two queued passwords and three asks leave passwordAsks at 3.
    if (retryPasswords.empty()) return false;
    password = retryPasswords.front();
    retryPasswords.pop_front();
    return true;
  }
  bool needOnline() override {
    ++needOnlineAsks;
    return false;
  }
  void setStatusText(int panel, const std::string& text) override {
    // Texts for other panels are dropped, so status keeps the last text of panel 2.
    if (panel == 2) status = text;
  }
  void setProgressText(const std::string& text) override { progressText = text; }
  void setProgress(std::int32_t position, std::int32_t max) override {
    progressPosition = position;
    progressMax = max;
  }
  void showProgress(bool visible) override { progressVisible = visible; }
  int screenCursor() const override { return cursor; }
  void setScreenCursor(int c) override {
    cursor = c;
    // Counts every call, even one that sets the cursor already shown.
    ++cursorChanges;
  }
  bool shiftDown() const override { return shift; }
  bool profileOpen() const override { return profile; }
  std::uint8_t behaviourFlags() const override { return behaviour; }
  Account* currentAccount() const override { return account; }
  void postLocalProjectNotice(std::uint32_t id) override { localProjectNotices.push_back(id); }
  void endProgram() override { ++endRequests; }

  std::deque<Answer> answers;
  std::vector<int> messages;
  std::vector<std::string> texts;
  std::vector<int> notices;
  std::vector<std::uint32_t> offeredVersions;
  std::vector<std::uint32_t> localProjectNotices;
  std::deque<std::string> retryPasswords;
  bool chooseWorkOffline = false;
  int passwordAsks = 0;
  int needOnlineAsks = 0;
  int endRequests = 0;
  std::string status;
  std::string progressText;
  std::int32_t progressPosition = 0;
  std::int32_t progressMax = 0;
  bool progressVisible = false;
  int cursor = 0;
  int cursorChanges = 0;
  bool shift = false;
  bool profile = false;
  std::uint8_t behaviour = 0;
  Account* account = nullptr;
};

}  // namespace AppLogicTest
