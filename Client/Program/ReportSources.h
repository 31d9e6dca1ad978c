// What a crash report collects of the application object at the time of
// the fault: the option database always, the profile database while a user
// is logged in.
#pragma once

#include "BugAgent.h"

class MdiApp;

// Empty without an application object (a fault early in the start).
CrashReportSources crashReportSourcesOf(const MdiApp* app);
