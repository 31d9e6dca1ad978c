// What the application logic needs of the client frame: its dialogs and
// message boxes, the status bar and progress text, the screen cursor, the
// open profile's settings and the logged-in account. The frame implements
// it with Ui::Prompts and its forms; tests script every answer. Without a
// host every dialog answers its cancel result and nothing is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Account;
class DatabaseRoot;
class Project;
namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

// Modal results as the window library numbers them.
enum class Answer : int { None = 0, Ok = 1, Cancel = 2, Yes = 6, No = 7, YesToAll = 10 };

// Buttons of a message box (the window library's bits).
enum Button : unsigned { btYes = 1, btNo = 2, btOk = 4, btCancel = 8, btYesToAll = 512 };

enum class BoxKind { Information, Warning, Error, Confirmation };

// What the auto-update offer ended with.
enum class UpdateChoice { Closed, WorkOffline, UpdateStarted };

class AppHost {
public:
  virtual ~AppHost() = default;

  // ---- dialogs ----
  // A message box showing message `number` (already formatted as `text`).
  virtual Answer message(int number, const std::string& text, BoxKind kind, unsigned buttons);
  // The work-offline notice; true when the user chose "&Work Offline".
  virtual bool workOfflineNotice(int number, const std::string& text);
  // The auto-update offer for a server speaking another transport version.
  virtual UpdateChoice updateOffer(std::uint32_t serverVersion);
  // The password dialog; true for "Try Again" with the typed password.
  virtual bool askPassword(std::string& password);
  // The data-not-available dialog; true for "&Connect".
  virtual bool needOnline();
  // The organisation-structure folder for a project; null when cancelled.
  virtual Vexil::Sync::SyncObject* chooseProjectFolder(Project* project);
  // The project-range warning (Yes, Yes to All, Cancel).
  virtual Answer rangeWarning(const std::string& text);
  // The account chosen for a task template's assignment (0: none).
  virtual std::uint32_t templateAssignmentAccount(std::intptr_t templateAssignment);
  // The recursive state-change dialog; false when cancelled, else the box.
  virtual bool recursiveStateChange(const std::string& taskName, bool& recursive);
  // The actual-date dialogs of events 4200 to 4202: fills the payload's
  // answer (StateDateAnswer or StateDatesAnswer); false when cancelled.
  virtual bool taskDateDialog(int code, void* payload);

  // ---- main window ----
  virtual void setStatusText(int panel, const std::string& text);
  virtual void setProgressText(const std::string& text);
  virtual void setProgress(std::int32_t position, std::int32_t max);
  virtual void showProgress(bool visible);
  virtual int screenCursor() const;
  virtual void setScreenCursor(int cursor);
  // The local-project notice, queued to the main window by object id.
  virtual void postLocalProjectNotice(std::uint32_t projectId);
  // The active project window's change-log grid, when one is active.
  virtual void refreshLogGrid();
  virtual bool shiftDown() const;
  // Ends the program as its main window's close does, once the current
  // event is handled (the profile's storage refuses commits).
  virtual void endProgram();

  // ---- session ----
  virtual bool profileOpen() const;
  virtual std::uint8_t connectFlags() const;
  virtual std::uint32_t goOfflineMs() const;
  virtual std::uint8_t behaviourFlags() const;
  virtual std::uint8_t stateFlags() const;
  virtual DatabaseRoot* databaseRoot() const;
  virtual Account* currentAccount() const;
  // Takes the project out of the profile's local project list (not deleted).
  virtual void removeLocalProject(Project* project);
  // Before the server's data goes after a restore: every window over the
  // profile's data closes (what it shows is gone).
  virtual void closeDataWindows();
  // Runs the call once the command under way has ended: from the top of
  // the event loop, after every modal dialog still open has closed (its
  // command unwinds first). Without a window layer it waits for
  // runCallsAtTop, which whoever stands for the event loop calls between
  // commands.
  virtual void atTopOfEventLoop(std::function<void()> call);
  void runCallsAtTop();

  static constexpr int kHourglass = -11;

  static AppHost& current();
  // Null goes back to the default host; the caller keeps ownership.
  static void install(AppHost* host);

private:
  std::vector<std::function<void()>> fCallsAtTop;
};

}  // namespace AppLogic
