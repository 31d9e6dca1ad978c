/*
 * Copies, upgrades and links the records of unsent client changes. A set lists the objects of one
 * transaction, and an element ties an object to one such set and to the element before it, so
 * following the previous links visits an object's sets from newest to oldest.
 */
#include "_SyncModifiedSet.h"

#include "_SyncRequire.h"

namespace Vexil::Sync {

using Odb::OdbObject;

void ClientTransactionModifiedSet::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  fObjects = static_cast<ClientTransactionModifiedSet*>(source)->fObjects;
}

void ClientTransactionModifiedSet::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  static_cast<ClientTransactionModifiedSet*>(destination)->fObjects = fObjects;
}

void ClientTransactionModifiedSet::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  // The member's bytes still hold the id-vector layout (owner byte at 8).
  auto& objects = static_cast<ClientTransactionModifiedSet*>(object)->fObjects;
  // Only version 0 data may reach this conversion, since later versions already have the current
  // layout.
  objects.convertFromObjPtrVector();
  objects.fixup();
}

ClientTransactionModifiedElem::ClientTransactionModifiedElem(ClientTransactionModifiedSet* set,
                                                             ClientTransactionModifiedElem* previous) {
  // The set is mandatory, but previous may be null and then ends the chain: after A and then B,
  // the walk goes B, A, null.
  SYNC_REQUIRE(set != nullptr, "_set!=0");
  fSet = set;
  fPrevious = previous;
}

void ClientTransactionModifiedElem::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ClientTransactionModifiedElem*>(source);
  fSet = s->fSet;
  fPrevious = s->fPrevious;
}

void ClientTransactionModifiedElem::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ClientTransactionModifiedElem*>(destination);
  d->fSet = fSet;
  d->fPrevious = fPrevious;
}

}  // namespace Vexil::Sync
