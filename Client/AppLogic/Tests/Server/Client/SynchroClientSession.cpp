/*
 * Runs one command line at a time and turns its outcome into one line of answer. The constructor
 * installs the model, the dialog frame, the timesheet access and the sleeper as process-wide
 * services pointing into fState, so close() has to take them out before fState is freed. run()
 * splits the line, dispatch() finds the command in the table, and a window command goes through
 * asTheWindow(). Errors travel up as exceptions to run(), which picks the answer's first word from
 * their type.
 */
#include "SynchroClientSession.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "DataModelInit.h"
#include "ModelErrors.h"
#include "SessionCommands.h"
#include "SessionState.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

VEXIL_TRACE_GROUP()

namespace SynchroClient {

// What the body captures must come out right when it runs twice, as in add-kind, where `kind` is
// assigned afresh inside the body.
void inBlock(const std::function<void()>& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); }

ClientSession::ClientSession(const std::string& folder, const std::string& host, std::uint16_t port)
    : fState(std::make_unique<SessionState>()) {
  sessionCommands();  // a name added twice stops the client here
  initDataModel();
  fState->folder = folder;
  fState->settings.tcpHost = host;
  fState->settings.tcpPort = port;
  ModelHost::install(&fState->model);
  AppLogic::AppHost::install(&fState->host);
  TimesheetAccess::install(&fState->timesheetAccess);
  Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(&fState->noWait);
  fState->logic.setLogObserver([this](const std::string& line) {
    // Matched by its exact text, so a changed log message would leave firstRoot false.
    if (line == "First time getting common root.") fState->firstRoot = true;
  });
}

// Harmless after an explicit close(), which leaves fState empty and so returns at once the second
// time.
ClientSession::~ClientSession() { close(); }

void ClientSession::close() {
  if (!fState) return;
  SessionState& s = *fState;
  // Dropped before the storage that holds the account is freed below.
  AppLogic::AccessRights::instance().setAccount(nullptr);
  s.logic.logout();
  s.logic.setLogObserver(nullptr);
  Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(nullptr);
  if (s.storage) {
    SyncClientManager::instance().shutdown();
    s.storage->close();
    s.storage.reset();
  }
  TimesheetAccess::install(nullptr);
  AppLogic::AppHost::install(nullptr);
  ModelHost::install(nullptr);
  fState.reset();
}

std::string ClientSession::login(const std::string& login, const std::string& password) {
  return run("login " + login + " " + password);
}

std::string ClientSession::run(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return "ERR empty command";
  // An empty password is the login's missing last word.
  if (words[0] == "login" && words.size() == 2) words.emplace_back();
  Host& host = fState->host;
  host.shown = 0;
  host.passwordAsked = false;
  const auto shown = [&] { return host.shown ? " msg=" + std::to_string(host.shown) : std::string(); };
  // Between commands stands for the frame's event loop: what waits for the
  // command to end runs after it, whatever its answer.
  struct AtTop {
    // The destructor runs after the answer is built, so a message shown by these calls is not in
    // this command's msg, and the next command resets the number.
    Host& host;
    ~AtTop() { host.runCallsAtTop(); }
  } atTop{host};
  try {
    std::string answer;
    try {
      answer = dispatch(*fState, words);
    } catch (const SynchroLogic::RestoreMet&) {
      // A fetch reads everything afresh: once the restore's drop ran, it
      // runs again, as the user's next Refresh would.
      if (words[0] != "fetch" && words[0] != "refresh") throw;
      // Run here rather than left to AtTop, because the drop has to happen before the second try.
      // A RestoreMet from that try goes to the outer handlers.
      host.runCallsAtTop();
      answer = dispatch(*fState, words);
    }
    return "OK" + answer + shown();
  } catch (const SynchroLogic::Error& e) {
    return "ERR msg=" + std::to_string(e.message) + " " + e.what();
  } catch (const SynchroLogic::WorkingOffline&) {
    return "OFFLINE" + shown();
  } catch (const UserAbort&) {
    return std::string("ABORT") + shown() + (host.passwordAsked ? " password-refused" : "");
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    return "ERR" + shown() + " " + e.message();
  } catch (const std::exception& e) {
    return "ERR" + shown() + " " + e.what();
  }
}

std::string dispatch(SessionState& s, const Words& w) {
  const Command* command = sessionCommands().find(w[0]);
  if (!command) throw std::runtime_error("unknown command " + w[0]);
  // The project window's commands, with the frame's answers to the model.
  if (command->inWindow && !s.inWindow) {
    std::string answer;
    // A window command dispatched from within another finds this set and runs directly in the
    // operation already open, instead of beginning a second one.
    s.inWindow = true;
    struct Leave {
      bool& flag;
      // Also clears the flag after an exception; otherwise the next window command would run
      // without asTheWindow().
      ~Leave() { flag = false; }
    } leave{s.inWindow};
    s.asTheWindow([&] { answer = command->run(s, w); });
    return answer;
  }
  return command->run(s, w);
}

}  // namespace SynchroClient
