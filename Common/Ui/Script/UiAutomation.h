// What drives a program without a person. Every program calls it in main()
// once its application object exists, before its first window:
// - with TOLM_UI_SCRIPT set (builds with test hooks), the script driver runs
//   that file;
// - else, in an offscreen run, every modal dialog and message box gets its
//   cancel result and each is logged, so an unattended start ends cleanly.
#pragma once

namespace Ui {

void startUiAutomation();

}  // namespace Ui
