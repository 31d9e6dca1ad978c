// The test client's commands: log-in, fetches and the connection; what this
// profile holds, unfetched.
//
//   login <login> <password>   connects and logs in ("account=<id>")
//   fetch                      the initial database or a refresh
//                              ("first=1" when the common root was new)
//   refresh                    the changes of the groups this profile holds
//   refresh-project <project>  Refresh Project from Server
//   online                     back on-line after working off-line
//   go-offline | go-online     Work Offline turned on, and off (which
//                              connects)
//   disconnect                 closes the link, the client stays on-line
//   password <new>             the logged-in account's new password
//   clock                      the machine's monotonic time ("t=<us>"), to
//                              order the answers of several clients
//   last-notice                the text of the client's last message of its
//                              own ("text=<text>")
//   held <id>                  whether this profile holds the object ("held=1")
//   local-name <id>            the task's name in this profile, unfetched
//   local-group <id>           the object's group in this profile,
//                              unfetched ("group=<id>", 0 when not held)
//   local-todos <todo> ...     each to-do in this profile, unfetched
//                              ("todos=[ <id>:<planned>:<estimated>:<booked>
//                              ...]" in minutes, "<id>:-" when not held)
#include "SessionCommands.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "ProjectModel.h"
#include "_SyncClntManager.h"
#include "SessionState.h"

namespace SynchroClient {

void addSessionCommands(CommandTable& table) {
  table.add("login", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 2);
    s.login = w[1];
    // A new link must be bound to the open profile before it logs in.
    if (s.storage) {
      s.logic.offlineInit(s.storage.get(), s.settings, &s.identity, w[1], w[2]);
      s.logic.connect();
      s.findAccount();
    } else {
      s.logic.connectLogin(s.settings, &s.identity, w[1], w[2]);
    }
    return " account=" + hex(SyncClientManager::instance().currentAccountId());
  });
  table.add("fetch", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 0);
    s.firstRoot = false;
    if (!s.storage) s.openProfile();
    s.logic.getInitialDatabase(s.storage.get());
    s.findAccount();
    return std::string(" first=") + (s.firstRoot ? "1" : "0");
  });
  table.add("refresh", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 0);
    s.logic.refreshDatabase();
    return {};
  });
  table.add("refresh-project", [](SessionState& s, const Words& w) -> std::string {
    // refresh-project <project>: Refresh Project from Server.
    arguments(w, 1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    if (!project) throw std::runtime_error("not a project");
    if (!s.logic.refreshProjectFromServer(project)) throw std::runtime_error("refresh failed");
    return {};
  });
  table.add("online", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 0);
    s.logic.setOnline();
    return {};
  });
  table.add({"go-offline", "go-online"}, [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 0);
    if (w[0] == "go-offline")
      s.logic.setOffline();
    else
      s.logic.goOnline();
    return {};
  });
  table.add("disconnect", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 0);
    s.logic.disconnect();
    return {};
  });
  table.add("password", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 1);
    s.logic.changePassword(w[1]);
    return {};
  });
  table.add("clock", [](SessionState&, const Words& w) -> std::string {
    // clock: this machine's monotonic time in microseconds, which orders
    // the answers of clients running side by side.
    arguments(w, 0);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return " t=" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  });
  table.add("last-notice", [](SessionState& s, const Words& w) -> std::string {
    // last-notice: the text of the last message of the client's own.
    arguments(w, 0);
    return " text=" + s.host.notice;
  });
  table.add("notices", [](SessionState& s, const Words& w) -> std::string {
    // notices: every message of the client's own since last asked, " | " between.
    arguments(w, 0);
    std::string text;
    text.swap(s.host.notices);
    return " text=" + text;
  });
  table.add("held", [](SessionState& s, const Words& w) -> std::string {
    // held <id>: whether this profile holds a copy of the object, nothing fetched.
    arguments(w, 1);
    const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[1])) : 0;
    return std::string(" held=") + (s.storage && s.storage->findObject(id) ? "1" : "0");
  });
  table.add("local-name", [](SessionState& s, const Words& w) -> std::string {
    // local-name <id>: the task's name as this profile holds it, nothing fetched.
    arguments(w, 1);
    const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[1])) : 0;
    auto* task = dynamic_cast<InProjCheckoutable*>(s.storage ? s.storage->findObject(id) : nullptr);
    if (!task) throw std::runtime_error("no task " + w[1] + " here");
    return " name=" + std::string(task->name().c_str());
  });
  table.add("local-group", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 1);
    const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[1])) : 0;
    auto* object = dynamic_cast<SyncObject*>(s.storage && id ? s.storage->findObject(id) : nullptr);
    return " group=" + hex(object ? s.storage->getMasterId(object->groupId()) : 0);
  });
  table.add("local-todos", [](SessionState& s, const Words& w) -> std::string {
    // local-todos <todo> ...: each to-do as this profile holds it, nothing
    // fetched: "<id>:<planned>:<estimated>:<booked>" in minutes, "<id>:-"
    // when it holds none.
    std::string text;
    for (std::size_t i = 1; i < w.size(); ++i) {
      const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[i])) : 0;
      auto* todo = dynamic_cast<TodoElem*>(s.storage && id ? s.storage->findObject(id) : nullptr);
      text += " " + w[i] + ":" +
              (todo ? minutesOf(todo->plannedEffort()) + ":" + minutesOf(todo->getEstimatedEffort()) + ":" +
                          minutesOf(todo->bookedEffort())
                    : std::string("-"));
    }
    return " todos=[" + text + "]";
  });
}

}  // namespace SynchroClient
