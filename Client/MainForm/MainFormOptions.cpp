/*
 * Carries out the Options and Change Password commands and applies the open profile's settings to
 * the main window. optionTargets gathers the settings objects and a set of callbacks; the dialog
 * asks for them through TargetsSource, and armProfileTimers uses the same callbacks, so both set
 * the timers in the same way. After the dialog closes, showOptions brings charts, level images and
 * project windows up to date. Without a logged-in profile the display options are null, and the
 * helpers pass that null on.
 */
#include "MainFormOptions.h"

#include <cstdlib>

#include "AppOptions.h"
#include "ChangePasswordForm.h"
#include "ClientDatabaseRoot.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MainFormProjectWindows.h"
#include "MainWindowRulesChild.h"
#include "DisplayOptions.h"
#include "IconsEditor.h"
#include "LevelColorForm.h"
#include "LevelColours.h"
#include "MdiApp.h"
#include "OptionsForm.h"
#include "ProfileOptions.h"
#include "TreeGridOptionChange.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Null when there is no application, nobody is logged in, or the client root is absent.
DisplayOptions* profileDisplayOptions() {
  MdiApp* app = MdiApp::instance();
  ClientDatabaseRoot* root = app && app->isLoggedIn() ? app->clientRoot() : nullptr;
  return root ? root->displayOptions() : nullptr;
}

// Where the options dialog finds the settings and the main window's timers.
OptionsModel::Targets optionTargets(MdiApp& app, TMainForm& main) {
  OptionsModel::Targets t;
  t.app = app.options();
  // The profile and display pointers are filled in only while logged in, so targets built earlier
  // must not be reused after a log-in or log-out.
  if (ClientDatabaseRoot* root = app.isLoggedIn() ? app.clientRoot() : nullptr) {
    t.profile = root->profileOptions();
    t.display = root->displayOptions();
  }
  t.profileChange = [](const std::function<void()>& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); };
  t.setIntegrityChecksDisabled = [&app](bool disabled) {
    // The storage is passed along only while logged in; otherwise the option is changed with a
    // null storage.
    app.options()->setIntegrityChecksDisabled(disabled, app.isLoggedIn() ? app.dataStorage() : nullptr);
  };
  t.commitOptions = [&app] { app.commitOptions(); };
  // Captures the display pointer as it is when the targets are built, not when the event fires.
  t.optionsChanged = [display = t.display] { displayOptionChanger().optionChangeEvent().fire(display); };
  t.onlineTimer = [&main](std::uint32_t ms, bool on) {
    main.OnLineTimer.setInterval(int(ms));
    main.OnLineTimer.setEnabled(on);
  };
  // The test hook divides before it multiplies: 300000 ms with a test minute of 50 gives 5 * 50 =
  // 250 ms. A value under one full minute would become 0, but armProfileTimers passes whole
  // minutes.
  t.refreshTimer = [&main](std::uint32_t ms, bool on) {
#ifdef TOLM_TEST_HOOKS
    // UI scripts see the periodic refresh without waiting minutes for it.
    if (const char* minute = std::getenv("TOLM_TEST_MINUTE_MS"); minute && std::atoi(minute) > 0)
      ms = ms / 60000 * std::uint32_t(std::atoi(minute));
#endif
    main.RefreshTimer.setInterval(int(ms));
    main.RefreshTimer.setEnabled(on);
  };
  return t;
}

// Options. After OK the charts take the state colours and, when a colour or
// the level colours changed, the level images are tinted again and every
// view repaints with them; whatever the result, the project windows take the
// display settings again (those stored at once survive Cancel).
void showOptions(TMainForm& main) {
  if (!OptionsForm) return;
  // Copied before the dialog opens, because the level colour dialog stores its changes at once and
  // the old values couldn't be read afterwards.
  const std::vector<std::uint32_t> levelsBefore = LevelColours::levels(profileDisplayOptions());
  if (OptionsForm->showModal() == Ui::ModalResult::Ok) {
    refreshChartColours(main);
    if (OptionsForm->fColorsChanged || LevelColours::levels(profileDisplayOptions()) != levelsBefore) {
      applyProfileLevelColours();
      // Child windows of other kinds fail the cast and are skipped.
      for (int i = 0; i < main.mdiChildCount(); ++i)
        if (auto* view = dynamic_cast<AppLogic::MainWindowChild*>(main.mdiChild(i))) view->refresh();
    }
  }
  reapplyDisplayOptions(main);
}

}  // namespace

TreeGridOptionChanger& displayOptionChanger() {
  // Created on first use and kept until the program ends, so grids can attach at any time.
  static TreeGridOptionChanger changer;
  return changer;
}

void applyProfileLevelColours() {
  if (IconsEdit) IconsEdit->applyLevelColours(profileDisplayOptions());
}

void armProfileTimers(TMainForm& main, MdiApp& app) {
  const OptionsModel::Targets targets = optionTargets(app, main);
  const ProfileOptions* p = targets.profile;
  // Without a profile the flags are 0, which switches both timers off below.
  const std::uint8_t flags = p ? p->connectFlags() : 0;
  // A stored time of 0 counts as not set and is replaced by what goOfflineMsFromSeconds gives for
  // 0.
  const std::uint32_t offlineMs =
      p && p->goOfflineMs() ? p->goOfflineMs() : ProfileOptions::goOfflineMsFromSeconds(0);
  const std::int32_t minutes = ProfileOptions::refreshMinutesFromInput(p ? p->refreshMinutes() : 1);
  targets.onlineTimer(offlineMs, (flags & ProfileOptions::kGoOfflineWhenIdle) != 0);
  // Minutes become milliseconds, so 5 gives 300000. The interval is set even when the flag leaves
  // the timer off.
  targets.refreshTimer(std::uint32_t(minutes) * 60000u, (flags & ProfileOptions::kPeriodicRefresh) != 0);
  VTRACE(1, "WM: Timers from the profile: refresh %s every %d minute(s), on-line timer %s.",
         main.RefreshTimer.enabled() ? "on" : "off", int(minutes), main.OnLineTimer.enabled() ? "on" : "off");
}

void bindOptionsCommands(TMainForm& main, MdiApp& app) {
  using ClientProgram::guarded;
  // The dialog must exist before this runs, or its callbacks are never attached. Both main and app
  // are captured by reference and must outlive the dialog's use of them.
  if (OptionsForm) {
    OptionsForm->TargetsSource = [&app, &main] { return optionTargets(app, main); };
    // The level colour dialog's result means nothing: it stores each change.
    OptionsForm->OnLevelColors = [] {
      if (LevelColorForm) LevelColorForm->showModal();
    };
  }
  main.action("OptionsAction")->OnExecute = [&main](Ui::Action&) { guarded([&main] { showOptions(main); }); };
  main.action("ChangePasswordAction")->OnExecute = [](Ui::Action&) {
    guarded([] {
      if (ChangePasswordForm) ChangePasswordForm->showModal();
    });
  };
}
