/*
 * Gives the container tests their persistent classes, a storage in a private folder and two
 * helpers. Holder copies its members one by one in both directions, so each assignment runs the
 * member's own transfer in the thread's current mode. A member added to Holder has to appear in
 * both lists.
 */
#include "ContainerTestSupport.h"

namespace ContainerTest {

ODB_REGISTER_CLASS(Leaf, OdbObject, 1)
ODB_REGISTER_CLASS(SharedLeaf, Leaf, 1)
ODB_REGISTER_CLASS(Holder, OdbObject, 1)

void Holder::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<Holder*>(source);
  fPlain = s->fPlain;
  fRef = s->fRef;
  fOwned = s->fOwned;
  fText = s->fText;
  fNumbers = s->fNumbers;
  fCells = s->fCells;
  fAccess = s->fAccess;
  fChildren = s->fChildren;
  fLinks = s->fLinks;
  fOwnedLinks = s->fOwnedLinks;
}

void Holder::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<Holder*>(destination);
  d->fPlain = fPlain;
  d->fRef = fRef;
  d->fOwned = fOwned;
  d->fText = fText;
  d->fNumbers = fNumbers;
  d->fCells = fCells;
  d->fAccess = fAccess;
  d->fChildren = fChildren;
  d->fLinks = fLinks;
  d->fOwnedLinks = fOwnedLinks;
}

OpenedStorage::OpenedStorage(bool slave, std::uint32_t maxSize, std::uint32_t sizeLimit) {
  fStorage = std::make_unique<OdbStorage>(Vexil::String::String(fDir.path("store").c_str()), maxSize, slave, 8);
  // The limit is set before the open, so it already holds when the data file is first used.
  if (sizeLimit) fStorage->setSizeLimit(sizeLimit);
  if (!fStorage->open()) ADD_FAILURE() << "storage did not open";
}

OpenedStorage::~OpenedStorage() {
  if (fStorage->isOpen()) fStorage->close();
}

void exhaustStorage(OdbStorage& storage) {
  // Going down in steps of 8 lets smaller requests use up the pieces that larger ones left. The
  // loop ends when size reaches 0, before the unsigned value could wrap.
  for (std::uint32_t size = 4096; size >= 8; size -= 8) {
    try {
      while (storage.allocateRawData(size)) {
      }
    } catch (const OdbStorageFullError&) {
      // The file is at its limit: the next size class may still fit.
    }
  }
}

std::vector<std::uint32_t> notedIds(const OdbIdSlotList& ids) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]->id);
  return out;
}

}  // namespace ContainerTest
