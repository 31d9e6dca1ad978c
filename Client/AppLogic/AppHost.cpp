/*
 * Supplies the fallback behaviour of a host: dialogs come back declined, queries give zero, false
 * or null, and display calls do nothing. Code reaches a host through current(), which yields the
 * installed one or else a static default. Deferred calls wait in a queue that atTopOfEventLoop
 * fills and runCallsAtTop empties in order; the queue belongs to the host object, so installing
 * another host does not carry waiting calls over.
 */
#include "AppHost.h"

namespace AppLogic {

Answer AppHost::message(int, const std::string&, BoxKind, unsigned buttons) {
  // The most cautious button offered wins: Yes, No and Cancel (1 + 2 + 8 = 11) gives Cancel, Yes
  // and No (3) gives No.
  return (buttons & btCancel) ? Answer::Cancel : (buttons & btNo) ? Answer::No : Answer::Ok;
}
bool AppHost::workOfflineNotice(int, const std::string&) { return false; }
UpdateChoice AppHost::updateOffer(std::uint32_t) { return UpdateChoice::Closed; }
bool AppHost::askPassword(std::string&) { return false; }
bool AppHost::needOnline() { return false; }
Vexil::Sync::SyncObject* AppHost::chooseProjectFolder(Project*) { return nullptr; }
Answer AppHost::rangeWarning(const std::string&) { return Answer::Cancel; }
std::uint32_t AppHost::templateAssignmentAccount(std::intptr_t) { return 0; }
bool AppHost::recursiveStateChange(const std::string&, bool&) { return false; }
bool AppHost::taskDateDialog(int, void*) { return false; }
void AppHost::setStatusText(int, const std::string&) {}
void AppHost::setProgressText(const std::string&) {}
void AppHost::setProgress(std::int32_t, std::int32_t) {}
void AppHost::showProgress(bool) {}
int AppHost::screenCursor() const { return 0; }
void AppHost::setScreenCursor(int) {}
void AppHost::postLocalProjectNotice(std::uint32_t) {}
void AppHost::refreshLogGrid() {}
void AppHost::endProgram() {}
bool AppHost::shiftDown() const { return false; }
bool AppHost::profileOpen() const { return false; }
std::uint8_t AppHost::connectFlags() const { return 0; }
std::uint32_t AppHost::goOfflineMs() const { return 0; }
std::uint8_t AppHost::behaviourFlags() const { return 0; }
std::uint8_t AppHost::stateFlags() const { return 0; }
DatabaseRoot* AppHost::databaseRoot() const { return nullptr; }
Account* AppHost::currentAccount() const { return nullptr; }
void AppHost::closeDataWindows() {}
void AppHost::atTopOfEventLoop(std::function<void()> call) { fCallsAtTop.push_back(std::move(call)); }
void AppHost::runCallsAtTop() {
  // A call may queue another.
  while (!fCallsAtTop.empty()) {
    // Moved out and erased before it runs, because a call that queues another may reallocate the
    // vector. A call that throws is already gone, and the later ones stay queued.
    std::function<void()> call = std::move(fCallsAtTop.front());
    fCallsAtTop.erase(fCallsAtTop.begin());
    call();
  }
}
void AppHost::removeLocalProject(Project*) {}

namespace {
AppHost gDefaultHost;
AppHost* gHost = nullptr;
}  // namespace

AppHost& AppHost::current() { return gHost ? *gHost : gDefaultHost; }
// The pointer is kept as it is, so a host must be uninstalled before it is destroyed.
void AppHost::install(AppHost* host) { gHost = host; }

}  // namespace AppLogic
