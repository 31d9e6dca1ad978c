// The test client's commands: check-outs, write locks and transactions held
// open.
//
//   checkout <id> | checkin <id> | undo <id>
//   force-checkin <id>         an administrator's check-in of another's hold
//   set-name <id> <text>       the checked-out task's new name, committed
//   rename-together <id> <name> <id> <name>  two held tasks renamed in one
//                              transaction
//   hold-group <object>        request 133 for the object's group, the
//                              server's transaction left open after it
//                              ("status=<hex>"); let-go: request 131, which
//                              ends it
//   hold-rename <task> <name>  the task, checked out here, renamed in a put
//                              of its own whose transaction is left open on
//                              the server; commit-held: request 130, which
//                              ends it ("status=<hex>")
//   try-lock group|object|fetch|put <id>  request 133, 132, 128 with its
//                              lock flag, or a put listing the group and
//                              changing the sender's own account, given up
//                              at once ("status=<hex> [reason=<text>]")
//   hold-lock group|object <id>  request 133 or 132, its transaction left
//                              open on the server ("status=<hex> [reason=<text>]")
//   certificate <login>        request 153 on the logged-in connection
//                              ("status=<hex> [id=<certificate>]")
#include "SessionCommands.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "_SyncClntTrnsMngr.h"
#include "_SyncServerConnection.h"
#include "SessionState.h"

namespace SynchroClient {

void addHoldCommands(CommandTable& table) {
  table.add({"checkout", "checkin", "force-checkin", "undo"}, [](SessionState& s, const Words& w) -> std::string {
    const std::string& command = w[0];
    arguments(w, 1);
    SyncObject* object = s.object(w[1]);
    if (command == "checkout")
      s.logic.checkout(object);
    else if (command == "checkin" || command == "force-checkin")
      s.logic.checkin(object, false, command == "force-checkin");
    else
      s.logic.undoCheckout(object);
    return {};
  });
  table.add("set-name", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 2);
    auto* task = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    inBlock([&] { task->setName(w[2].c_str()); });
    return {};
  });
  table.add("rename-together", [](SessionState& s, const Words& w) -> std::string {
    // rename-together <id> <name> <id> <name>: two checked-out tasks renamed
    // in one transaction (one modification set).
    arguments(w, 4);
    auto* first = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    auto* second = dynamic_cast<InProjCheckoutable*>(s.object(w[3]));
    if (!first || !second) throw std::runtime_error("not two tasks");
    inBlock([&] {
      first->setName(w[2].c_str());
      second->setName(w[4].c_str());
    });
    return {};
  });
  table.add({"hold-group", "let-go"}, [](SessionState& s, const Words& w) -> std::string {
    // hold-group <object>: request 133 for the object's group, the server's
    // transaction left open after it ("status=<hex>"); let-go: request 131,
    // which ends it.
    const std::string& command = w[0];
    arguments(w, command == "let-go" ? 0 : 1);
    auto& c = *s.logic.connection();
    if (command == "let-go") {
      c.writeU16(131);
      return s.statusAnswer(c.readU16());
    }
    SyncObject* object = s.object(w[1]);
    c.writeU16(133);
    c.writeU32(s.storage->getMasterId(object->groupId()));
    c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
    c.writeU32(0);
    return s.statusAnswer(c.readU16());
  });
  table.add({"hold-rename", "commit-held"}, [](SessionState& s, const Words& w) -> std::string {
    // hold-rename <task> <name>: the task, checked out here, renamed in a
    // put of its own whose transaction is left open on the server (here it
    // is rolled back: the copy keeps its name); commit-held: request 130,
    // which ends it ("status=<hex>").
    const std::string& command = w[0];
    arguments(w, command == "commit-held" ? 0 : 2);
    auto& c = *s.logic.connection();
    if (command == "commit-held") {
      c.writeU16(130);
      return s.statusAnswer(c.readU16());
    }
    auto* task = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    if (!task || !task->isCheckedOut()) throw std::runtime_error("not a task checked out here");
    auto& manager = Vexil::Sync::SyncClientTransactMngr::instance();
    manager.beginTransaction();
    std::string answer;
    try {
      task->setName(w[2].c_str());
      if (manager.serverTouched()) throw std::runtime_error("the rename asked the server for a lock");
      c.writeU16(129);
      c.writeU32(1);
      c.writeU32(s.storage->getMasterId(task->groupId()));
      c.writeU32(1);
      c.writeU32(s.storage->getMasterId(task->getId()));
      std::uint16_t status = c.readU16();
      if (status == 0) {
        c.readStamp();
        const std::vector<std::uint8_t> image = s.image(task);
        c.write(image.data(), std::uint32_t(image.size()));
        status = c.readU16();
      }
      answer = s.statusAnswer(status);
    } catch (...) {
      manager.rollback();
      throw;
    }
    // Nothing of it went through the client's transaction: the server's
    // stays open.
    manager.rollback();
    return answer;
  });
  table.add("try-lock", [](SessionState& s, const Words& w) -> std::string {
    // try-lock group|object|fetch|put <id>: request 133 for the group, 132
    // for the object, 128 for the object with its lock flag, or a put that
    // lists the group and changes only the sender's own account; each in a
    // transaction given up at once ("status=<hex> [reason=<text>]").
    arguments(w, 2);
    const std::uint32_t id = idOf(w[2]);
    if (w[1] == "put") {
      SyncObject* own = s.host.account;
      if (!own) throw std::runtime_error("no account");
      return s.givenUpPut(own, [&] {
        own->SyncObject::beginModify();
        own->SyncObject::markModified();
        return Put{{s.storage->getMasterId(own->getId())}, {s.image(own)}, {id}};
      });
    }
    if (w[1] != "group" && w[1] != "object" && w[1] != "fetch")
      throw std::runtime_error("usage: try-lock group|object|fetch|put <id>");
    s.logic.refreshDatabase();
    return s.givenUp([&] {
      if (w[1] == "fetch") {
        try {
          Vexil::Sync::SyncClientTransactMngr::instance().getObjectSync(id, true);
          return std::string(" status=0");
        } catch (const Vexil::Sync::SyncClientTransactMngr::Refused& refused) {
          return std::string(" status=FFFD reason=") + refused.message();
        }
      }
      auto& c = *s.logic.connection();
      c.writeU16(w[1] == "group" ? 133 : 132);
      c.writeU32(id);
      // A stamp past every change: the lock itself is asked for.
      c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
      c.writeU32(0);
      return s.statusAnswer(c.readU16());
    });
  });
  table.add("hold-lock", [](SessionState& s, const Words& w) -> std::string {
    // hold-lock group|object <id>: request 133 or 132 outside the client's
    // transactions, left open on the server with what it locked; a second
    // one answers what the server says to that transaction now.
    arguments(w, 2);
    if (w[1] != "group" && w[1] != "object") throw std::runtime_error("usage: hold-lock group|object <id>");
    auto& c = *s.logic.connection();
    c.writeU16(w[1] == "group" ? 133 : 132);
    c.writeU32(idOf(w[2]));
    c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
    c.writeU32(0);
    return s.statusAnswer(c.readU16());
  });
  table.add("certificate", [](SessionState& s, const Words& w) -> std::string {
    // certificate <login>: request 153 on the logged-in connection
    // ("status=<hex> [id=<certificate>]").
    arguments(w, 1);
    auto& c = *s.logic.connection();
    c.writeU16(153);
    c.writeString(w[1]);
    const std::uint16_t status = c.readU16();
    if (status != 0) return " status=" + hex(status);
    std::uint8_t uuid[16];
    c.read(uuid, sizeof uuid);
    return " status=0 id=" + hex(c.readU32());
  });
}

}  // namespace SynchroClient
