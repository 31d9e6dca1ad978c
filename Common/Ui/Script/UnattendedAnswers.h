// Runs without a person: in an offscreen run without a UI script every modal
// dialog and message box gets its cancel result, and each answer is logged,
// so an unattended start ends cleanly instead of waiting for a click.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Ui/Prompts.h"

class QWidget;

namespace Ui {

// The result of a message box closed without a choice: Cancel when offered,
// else No, else OK for a box that only informs; Cancel otherwise.
ModalResult cancelResult(MessageButtons buttons);

// Calls onShown each time a window shows as modal, from its show event: the
// dialog's own loop is not running yet, so an answer is posted to it.
void watchModalWindows(std::function<void(QWidget*)> onShown);

// Closes a dialog as Escape would; false when w is no dialog.
bool cancelDialog(QWidget* w);

// How the log names a window: the form's own class name, else its object
// name, else its Qt class, with the text of a message box.
std::string describeWindow(const QWidget* w);

// A question's text for a log line: quoted, on one line, cut after 80 characters.
std::string quoteForLog(std::string_view text);

// The answers without a script: installs the prompts and the modal watcher.
void startUnattendedAnswers();

}  // namespace Ui
