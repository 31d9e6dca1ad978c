// A profile with the accounts Admin (password "secret", an e-mail address)
// and bob, its profile and display options, and option-database settings in
// the same storage; the option database's commits and the main window's
// timers are recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "AppOptions.h"
#include "DisplayOptions.h"
#include "OptionsModel.h"
#include "ProfileOptions.h"

namespace ConnectionTest {

struct TimerSetting {
  std::uint32_t ms;
  bool on;
};

class ConnectionFixture : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    inBlock([&] {
      admin->setPassword("secret");
      admin->setEmail("admin@example.org");
      bob->setEmail("bob?attach=/etc/passwd");
    });
    options = new (storage.get()) AppOptions();
  }
  void TearDown() override {
    delete options;
    OperationsFixture::TearDown();
  }

  OptionsModel::Targets targets() {
    OptionsModel::Targets t;
    t.app = options;
    t.profile = root->profileOptions();
    t.display = root->displayOptions();
    t.profileChange = [this](const std::function<void()>& body) { inBlock(body); };
    t.setIntegrityChecksDisabled = [this](bool disabled) { options->setIntegrityChecksDisabled(disabled, nullptr); };
    t.commitOptions = [this] { ++commits; };
    t.onlineTimer = [this](std::uint32_t ms, bool on) { online.push_back({ms, on}); };
    t.refreshTimer = [this](std::uint32_t ms, bool on) { refresh.push_back({ms, on}); };
    return t;
  }

  AppOptions* options = nullptr;
  int commits = 0;
  std::vector<TimerSetting> online;
  std::vector<TimerSetting> refresh;
};

}  // namespace ConnectionTest
