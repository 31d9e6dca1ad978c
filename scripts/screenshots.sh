#!/usr/bin/env bash
# Pictures of the client as a user sees it, under Xvfb with the real xcb
# platform, written as PNG files into build/screenshots/: the first-connection
# dialog, the log-in dialog, the main window, the about box, a new project's
# window with its information and task dialogs, the organisation-structure
# dialog, a task's assignments and the repeat-tasks dialog, the Open Project
# dialog, the options dialog, the level colour dialog, the project window
# after a display change and its Gantt print preview, the state models
# editor, the custom views dialog with its to-do view editor, and the to-do
# list's print preview and page set-up dialog. A fixed UI script
# drives two runs on a temporary data folder: the first start (first
# connection, main window, about box), then the second start through the
# log-in dialog, which makes a project with three tasks, adds it to the
# server, assigns the user to a task, opens it again from the server's list,
# changes the display settings (line numbers, two level colours, the planning
# bars' colour) and makes a state model and a to-do list view, then previews
# the to-do list.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
client="$build/bin/tolmclnt"
if [ ! -x "$client" ]; then "$here/scripts/build.sh"; fi
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: install the xvfb package (scripts/deps.sh does)." >&2
  exit 1
fi
out="$build/screenshots"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

cat >"$home/first.txt" <<SCRIPT
wait-for FirstTimeConnectForm 60
shot $out/first-connection.png
click FirstTimeConnectForm.ConnectBtn
wait-for MainForm 60
shot $out/main.png
action HelpAbout1
expect AboutForm
shot $out/about.png
click AboutForm.OKButton
close MainForm
SCRIPT
cat >"$home/second.txt" <<SCRIPT
expect LoginForm
shot $out/login.png
set LoginForm.PaswordEdit
click LoginForm.BitBtn2
wait-for MainForm 60
action ProjectNewAction
expect ProjectInfoForm
shot $out/project_info.png
click ProjectInfoForm.OKBtn
wait-for ProjectForm 30
action InsertnewsubtaskA
expect TaskInformationForm
set TaskInformationForm.NameEdit Design
shot $out/task_info.png
click TaskInformationForm.OKBtn
action InsertnewtaskA
expect TaskInformationForm
set TaskInformationForm.NameEdit Build
click TaskInformationForm.OKBtn
action InsertnewtaskA
expect TaskInformationForm
set TaskInformationForm.NameEdit Review
click TaskInformationForm.OKBtn
shot $out/project.png
action ProjectAddToServerAction
expect AddProjectToOrgStructForm
shot $out/orgstruct.png
click AddProjectToOrgStructForm.AddBtn
action AsignmentAction1
expect AssignmentsForm
click AssignmentsForm.AddUserBtn
expect AddUserToDoTaskForm
set AddUserToDoTaskForm.EfortEdit 2d
click AddUserToDoTaskForm.SelectButton
expect AssignmentsForm
shot $out/assignments.png
click AssignmentsForm.CancelBtn
action RepeatTasks
expect CreateRepeatTasksForm
set CreateRepeatTasksForm.NameEdit Weekly check
shot $out/repeat_tasks.png
click CreateRepeatTasksForm.Button2
close ProjectForm
action ProjectOpenAction
expect SelectProjectFrom
select SelectProjectFrom.PageControl TabSheet2
shot $out/open.png
click SelectProjectFrom.OpenBtn
wait-for ProjectForm 30
action OptionsAction
expect OptionsForm
select OptionsForm.PageControl1 DisplaySheet
shot $out/options.png
check OptionsForm.ShowFixRowChB 1
click OptionsForm.Button10
click LevelColorForm.Button1
click LevelColorForm.Button3
answer colour #008000
shot $out/level_colours.png
click LevelColorForm.Button4
select OptionsForm.PageControl2 TabSheet6
click OptionsForm.Button6
answer colour #C000C0
click OptionsForm.OkBtn
shot $out/project_display.png
click ProjectForm.PPrintPrevTBtn
expect QRPreviewForm
shot $out/gantt_preview.png
close QRPreviewForm
action TaskStateModelAction
expect TaskStateModelsForm
click TaskStateModelsForm.CeiateBtn
answer Entry new name Support
select TaskStateModelsForm.ListView Closed
click TaskStateModelsForm.AddBtn
expect DescrAddForm
set DescrAddForm.NameEdit Verified
click DescrAddForm.OKBtn
shot $out/state_models.png
click TaskStateModelsForm.Button5
action TodoListCustomAction
expect CustomizeTodoListForm
click CustomizeTodoListForm.CreateBtn
expect TodoViewEditForm
select TodoViewEditForm.SortColCB Task
shot $out/todo_view_editor.png
click TodoViewEditForm.OKBtn
shot $out/custom_views.png
click CustomizeTodoListForm.CloseBtn
action ViewTodoAction
wait-for _TodoViewForm 30
click _TodoViewForm.PreviewButton
expect QRPreviewForm
shot $out/todo_preview.png
close QRPreviewForm
click _TodoViewForm.PageSetupButton
expect TodoPageSetupForm
shot $out/todo_page_setup.png
click TodoPageSetupForm.CancelBtn
action TimesheetValueAction
expect TimesheetValueDeskrForm
click TimesheetValueDeskrForm.AddBtn
expect ValueDeskrEditForm
set ValueDeskrEditForm.DescriptionEdit Travel
select ValueDeskrEditForm.TypeCB Numeric
set ValueDeskrEditForm.DecimalsEdit 2
shot $out/timesheet_value_edit.png
click ValueDeskrEditForm.Button1
expect TimesheetValueDeskrForm
shot $out/timesheet_values.png
click TimesheetValueDeskrForm.Button1
action TimesheetAction
wait-for _TimesheetViewForm 30
shot $out/timesheet_view.png
click _TimesheetViewForm.Other
expect PickDateTimeForm
shot $out/week_picker.png
click PickDateTimeForm.CancelBtn
action ViewApprovalsAction
wait-for ApprovalsForm 30
shot $out/approvals_view.png
close MainForm
SCRIPT

for run in first second; do
  env -u DISPLAY -u WAYLAND_DISPLAY TOLM_HOME="$home" QT_QPA_PLATFORM=xcb TOLM_UI_SCRIPT="$home/$run.txt" \
    timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$client"
done
ls -l "$out"/first-connection.png "$out"/login.png "$out"/main.png "$out"/about.png "$out"/project.png "$out"/orgstruct.png "$out"/assignments.png "$out"/repeat_tasks.png "$out"/open.png "$out"/options.png \
  "$out"/state_models.png "$out"/todo_view_editor.png "$out"/custom_views.png \
  "$out"/level_colours.png "$out"/project_display.png \
  "$out"/todo_preview.png "$out"/todo_page_setup.png "$out"/gantt_preview.png \
  "$out"/timesheet_value_edit.png "$out"/timesheet_values.png "$out"/timesheet_view.png "$out"/week_picker.png \
  "$out"/approvals_view.png
