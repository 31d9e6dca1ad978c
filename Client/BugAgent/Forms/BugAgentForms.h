// The five modal dialogs of the crash reporter and of the fatal-error end.
// Each is held in a program-wide pointer of its own; creating them again (the
// reporter creates them first, the program start once more with the other
// forms) replaces and deletes the earlier ones.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "BugAgentDialogs.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TImage;
class TLabel;
class TMemo;
}  // namespace Ui

class TBugAgentAutoErrorForm final : public Ui::Form {
public:
  explicit TBugAgentAutoErrorForm(QWidget* parent = nullptr);
  // 6 "Ok, Send it", 7 "I will send it myself", 2 "Forget it" or the close box.
  int execute(const std::string& errorText);

  Ui::TImage* Image1;
  Ui::TLabel* Label1;
  Ui::TLabel* lblErrorText;
  Ui::TLabel* Label3;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
  Ui::TButton* Button3;
};

// The manual-send and cannot-send dialogs share their layout.
class TBugAgentFileListForm : public Ui::Form {
public:
  void execute(const std::vector<std::string>& files);

  Ui::TImage* Image1;
  Ui::TMemo* fileList;
  Ui::TLabel* Label5;
  Ui::TLabel* Label6;

protected:
  TBugAgentFileListForm(const char* name, const char* className, QWidget* parent);
};

class TBugAgentManualSendForm final : public TBugAgentFileListForm {
public:
  explicit TBugAgentManualSendForm(QWidget* parent = nullptr);
  Ui::TLabel* Label3;
  Ui::TLabel* lbl2;
  Ui::TLabel* Label1;
  Ui::TButton* Button1;
};

class TBugAgentCannotSendForm final : public TBugAgentFileListForm {
public:
  explicit TBugAgentCannotSendForm(QWidget* parent = nullptr);
  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TLabel* Label3;
  Ui::TButton* Button4;
};

class TBugAgentTerminateAppForm final : public Ui::Form {
public:
  explicit TBugAgentTerminateAppForm(QWidget* parent = nullptr);
  // Sounds the error beep and shows the notice; the caller then ends the program.
  void execute();
  Ui::TImage* Image1;
  Ui::TLabel* lblErrorText;
  Ui::TButton* Button4;
};

class TBugAgentFinishedForm final : public Ui::Form {
public:
  explicit TBugAgentFinishedForm(QWidget* parent = nullptr);
  void execute(const std::string& text);
  // Ends the process at once with exit code 255, running no clean-up at all.
  [[noreturn]] void Button2Click();
  Ui::TImage* Image1;
  Ui::TLabel* lblMsg;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
};

extern QPointer<TBugAgentManualSendForm> BugAgentManualSendForm;
extern QPointer<TBugAgentAutoErrorForm> BugAgentAutoErrorForm;
extern QPointer<TBugAgentTerminateAppForm> BugAgentTerminateAppForm;
extern QPointer<TBugAgentCannotSendForm> BugAgentCannotSendForm;
extern QPointer<TBugAgentFinishedForm> BugAgentFinishedForm;

// Creates the five dialogs in their order (manual send, error, terminate,
// cannot send, finished) into their pointers, deleting any earlier ones.
void createBugAgentForms();
void destroyBugAgentForms();

// The reporter's dialogs through the forms above (created when missing) and
// the prompts service for the plain error box.
class BugAgentFormDialogs final : public BugAgentDialogs {
public:
  int autoError(const std::string& errorText) override;
  void manualSend(const std::vector<std::string>& files) override;
  void cannotSend(const std::vector<std::string>& files) override;
  void finished(const std::string& text) override;
  void errorBox(const std::string& text) override;
};

// The address the manual-send dialogs show.
extern const char* const kBugAgentManualAddress;
