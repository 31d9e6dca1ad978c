// The main window's Options and Change Password commands.
#pragma once

class MdiApp;
class TMainForm;

// Points the options dialog at the settings and the main window's timers and
// binds both actions.
void bindOptionsCommands(TMainForm& main, MdiApp& app);
