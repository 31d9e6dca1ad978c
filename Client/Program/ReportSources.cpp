/*
 * Builds the database paths for a crash report: none without an application, and the profile's
 * only while its storage exists.
 */
#include "ReportSources.h"

#include "AppOptions.h"
#include "MdiApp.h"

CrashReportSources crashReportSourcesOf(const MdiApp* app) {
  CrashReportSources sources;
  if (!app) return sources;
  sources.optionDatabase = app->dataFolder() + "/tolmopt";
  if (app->isLoggedIn() && app->dataStorage())
    sources.profileDatabase = app->folders().databasePathOf(app->profile()->userName());
  return sources;
}
