// Opening the timesheet and approvals views and the value kinds from the
// main window: their actions, the desktop restore of saved views, and the
// start view of an account without project rights.
#pragma once

class ApprovalsFormDisplayOptions;
class TimesheetFormDisplayOptions2;
class TApprovalsForm;
class T_TimesheetViewForm;
namespace Ui {
class MdiChild;
class MdiFrame;
}  // namespace Ui

// A new timesheet view, unless the account has no project rights and one
// is open already (then null).
T_TimesheetViewForm* showTimesheetView(Ui::MdiFrame& frame);
// The one approvals view; null when one is open already.
TApprovalsForm* showApprovalsView(Ui::MdiFrame& frame);
// Views re-created from saved entries; null when the account was refused.
Ui::MdiChild* openTimesheetViewForDesktop(Ui::MdiFrame& frame, TimesheetFormDisplayOptions2* entry);
Ui::MdiChild* openApprovalsViewForDesktop(Ui::MdiFrame& frame, ApprovalsFormDisplayOptions* entry);
// "Timesheet Values...".
void showTimesheetValueKinds();
// After login: the to-do list, else the timesheet, for an account without
// project rights (such views open maximised).
void openStartView(Ui::MdiFrame& frame);
