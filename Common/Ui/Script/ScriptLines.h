// The lines of a UI script, read once before the program's first window.
// One command a line; blank lines and lines starting with '#' are skipped.
// Forms are named as the language files name them (LoginForm or TLoginForm),
// controls and actions by their component names.
//   expect FORM                 FORM is open (and is the dialog, if one is open)
//   wait-for FORM [SECONDS]     waits until FORM is open (30 s unless given)
//   set FORM.CONTROL TEXT       the rest of the line is the text; none clears
//   check FORM.CONTROL 0|1      clicks a check box or action when it differs (a
//                               three-state box until it is plainly so)
//   select FORM.CONTROL ITEM    a combo box item, list or tree row, or page
//   select-also FORM.CONTROL ITEM   a list row added to the selection, as a
//                               click with Ctrl held gives it
//   click FORM.CONTROL          a button, an action, else a click in the middle
//   click FORM.CONTROL POINT    a click on a point the control names (a list
//                               item by its caption)
//   dblclick FORM.CONTROL [POINT]   a left-button double click (in the middle,
//                               or on a point the control names: row3.image)
//   answer MESSAGE RESULT       the next question whose text or caption holds
//                               MESSAGE ("*" any, a number standing alone)
//                               gets RESULT: OK, Cancel, Yes, No, YesToAll,
//                               ... or the result's number; a file dialog
//                               gets a path, an input box the value
//   action NAME                 runs the action (waiting, as wait-for does, while
//                               it is disabled)
//   menu PATH                   "File|Save As..." by captions, '&' left out;
//                               an open pop-up menu's items come first;
//                               a disabled item is waited for as action does
//   popup FORM.CONTROL [POINT]  a right click that opens the control's pop-up
//                               menu (in the middle, or on a named point)
//   spin FORM.CONTROL STEPS     clicks an up-down's arrows ("+3" up, "-2" down)
//   key FORM.CONTROL KEYS       "Ctrl+S", "Backspace, Backspace", else text
//   drag FORM.CONTROL X1 Y1 X2 Y2   a left-button drag in the control
//   drag FORM.CONTROL POINT DX DY   from a point the control names (bar3.end)
//   shot FILE                   a PNG of the active window; relative to the script
//   wait-file FILE [SECONDS]    waits until FILE (relative to the script) exists,
//                               30 s unless given: a test's other process
//                               tells the script to go on
//   close FORM                  closes the form as its close box does
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Ui::Script {

enum class Command {
  Expect, Set, Check, Select, SelectAlso, Click, Answer, Action, Menu, Popup, Spin, Key, Drag, WaitFor, Shot, Close,
  WaitFile, DblClick
};

struct Line {
  int number = 0;  // in the file, from 1
  Command command = Command::Expect;
  std::string form;     // FORM, or the part of FORM.CONTROL before the first dot
  std::string control;  // the part after it
  // set: the text; drag and click: the named point; select: the item; key: the keys; action: the name; menu:
  // the path ("File|Open"); shot: the file; answer: the message text or number.
  std::string text;
  std::string result;               // answer: the result word
  std::array<int, 4> values{};      // check: 0|1; drag: X1 Y1 X2 Y2; wait-for, wait-file: seconds (0 = default); spin: steps
  std::string source;               // the line as written, for the log
};

struct Parsed {
  std::vector<Line> lines;
  std::string error;  // "line N: ..." for the first bad line; empty when all are good
};

Parsed parseScript(std::string_view text);

const char* commandName(Command c);
// Whether the command names a control as FORM.CONTROL.
bool addressesControl(Command c);

}  // namespace Ui::Script
