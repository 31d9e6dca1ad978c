/*
 * Picks at most one way to run without a person: the script named in the environment wins over the
 * cancel answers.
 */
#include "UiAutomation.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "UnattendedAnswers.h"
#ifdef TOLM_TEST_HOOKS
#include "ScriptDriver.h"
#endif

namespace Ui {

void startUiAutomation() {
  const char* script = std::getenv("TOLM_UI_SCRIPT");
  if (script && *script) {
#ifdef TOLM_TEST_HOOKS
    Script::startScriptFile(script);
    return;
#else
    // Control goes on below, so the cancel answers can still start.
    std::fprintf(stderr, "ui: TOLM_UI_SCRIPT is ignored: this build has no script driver\n");
#endif
  }
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) startUnattendedAnswers();
}

}  // namespace Ui
