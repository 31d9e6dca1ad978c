// Objects' images taken apart and put together again, and puts written
// by hand, for the commands that speak the protocol as a hostile peer
// could.
#include "SessionState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "ProjectModel.h"
#include "_OdbAllocators.h"
#include "_OdbStream.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncMembers.h"
#include "_SyncServerConnection.h"

namespace SynchroClient {

// Clears in a written image the words that hold only for this process or profile, so dump's lines
// do not carry them. The image is a 4-byte length, the class name, a 4-byte id and the body: with
// a 9-letter class name the body starts at 17, and a member 8 bytes past kOdbObjectImageOffset is
// found at 25.
void SessionState::maskLocalWords(Vexil::Odb::OdbObject* object, std::vector<std::uint8_t>& image) {
  const Vexil::Odb::OdbClassDescriptor* descriptor = object->getClass();
  const std::size_t nameLength = std::strlen(descriptor->name);
  // str class name, u32 id, then the object's bytes from its image offset.
  const std::size_t imageStart = 4 + nameLength + 4;
  const auto zero = [&](std::size_t objectOffset) {
    // Members before the image offset are not written, so they have no place to clear; a word must
    // also lie wholly inside the object.
    if (objectOffset < Vexil::Odb::kOdbObjectImageOffset || objectOffset + 4 > descriptor->size) return;
    const std::size_t at = imageStart + objectOffset - Vexil::Odb::kOdbObjectImageOffset;
    if (at + 4 <= image.size()) std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 4), 0);
  };
  // A blank object of the same class to copy into. The copy runs only to list the source's slots.
  // Words of 64 bits keep it aligned, and the size is rounded up with one to spare: 20 bytes give
  // 3 + 1 words.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  Vexil::Odb::OdbRawSlotList slots;
  {
    // The mode lasts for this block only, so nothing after it copies in listing mode.
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumRawData, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  }
  const auto* base = reinterpret_cast<const char*>(object);
  // Members of vector elements travel after the object's bytes, as the
  // element arrays: their offsets are found there by value.
  const std::size_t extrasStart = imageStart + descriptor->size - Vexil::Odb::kOdbObjectImageOffset;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const auto* slot = reinterpret_cast<const char*>(slots[i]);
    // A slot inside the object's own bytes is cleared by its position; one outside them belongs to
    // a vector element and has to be searched for below.
    if (slot >= base && slot < base + descriptor->size) {
      zero(std::size_t(slot - base));
      continue;
    }
    const std::uint32_t offset = slots[i]->offset();
    // Offset 0 is passed over: there is nothing to clear, and a search for it would stop at
    // unrelated zero bytes.
    if (!offset) continue;
    std::uint8_t word[4];
    std::memcpy(word, &offset, 4);
    // The search goes byte by byte because the arrays need not be aligned in the image. It ends at
    // the first match; a second slot with an equal offset then finds the next one, the first being
    // zero by now.
    for (std::size_t at = extrasStart; at + 4 <= image.size(); ++at)
      if (std::equal(word, word + 4, image.begin() + std::ptrdiff_t(at))) {
        std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 4), 0);
        break;
      }
  }
  if (dynamic_cast<SyncObject*>(object)) {
    zero(Vexil::Sync::SyncObjectLayout::prev);
    zero(Vexil::Sync::SyncObjectLayout::next);
    // The copy's records and the server version it is based on.
    zero(Vexil::Sync::SyncObjectLayout::tail);
    zero(Vexil::Sync::SyncObjectLayout::tail + 4);
  }
}

// Writes the objects reachable from the root, one line each: master id, class name, masked image
// in hex. Returns their number. The map is keyed by master id, so the lines come in that order
// whatever path the walk took.
std::size_t SessionState::dump(const std::string& path) {
  logic.refreshDatabase();
  Vexil::Odb::OdbObject* root = storage->getRoot();
  if (!root) throw std::runtime_error("no root");
  std::map<std::uint32_t, Vexil::Odb::OdbObject*> reached{{storage->getMasterId(root->getId()), root}};
  std::vector<Vexil::Odb::OdbObject*> work{root};
  while (!work.empty()) {
    Vexil::Odb::OdbObject* object = work.back();
    work.pop_back();
    Vexil::Odb::OdbIdSet refs;
    object->collectReferencedIds(refs, false);
    for (const auto& ref : refs) {
      Vexil::Odb::OdbObject* next = storage->findObject(storage->toObjectId(ref.key));
      // An object this profile does not hold is skipped. One already reached is not queued again,
      // which ends the walk where references form a cycle.
      if (!next || !reached.emplace(storage->getMasterId(next->getId()), next).second) continue;
      work.push_back(next);
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write " + path);
  for (const auto& [id, object] : reached) {
    ImageOut image;
    Vexil::Odb::writeObject(image, object, true);
    maskLocalWords(object, image.bytes);
    std::fprintf(out, "%08X %s ", unsigned(id), object->getClass()->name);
    for (const std::uint8_t byte : image.bytes) std::fprintf(out, "%02X", byte);
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  return reached.size();
}

// Overwrites the first word equal to the old id, in memory and without going through the object's
// methods. The search starts after the SyncObject part, so its own fields are not touched, and
// goes byte by byte; later occurrences stay. Throws when there is none.
void SessionState::swapReference(SyncObject* object, std::uint32_t from, std::uint32_t to) {
  const auto* descriptor = storage->classOf(object);
  auto* bytes = reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(object));
  for (std::uint32_t at = sizeof(SyncObject); at + 4 <= descriptor->size; ++at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes + at, 4);
    if (v != from) continue;
    std::memcpy(bytes + at, &to, 4);
    return;
  }
  throw std::runtime_error("no reference to " + hex(from));
}

// Lists the object's id members by copying it into a scratch object in listing mode. The slots
// point into the object itself, not the scratch, so repoint can write through them after this
// returns.
Vexil::Odb::OdbIdSlotList SessionState::idSlots(SyncObject* object) {
  const auto* descriptor = object->getClass();
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  Vexil::Odb::OdbIdSlotList slots;
  Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumIds, &slots);
  object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  return slots;
}

std::vector<Vexil::Odb::OdbRawDataPtrBase*> SessionState::listBlocks(SyncObject* object) {
  const auto* descriptor = object->getClass();
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  Vexil::Odb::OdbRawSlotList slots;
  {
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumRawData, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  }
  const auto* base = reinterpret_cast<const char*>(static_cast<Vexil::Odb::OdbObject*>(object));
  std::vector<Vexil::Odb::OdbRawDataPtrBase*> blocks;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const auto* at = reinterpret_cast<const char*>(slots[i]);
    // Only slots within the object's own bytes are kept; those of vector elements, stored
    // elsewhere, are left out.
    if (at >= base && at + 4 <= base + descriptor->size) blocks.push_back(slots[i]);
  }
  return blocks;
}

void SessionState::repoint(SyncObject* object, std::uint32_t index, std::uint32_t to) {
  const auto slots = idSlots(object);
  if (index >= slots.size()) throw std::runtime_error("no reference " + std::to_string(index));
  // Chosen by its place in the listing, counted from 0, where swapReference goes by value; the
  // object in memory changes at once.
  slots[index]->id = to;
}

// Takes the object out of its holder by the means the holder's type offers, tried in order. A
// typed list that does not contain it mostly falls through to the next test, and at the end the
// bare reference is set to 0, which throws if the holder has none.
void SessionState::detach(SyncObject* holder, SyncObject* object) {
  if (auto* details = dynamic_cast<AccountExtraParamDescrList*>(holder))
    for (std::uint32_t i = 0; i < details->decorations().size(); ++i)
      if (details->decorations().at(i) == object) return details->decorations().removeAt(i, false);
  if (auto* view = dynamic_cast<ProjectView*>(holder); view && dynamic_cast<DBTGColumnDescr*>(object))
    return view->clearColumns();  // the views made here hold one column
  if (auto* views = dynamic_cast<TodoCustomViewList*>(holder))
    for (std::uint32_t i = 0; i < views->size(); ++i)
      if (views->at(i) == object) return views->removeAt(i);
  // No search first: a holder of this type ends here, whether or not the object is in it.
  if (auto* list = dynamic_cast<Vexil::Sync::SyncObjPtrVectorBase*>(holder)) return list->remove(object, false);
  auto* todo = dynamic_cast<TodoElem*>(object);
  if (auto* list = dynamic_cast<TaskTodoList*>(holder); list && todo) return list->leave(todo);
  if (auto* list = dynamic_cast<TaskAssignments*>(holder))
    if (auto* assignment = dynamic_cast<TaskAssignment*>(object)) return list->leave(assignment);
  if (auto* list = dynamic_cast<AccountTodoList*>(holder); list && todo) {
    list->remove(todo);
    return;
  }
  if (auto* designs = dynamic_cast<IterReportDesignList*>(holder))
    for (std::uint32_t i = 0; i < designs->size(); ++i)
      if (designs->at(i) == object) return designs->removeAt(i);
  if (auto* designs = dynamic_cast<SummaryReportDesignList*>(holder))
    for (std::uint32_t i = 0; i < designs->size(); ++i)
      if (designs->at(i) == object) return designs->removeAt(i);
  if (auto* unit = dynamic_cast<OrgStructNode*>(holder))
    for (int i = 0; i < unit->getSubNodeCount(); ++i)
      if (unit->getSubNode(i) == object) return unit->removeSubNode(i);
  if (auto* directory = dynamic_cast<Accounts*>(holder)) {
    if (auto* account = dynamic_cast<Account*>(object)) return directory->deleteAccount(account->userId().c_str());
    if (auto* group = dynamic_cast<AccountGroup*>(object)) return directory->deleteGroup(group->name().c_str());
  }
  if (auto* parent = dynamic_cast<TaskTreeNode*>(holder)) {
    // Held for the removal only: the image goes as the server has it.
    using Layout = Vexil::Sync::SyncCheckoutableLayout;
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(parent));
    // Covers the bytes from the checked-out flag to the end of the 4-byte value. With the flag at
    // 40 and the value at 48 that would be 12 bytes. Whatever is changed below must lie in this
    // range to be put back.
    unsigned char kept[Layout::value + 4 - Layout::checkedOut];
    std::memcpy(kept, bytes + Layout::checkedOut, sizeof kept);
    const std::uint32_t me = SyncClientManager::instance().currentAccountId();
    bytes[Layout::checkedOut] = 1;
    std::memcpy(bytes + Layout::owner, &me, 4);
    bool removed = true;
    if (auto* child = dynamic_cast<TaskTreeNode*>(object); child && child->parent() == parent)
      parent->removeSubNode(parent->indexOfSubNode(child->getId()));
    else if (dynamic_cast<TaskDocument*>(object))
      parent->removeDocumentById(object->getId());
    else if (dynamic_cast<TaskLink*>(object))
      parent->dropPredecessorEntry(object);
    else
      removed = false;
    // Put back before either way out, so the fallback below also works on the holder's former
    // state.
    std::memcpy(bytes + Layout::checkedOut, kept, sizeof kept);
    if (removed) return;
  }
  swapReference(holder, object->getId(), 0);
}

std::vector<std::uint8_t> SessionState::image(SyncObject* object) {
  ImageOut out;
  Vexil::Odb::writeObject(out, object, true);
  return out.bytes;
}

// The object's image under kCopyId, without its list neighbours. With withoutRecords, the ids of
// what it owns are cleared too, so the copy does not name the original's records.
std::vector<std::uint8_t> SessionState::copyImage(SyncObject* object, bool withoutRecords) {
  std::vector<std::uint8_t> bytes = image(object);
  const std::size_t idAt = 4 + std::strlen(object->getClass()->name);
  std::memcpy(bytes.data() + idAt, &kCopyId, 4);
  const auto zero = [&](std::size_t objectOffset) {
    const std::size_t at = idAt + 4 + objectOffset - Vexil::Odb::kOdbObjectImageOffset;
    if (at + 4 <= bytes.size()) std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
  };
  for (std::size_t link : {Vexil::Sync::SyncObjectLayout::prev, Vexil::Sync::SyncObjectLayout::next}) zero(link);
  if (withoutRecords) {
    // What it owns, wherever its image names it (by this profile's id or
    // the server's; the ids also travel after the object's bytes).
    Vexil::Odb::OdbIdSet owned;
    object->collectReferencedIds(owned, true);
    // Each owned id is sought in both forms, and every occurrence is cleared. An id without a
    // master id gives 0 for the second form, which the loop skips, as it would match any zero
    // bytes.
    for (const auto& entry : owned)
      for (const std::uint32_t id : {entry.key, storage->hasMasterId(entry.key) ? storage->getMasterId(entry.key) : 0u})
        for (std::size_t at = idAt + 4; id && at + 4 <= bytes.size(); ++at)
          if (std::memcmp(bytes.data() + at, &id, 4) == 0) std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
  }
  return bytes;
}

// Tries the put on fresh data, and once more after another refresh if an error was detected. The
// build function runs again then, so the second put is made from the refreshed objects; a second
// error goes to the caller.
std::string SessionState::givenUpPut(SyncObject* object, const std::function<Put()>& build) {
  logic.refreshDatabase();
  try {
    return givenUpPutOnce(object, build);
  } catch (const Vexil::Sync::SyncClientTransactMngr::ErrorDetected&) {
    logic.refreshDatabase();
    return givenUpPutOnce(object, build);
  }
}

std::string SessionState::givenUpPutOnce(SyncObject* object, const std::function<Put()>& build) {
  return givenUp([&] {
    Put put;
    try {
      put = build();
    } catch (const Vexil::Sync::SyncClientTransactMngr::Refused& refused) {
      // A lock the server refused while the put was made up: its answer.
      std::string reason = refused.message();
      // Cut down to the bare reason, without the standard prefix and the final full stop, in the
      // form statusAnswer gives for the same status. The return still passes through givenUp's
      // rollback.
      const std::string prefix = Vexil::Sync::SyncClientTransactMngr::kRefusedText;
      if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
      if (!reason.empty() && reason.back() == '.') reason.pop_back();
      return " status=FFFD reason=" + reason;
    }
    auto& c = *logic.connection();
    c.writeU16(129);
    // The object's own group is counted and sent first, as a master id; the further groups follow
    // as given. Two further groups make a count of 3.
    c.writeU32(std::uint32_t(1 + put.moreGroups.size()));
    c.writeU32(storage->getMasterId(object->groupId()));
    for (std::uint32_t group : put.moreGroups) c.writeU32(group);
    c.writeU32(std::uint32_t(put.named.size()));
    for (std::uint32_t id : put.named) c.writeU32(id);
    std::uint16_t status = c.readU16();
    // The images go out only after a zero status and the stamp that follows it. On another status
    // nothing more is sent.
    if (status == 0) {
      c.readStamp();
      for (const auto& image : put.images) c.write(image.data(), std::uint32_t(image.size()));
      // The new objects' ids, then the end.
      while ((status = c.readU16()) == 1) {
        // Both words of each entry are read though unused, or the next status would be taken from
        // the middle of one.
        c.readU32();
        c.readU32();
      }
    }
    return statusAnswer(status);
  });
}

std::string SessionState::statusAnswer(std::uint16_t status) {
  std::string answer = " status=" + hex(status);
  if (status == 0xFFFD) {
    auto& c = *logic.connection();
    // With this status a length and that many bytes of text follow on the link. They have to be
    // read here, before anything else is, to keep the link in step.
    std::string reason(c.readU32(), '\0');
    if (!reason.empty()) c.read(reason.data(), std::uint32_t(reason.size()));
    answer += " reason=" + reason;
  }
  return answer;
}

// Runs an exchange inside a client transaction and rolls it back on success and failure alike, so
// only the answer remains.
std::string SessionState::givenUp(const std::function<std::string()>& exchange) {
  auto& manager = Vexil::Sync::SyncClientTransactMngr::instance();
  manager.beginTransaction();
  std::string answer;
  try {
    answer = exchange();
  } catch (...) {
    // A rollback that fails as well is ignored, so the caller gets the exchange's own exception.
    try {
      manager.rollback();
    } catch (...) {
    }
    throw;
  }
  // The server's transaction, when the client's would not give it up there.
  if (!manager.serverTouched()) {
    // Sent before the manager's rollback, and the answer is read off the link so that the next
    // command does not take it for its own.
    logic.connection()->writeU16(131);
    logic.connection()->readU16();
  }
  manager.rollback();
  return answer;
}

}  // namespace SynchroClient
