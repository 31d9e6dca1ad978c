#include "MainFormOptions.h"

#include "AppOptions.h"
#include "ChangePasswordForm.h"
#include "ClientDatabaseRoot.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MainFormProjectWindows.h"
#include "MdiApp.h"
#include "OptionsForm.h"
#include "Ui/Action.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Where the options dialog finds the settings and the main window's timers.
OptionsModel::Targets optionTargets(MdiApp& app, TMainForm& main) {
  OptionsModel::Targets t;
  t.app = app.options();
  if (ClientDatabaseRoot* root = app.isLoggedIn() ? app.clientRoot() : nullptr) {
    t.profile = root->profileOptions();
    t.display = root->displayOptions();
  }
  t.profileChange = [](const std::function<void()>& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); };
  t.setIntegrityChecksDisabled = [&app](bool disabled) {
    app.options()->setIntegrityChecksDisabled(disabled, app.isLoggedIn() ? app.dataStorage() : nullptr);
  };
  t.commitOptions = [&app] { app.commitOptions(); };
  t.onlineTimer = [&main](std::uint32_t ms, bool on) {
    main.OnLineTimer.setInterval(int(ms));
    main.OnLineTimer.setEnabled(on);
  };
  t.refreshTimer = [&main](std::uint32_t ms, bool on) {
    main.RefreshTimer.setInterval(int(ms));
    main.RefreshTimer.setEnabled(on);
  };
  return t;
}

// Options: whatever the result, the open views take the display settings again.
void showOptions(TMainForm& main) {
  if (!OptionsForm) return;
  OptionsForm->showModal();
  reapplyDisplayOptions(main);
}

}  // namespace

void bindOptionsCommands(TMainForm& main, MdiApp& app) {
  using ClientProgram::guarded;
  if (OptionsForm) OptionsForm->TargetsSource = [&app, &main] { return optionTargets(app, main); };
  main.action("OptionsAction")->OnExecute = [&main](Ui::Action&) { guarded([&main] { showOptions(main); }); };
  main.action("ChangePasswordAction")->OnExecute = [](Ui::Action&) {
    guarded([] {
      if (ChangePasswordForm) ChangePasswordForm->showModal();
    });
  };
}
