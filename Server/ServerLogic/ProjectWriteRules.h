// The rights on what lies inside a project, for the objects a put changes:
// the same rights the client asks before it lets an account edit, so that
// a connection speaking the protocol directly gets no further than the
// client would. Stored objects are judged as they were before the put;
// received objects once the whole put is in (a new task's parent or a new
// project may come later in the same put).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "DurationValue.h"

namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

struct WriteSession;

class ProjectWriteRules {
public:
  // Starts a put: forgets what the previous one noted.
  void beginPut();
  // A stored object the put names, before it changes; null when allowed.
  const char* mayReplace(const WriteSession& session, Vexil::Sync::SyncObject* stored);
  // Before an image overwrites `stored`: what the to-do rule compares.
  void noteBefore(Vexil::Odb::OdbObject* stored);
  void noteReceived(Vexil::Sync::SyncObject* received, bool isNew);
  // Every received object; on a refusal `objectId` names the object.
  const char* mayFinish(const WriteSession& session, std::uint32_t& objectId);

private:
  struct TodoBefore {
    std::uint32_t account = 0;
    std::uint32_t task = 0;
    std::uint32_t assignedBy = 0;
    std::uint8_t type = 0;
    DurationValue planned;
  };
  // A task's state and dates as they were before the put.
  struct ExtraBefore {
    std::uint8_t state = 0;
    std::int64_t start = 0, end = 0;  // ms since day 0
    std::uint32_t task = 0, rights = 0;
  };
  const char* judge(const WriteSession& session, Vexil::Sync::SyncObject* object, bool isNew, bool received);
  // A booking of the sender's own to-do on a day before its task's actual
  // start moves that start back; nothing else of the task changes.
  bool isOwnBookingStart(const WriteSession& session, Vexil::Sync::SyncObject* object) const;

  std::map<std::uint32_t, bool> fReceived;  // id -> new
  std::map<std::uint32_t, TodoBefore> fTodos;
  std::map<std::uint32_t, ExtraBefore> fExtras;
  std::set<std::uint32_t> fNewProjects;
  std::set<std::uint32_t> fFiledBefore;  // projects in the folders the put changes
};

}  // namespace TolmServer
