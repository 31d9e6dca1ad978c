// Fetching from the server: request 128 (the changed objects of the cached
// groups, and one object when asked, optionally locked) and request 134 (the
// server's version of a checked-out object). Every reply is outside input:
// ids, classes and marks are checked before the object stream stores
// anything, and a reply that breaks the protocol rolls the transaction back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "_OdbClassDef.h"
#include "_OdbIdManager.h"
#include "_OdbSocketStream.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStream.h"
#include "_SyncAbort.h"
#include "_SyncCheckoutable.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncConnectionStream.h"
#include "_SyncFetchReply.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_SyncScopes.h"
#include "_SyncServerConnection.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;

namespace {

bool isGlobalId(std::uint32_t id) { return Odb::OdbIdManager::getIdKind(id) == Odb::isGlobalId; }

bool isSynchronisedClass(const Odb::OdbClassDescriptor* d) {
  for (; d; d = d->parent)
    if (d == &SyncObject::classDescriptor) return true;
  return false;
}

// A member list longer than this is no reply of a server.
constexpr std::uint32_t kMaxMemberList = 1u << 24;

// An image just read holds the server's change stamp where the client keeps
// its own words (low word first).
SyncTimeStamp serverStampOf(const SyncObject& object) {
  static_assert(sizeof(SyncObjectTail) == sizeof(SyncTimeStamp));
  std::uint32_t words[2];
  std::memcpy(words, &object.tail(), sizeof words);
  SyncTimeStamp stamp;
  stamp.low = words[0];
  stamp.high = words[1];
  return stamp;
}

std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

// What an object on the stream says of itself before its image.
struct IncomingObject {
  const Odb::OdbClassDescriptor* descriptor;
  std::uint32_t id;
};

}  // namespace

// Reads the class name and the id of the next object and puts them back for
// the object stream; refuses (before anything is stored) an object that is
// not a synchronised object or not under `expectedId`, a global id. With
// `image`, its first bytes are looked at too (a class's image is never
// shorter than its size less the object header).
static IncomingObject peekIncomingObject(SyncClientTransactMngr& m, ServerConnectionStream& in,
                                         std::uint32_t expectedId, std::vector<std::uint8_t>* image = nullptr,
                                         std::uint32_t imageBytes = 0) {
  std::uint8_t length[4];
  in.read(length, 4);
  const std::uint32_t n = le32(length);
  if (n == 0 || n > Odb::OdbStreamLimits::current().maxClassNameLength) m.protocolError("class name length");
  std::vector<std::uint8_t> head(4 + n + 4);
  std::memcpy(head.data(), length, 4);
  in.read(head.data() + 4, n + 4);
  const std::string name(reinterpret_cast<const char*>(head.data() + 4), n);
  const std::uint32_t id = le32(head.data() + 4 + n);
  const Odb::OdbClassDescriptor* descriptor =
      name.find('\0') == std::string::npos ? Odb::findClassDescriptor(name.c_str()) : nullptr;
  if (!descriptor || !isSynchronisedClass(descriptor) || descriptor == &SyncObject::classDescriptor)
    m.protocolError("not a synchronised object");
  if (id != expectedId || !isGlobalId(id)) m.protocolError("object id");
  if (image && imageBytes <= descriptor->size - Odb::kOdbObjectImageOffset) {
    image->resize(imageBytes);
    in.read(image->data(), imageBytes);
    head.insert(head.end(), image->begin(), image->end());
  }
  in.unread(head.data(), std::uint32_t(head.size()));
  return {descriptor, id};
}

namespace {

// Where a checked-out object's image tells its version and its holder.
constexpr std::uint32_t kImageStamp = SyncObjectLayout::tail - Odb::kOdbObjectImageOffset;
constexpr std::uint32_t kImageCheckedOut = SyncCheckoutableLayout::checkedOut - Odb::kOdbObjectImageOffset;
constexpr std::uint32_t kImageOwner = SyncCheckoutableLayout::owner - Odb::kOdbObjectImageOffset;

}  // namespace

// A copy held here with unsent changes across a restore of the server: it
// stays, changes and all, when the restored server's version is the one it
// is based on and still records it as this account's; else the server's
// version replaces it (and the changes are told as not kept).
bool SyncClientTransactMngr::keepsHeldCopy(ServerConnectionStream& in, SyncObject* local, std::uint32_t masterId) {
  const auto held = fRestoreCheck.held.find(local->getId());
  if (held == fRestoreCheck.held.end() || !local->getClass()->isKindOf(&SyncCheckoutable::classDescriptor))
    return false;
  std::vector<std::uint8_t> image;
  const IncomingObject incoming = peekIncomingObject(*this, in, masterId, &image, kImageOwner + 4);
  if (image.size() != kImageOwner + 4) return false;
  const std::uint32_t account = SyncClientManager::instance().currentAccountId();
  const bool same = le32(image.data() + kImageStamp) == held->second && image[kImageCheckedOut] != 0 &&
                    account != 0 && le32(image.data() + kImageOwner) == account;
  VTRACE(1, "SYNC: held copy %X across the restore: the server's version is %s", unsigned(local->getId()),
         same ? "its base, still held here: kept" : "another: replaced");
  if (!same) return false;
  discardIncomingObject(in, incoming.descriptor, incoming.id);
  fRestoreCheck.confirmed.insert(local->getId());
  return true;
}

// The image goes into an object of its own, freed right after: the copy
// under its id stays as it is.
void SyncClientTransactMngr::discardIncomingObject(ServerConnectionStream& in,
                                                   const Odb::OdbClassDescriptor* descriptor, std::uint32_t id) {
  OdbObject* scratch = fLocalStorage->imp()->createObject(descriptor);
  if (!scratch) throw Odb::OdbStreamError("Out of storage space.");
  in.incomingIdMap.insertOrAssign(id, scratch->getId());
  struct Unmap {
    ServerConnectionStream& in;
    std::uint32_t id;
    ~Unmap() { in.incomingIdMap.remove(id); }
  } unmap{in, id};
  bool isNew = false;
  OdbObject* read = Odb::readObject(in, fLocalStorage, isNew, true);
  if (read != scratch) protocolError("held copy's image");
  freeObjectWithMembers(*fLocalStorage, scratch);
}

// A committed change of this client that was never sent, under an object
// the server now sends in a newer version: it was checked in elsewhere (by
// its holder on another computer, or forcedly by another account). The server's
// version stands; the change is forgotten with its records, so that no
// later send carries the object along without its lock, and the commit
// tells the owner.
void SyncClientTransactMngr::dropUnsentChanges(SyncObject* object) {
  VTRACE(1, "SYNC: Unsent changes of object %X replaced by the server's version", unsigned(object->getId()));
  fChangesNotKept.push_back(object->getId());
  forgetUnsentChanges(object);
}

void SyncClientTransactMngr::forgetUnsentChanges(SyncObject* object) {
  for (std::uint32_t id = object->modificationElemId(); id != 0;) {
    auto* elem = dynamic_cast<ClientTransactionModifiedElem*>(fLocalStorage->findObject(id));
    if (!elem) break;
    id = elem->previousId();
    if (ClientTransactionModifiedSet* set = elem->set()) {
      set->objects().remove(object, false);
      if (set->objects().size() == 0 && set != fCurrentModifiedSet) delete set;
    }
    delete elem;
  }
  object->setModificationElemId(0);
}

bool SyncClientTransactMngr::changedInThisTransaction(const SyncObject* object) const {
  if (fModifiedObjects.count(object->getId())) return true;
  const std::uint32_t elemId = object->modificationElemId();
  auto* newest = elemId ? dynamic_cast<ClientTransactionModifiedElem*>(fLocalStorage->findObject(elemId)) : nullptr;
  return newest && fCurrentModifiedSet && newest->set() == fCurrentModifiedSet;
}

void SyncClientTransactMngr::dropObjectsDeletedOnServer() {
  const std::vector<std::uint32_t> notKept = std::move(fNotKeptCopies);
  fNotKeptCopies.clear();
  for (const std::uint32_t id : notKept) {
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
    if (!object || object->groupId() == 0) continue;
    VTRACE(1, "SYNC: dropping the copy of object %X, not kept across the restore", unsigned(id));
    if (object->modificationElemId()) forgetUnsentChanges(object);
    SyncClientGroupMngr::instance().dropObject(object);
  }
  const std::vector<std::uint32_t> groups = std::move(fGroupsNotKept);
  fGroupsNotKept.clear();
  for (const std::uint32_t id : groups) {
    VTRACE(1, "SYNC: dropping group %X, not on the restored server", unsigned(id));
    fClientCache->removeChainOf(id);
    SyncClientGroupMngr::instance().reInit();
  }
  const std::set<std::uint32_t> ids = std::move(fDeletedOnServer);
  fDeletedOnServer.clear();
  for (const std::uint32_t masterId : ids) {
    if (!fLocalStorage->hasMasterId(masterId)) continue;
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(fLocalStorage->toObjectId(masterId)));
    if (!object || object->groupId() == 0) continue;
    VTRACE(1, "SYNC: dropping the local copy of object %X, deleted on the server", unsigned(masterId));
    // Deleted, not replaced: nothing to tell of changes not kept.
    if (object->modificationElemId()) forgetUnsentChanges(object);
    SyncClientGroupMngr::instance().dropObject(object);
  }
}

ServerConnection& SyncClientTransactMngr::connection() {
  refuseWhileStorageRefusesCommits();
  if (!fServerConnection) {
    VTRACE(1, "SYNC: no server connection");
    // Nothing can be fetched: a caller that retried would wait for ever.
    if (fNoConnectionHandler) fNoConnectionHandler->onNoConnection();
    if (!fServerConnection) throw UserAbort();
  }
  // Reconnected here, before a request marks the transaction as talking to
  // the server, a new session at its first request restarts nothing.
  if (!fServerConnection->isConnected()) fServerConnection->ensureConnected();
  // Before the caller's request: what the user sees first on this
  // connection is the server's state, when a commit's outcome is unknown.
  if (fServerStateOwed && fServerConnection->isConnected()) fetchOwedServerState();
  return *fServerConnection;
}

OdbObject* SyncClientTransactMngr::getObjectSync(std::uint32_t masterId, bool lock) {
  DTRACE_SCOPE();
  DTRACE("getObjectSync(%X)", unsigned(masterId));
  ServerConnection& c = connection();
  ProgressScope progress(*this, "Receiving...");
  NoAccessTracking noTracking(*this);
  SYNC_REQUIRE(masterId == 0 || fLocalStorage->hasMasterId(masterId),
               "masterId==0 || localStorage->isGlobalObjectId(masterId)");
  fRequestedVersion.reset();
  try {
    const SyncTimeStamp stamp = fClientCache->timeStamp();
    const std::uint32_t n = fClientCache->chainCount();
    const std::uint32_t k = fClientCache->skipTimeStampCount();
    VTRACE(2, "SYNC: getObjectSync(%X,%d), timestamp=%llu", unsigned(masterId), int(lock),
           static_cast<unsigned long long>(stamp.value()));
    fServerTouched = 1;
    c.writeU16(128);
    c.writeU32(masterId);
    c.writeU8(lock ? 1 : 0);
    c.writeStamp(stamp);
    c.writeU32(n);
    progressTotal(std::int32_t(n + k + 50));
    VTRACE(2, "SYNC: Sending %d group ids...", int(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t groupId = fClientCache->groupIdAt(i);
      VTRACE(3, "SYNC: group %X", unsigned(groupId));
      SYNC_REQUIRE(fLocalStorage->hasMasterId(groupId), "localStorage->isGlobalObjectId(groupId)");
      c.writeU32(fLocalStorage->getMasterId(groupId));
      progressStep();
    }
    writeSkipTimeStamps();

    const std::uint16_t status = c.readU16();
    VTRACE(3, "SYNC: response %d", int(status));
    if (status == 3) {
      if (masterId) objectDeletedOnServer(masterId);
      cancelTransaction(kObjectDeletedText);
    }
    if (lock && status == kRefusedCode) throwRefused();
    if (status == kBusyCode) serverBusy();
    if (status == kCannotSaveCode) throw Error(cannotSaveText().c_str());
    if (status != 0) throw GeneralError();
    const SyncTimeStamp newStamp = c.readStamp();
    VTRACE(3, "SYNC: new timestamp %llu", static_cast<unsigned long long>(newStamp.value()));

    // Every object is stored before any is linked into its group's chain.
    ServerConnectionStream in(c);
    std::vector<OdbObject*> received;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> memberLists;
    bool conflict = false;
    std::int32_t total = std::int32_t(n + k + 50);
    for (std::uint8_t mark = c.readU8(); mark != FetchReply::kEnd; mark = c.readU8()) {
      if (mark == FetchReply::kGroupMembers) {
        const std::uint32_t groupId = c.readU32();
        const std::uint32_t count = c.readU32();
        if (!isGlobalId(groupId) || count > kMaxMemberList) protocolError("group member list");
        std::vector<std::uint32_t> members(count);
        for (std::uint32_t& id : members) id = c.readU32();
        std::sort(members.begin(), members.end());
        memberLists.emplace_back(groupId, std::move(members));
        continue;
      }
      if (mark != FetchReply::kObject) protocolError("item mark");
      const std::uint32_t id = c.readU32();
      if (!isGlobalId(id)) protocolError("object id");
      const IncomingObject incoming = peekIncomingObject(*this, in, id);
      ObjectGroupChain* keptChain = nullptr;
      bool replacedGroup = false;
      if (OdbObject* existing = fLocalStorage->findObject(id)) {
        // Same class or nothing: the stream would refuse it after the unlink.
        if (existing->getClass() != incoming.descriptor) protocolError("class of a held object");
        auto* local = static_cast<SyncObject*>(existing);
        if (fRestoreCheck.active) fRestoreCheck.received.insert(local->getId());
        if (fRestoreCheck.active && keepsHeldCopy(in, local, id)) {
          progressStep();
          progressTotal(++total);
          continue;
        }
        // A newer version of what this very transaction changed: the change
        // was made on a stale copy. The block runs again on the server's
        // version (the rollback takes the change back with the records);
        // dropping it here would let the commit report it done. The next
        // run's refresh fetches it by id, with its group as it is now: it
        // may lie in a group this side does not hold.
        if (changedInThisTransaction(local)) {
          conflict = true;
          if (fRefetch.size() < kMaxRefetch) fRefetch.insert(id);
        } else if (local->modificationElemId() != 0) {
          dropUnsentChanges(local);
        }
        if (local->groupId() != 0) SyncClientGroupMngr::instance().unlinkObject(local);
        existing->removeTransientFields();
        if (auto* group = dynamic_cast<SyncGroupId*>(existing)) {
          keptChain = group->chain();
          replacedGroup = true;
        }
      }
      bool isNew = false;
      auto* object = static_cast<SyncObject*>(Odb::readObject(in, fLocalStorage, isNew, true));
      if (id == masterId) fRequestedVersion = serverStampOf(*object);
      // The server's meaning of these bytes is not the client's: its change
      // stamp's low word is this copy's base.
      object->setPrevSyncId(0);
      object->setNextSyncId(0);
      object->setBaseStampLow(object->modificationElemId());
      object->setModificationElemId(0);
      if (fRestoreCheck.active) fRestoreCheck.received.insert(object->getId());
      progressStep();
      progressTotal(++total);
      if (object->groupId() == 0) protocolError("object without a group");
      if (auto* group = dynamic_cast<SyncGroupId*>(object)) {
        if (group->groupId() != group->getId()) protocolError("group object of another group");
        if (replacedGroup)
          group->update(keptChain);
        else
          SyncClientGroupMngr::instance().createNewGroup(group);
      }
      received.push_back(object);
      if (fReadObjects.count(object->getId())) conflict = true;
    }

    if (conflict) {
      VTRACE(2, "SYNC: Received a modified version of an object the transaction read or changed. Retrying "
                "transaction.");
      // Another member's change, committed: run again at once, for as long
      // as a busy server's answers are.
      serverBusy(false);
    }
    VTRACE(3, "SYNC: processing %d object changes", int(received.size()));
    std::size_t accumulator = 50;
    for (OdbObject* o : received) {
      auto* object = static_cast<SyncObject*>(o);
      auto* group = dynamic_cast<SyncGroupId*>(fLocalStorage->findObject(object->groupId()));
      if (!group || !group->chain()) protocolError("object of a group the client does not hold");
      SyncClientGroupMngr::instance().linkObject(object);
      // Fifty steps spread over the loop.
      while (received.size() < accumulator) {
        progressStep();
        accumulator -= received.size();
      }
      accumulator += 50;
    }
    // Once every object sent is in its group.
    for (const auto& [groupId, members] : memberLists) noteObjectsThatLeft(groupId, members, conflict);
    if (conflict) serverBusy(false);
    fClientCache->setTimeStamp(newStamp);
    ++fChangeStamp;
    fReceivedCount += received.size();
    fAfterReceiveEvent.raise([&](AfterReceiveHandler& h) { h.onAfterReceive(received); });
    VTRACE(3, "SYNC: done");
  } catch (const Error&) {
    // The protocol's own answers, or a reply read to its end.
    throw;
  } catch (const Odb::ObjectSocketStream::Error&) {
    VTRACE(2, "SYNC: Disconnected, retrying.");
    retryTransaction(false, true);
  } catch (const Odb::OdbStreamError& e) {
    // The object stream refused what the server sent.
    protocolError(e.message());
  } catch (...) {
    // A failure of this side (a local blob write, say) in the middle of
    // the reply: its rest must not be read as the next reply.
    abandonExchange("a failure while the fetch's reply was read");
    throw;
  }
  fetchObjectsThatLeft();
  if (masterId == 0) return nullptr;
  auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(masterId));
  if (!object) protocolError("requested object missing");
  return object;
}

void SyncClientTransactMngr::noteObjectsThatLeft(std::uint32_t groupMasterId,
                                                 const std::vector<std::uint32_t>& members, bool& conflict) {
  auto* group = fLocalStorage->hasMasterId(groupMasterId)
                    ? dynamic_cast<SyncGroupId*>(fLocalStorage->findObject(fLocalStorage->toObjectId(groupMasterId)))
                    : nullptr;
  ObjectGroupChain* chain = group ? group->chain() : nullptr;
  if (!chain) protocolError("member list of a group the client does not hold");
  for (std::uint32_t id = chain->firstObjectId(); id;) {
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
    if (!object) break;
    id = object->getNextSyncId();
    // Made here and never sent, or on the server as listed.
    if (!fLocalStorage->hasMasterId(object->getId())) continue;
    const std::uint32_t master = fLocalStorage->getMasterId(object->getId());
    if (std::binary_search(members.begin(), members.end(), master) || fDeletedOnServer.count(master)) continue;
    if (changedInThisTransaction(object)) {
      conflict = true;
      fLeftTheirGroup.insert(master);
      continue;
    }
    // Its own change, not yet sent, says where it belongs when it is.
    if (object->modificationElemId() != 0) continue;
    VTRACE(1, "SYNC: object %X left group %X: fetched again", unsigned(master), unsigned(groupMasterId));
    fLeftTheirGroup.insert(master);
  }
}

void SyncClientTransactMngr::fetchObjectsThatLeft() {
  if (fFetchingThoseThatLeft || fLeftTheirGroup.empty()) return;
  fFetchingThoseThatLeft = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{fFetchingThoseThatLeft};
  while (!fLeftTheirGroup.empty()) {
    const std::uint32_t masterId = *fLeftTheirGroup.begin();
    fLeftTheirGroup.erase(fLeftTheirGroup.begin());
    if (fLocalStorage->hasMasterId(masterId) && !fDeletedOnServer.count(masterId)) getObjectSync(masterId, false);
  }
}

void SyncClientTransactMngr::undoCheckout(SyncObject* object) {
  DTRACE_SCOPE();
  DTRACE("undoCheckout(%p)", static_cast<void*>(object));
  ServerConnection& c = connection();
  fServerTouched = 1;
  NoAccessTracking noTracking(*this);
  const std::uint32_t masterId = fLocalStorage->getMasterId(object->getId());
  // The chain links stay the client's: the server's version only replaces
  // the object's content.
  const std::uint32_t prev = object->getPrevSyncId();
  const std::uint32_t next = object->getNextSyncId();
  const std::uint32_t elem = object->modificationElemId();
  const std::uint32_t groupId = object->groupId();
  try {
    c.writeU16(134);
    c.writeU32(masterId);
    ServerConnectionStream in(c);
    // An empty class name: the server no longer has the object.
    std::uint8_t length[4];
    in.read(length, 4);
    if (le32(length) == 0) objectDeletedOnServer(masterId);
    in.unread(length, 4);
    const IncomingObject incoming = peekIncomingObject(*this, in, masterId);
    if (incoming.descriptor != object->getClass()) protocolError("class of a held object");
    bool isNew = false;
    OdbObject* result = Odb::readObject(in, fLocalStorage, isNew, true);
    object->setPrevSyncId(prev);
    object->setNextSyncId(next);
    object->setModificationElemId(elem);
    if (result != object || object->groupId() != groupId) protocolError("checked-out object moved");
  } catch (const Error&) {
    throw;
  } catch (const Odb::ObjectSocketStream::Error&) {
    VTRACE(2, "SYNC: Disconnected, retrying.");
    retryTransaction(false, true);
  } catch (const Odb::OdbStreamError& e) {
    protocolError(e.message());
  } catch (...) {
    abandonExchange("a failure while the object was read");
    throw;
  }
}

}  // namespace Vexil::Sync
