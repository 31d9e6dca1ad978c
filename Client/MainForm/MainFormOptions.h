// The main window's Options and Change Password commands, and what the
// display settings change in the open windows.
#pragma once

class MdiApp;
class TMainForm;
class TreeGridOptionChanger;

// Points the options dialog at the settings and the main window's timers and
// binds both actions ("Level Colors" shows the level colour dialog).
void bindOptionsCommands(TMainForm& main, MdiApp& app);

// The main window's refresh and on-line timers as the open profile's stored
// settings say, as the options dialog's OK sets them; both off when no
// profile is open. Run at every log-in and log-out.
void armProfileTimers(TMainForm& main, MdiApp& app);

// The program's one option-change broadcast: the project windows' grids
// attach to it, and the options dialog's OK fires it with the display
// options while a settings page shows.
TreeGridOptionChanger& displayOptionChanger();

// The shared level images tinted with the open profile's level colours (at
// log-in and after the options dialog); white without a profile.
void applyProfileLevelColours();
