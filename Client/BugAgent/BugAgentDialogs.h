// The crash reporter's dialogs as it uses them; the window layer provides
// the real ones (BugAgentForms.h), tests their own.
#pragma once

#include <string>
#include <vector>

class BugAgentDialogs {
public:
  virtual ~BugAgentDialogs() = default;
  // The error dialog: 6 "Ok, Send it", 7 "I will send it myself", 2 "Forget it".
  virtual int autoError(const std::string& errorText) = 0;
  virtual void manualSend(const std::vector<std::string>& files) = 0;
  virtual void cannotSend(const std::vector<std::string>& files) = 0;
  virtual void finished(const std::string& text) = 0;
  // A plain error box for a report that failed on the way.
  virtual void errorBox(const std::string& text) = 0;
};
