#include "_OdbObject.h"

#include <string>

#include "_Arena.h"
#include "_OdbObjPtr.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

// The object sets trace under this unit's group.
Debug::DbgGroupRegister& objectTraceGroup() { return vexilDbgGroup; }

namespace {

struct PendingObject {
  void* body = nullptr;
  std::uint32_t id = 0;
};

// The blocks allocated whose constructors have not started, newest last.
// More than one waits when a constructor's argument makes an object itself
// (`new (s) T(other->content())` whose content is fetched first): the
// allocation of T comes before its arguments are evaluated.
struct PendingObjects {
  static constexpr int kSlots = 16;
  PendingObject slots[kSlots];
  int count = 0;

  void add(void* body, std::uint32_t id) {
    // Nested deeper than the slots: the oldest is forgotten (its object
    // would have no id).
    if (count == kSlots) {
      for (int i = 1; i < kSlots; ++i) slots[i - 1] = slots[i];
      --count;
    }
    slots[count++] = PendingObject{body, id};
  }
  // The id noted for the block, taken off the list; 0 when none.
  std::uint32_t take(const void* body) {
    for (int i = count; i-- > 0;)
      if (slots[i].body == body) {
        const std::uint32_t id = slots[i].id;
        for (int k = i + 1; k < count; ++k) slots[k - 1] = slots[k];
        slots[--count] = PendingObject{};
        return id;
      }
    return 0;
  }
};
thread_local constinit PendingObjects tlsPending;

// Objects of the base class itself never come from a descriptor.
void installAbstract(void*) {
  ODB_REQUIRE_MSG(false, "VirtualTablePointer!=0", "Can't create instance of abstract class <OdbObject>");
}

}  // namespace

OdbClassDescriptor OdbObject::classDescriptor("OdbObject", sizeof(OdbObject), &installAbstract, 0, nullptr, nullptr,
                                              nullptr, 0, 0);

void OdbObjectDetail::notePendingObject(void* body, std::uint32_t id) noexcept { tlsPending.add(body, id); }

void OdbObjectDetail::dropPendingObject(const void* body) noexcept { (void)tlsPending.take(body); }

// An object not made by a storage has id 0.
OdbObject::OdbObject() { fid = tlsPending.take(this); }

OdbObject::~OdbObject() noexcept(false) { removeTransientFields(); }

void OdbObject::onAssignMaster(std::uint32_t, std::uint32_t) {}
bool OdbObject::mayBeRemoved() { return true; }
void OdbObject::copyFrom(OdbObject*) {}
void OdbObject::copyTo(OdbObject*) {}
void OdbObject::afterWrite(OdbObjectOutStream&) {}
void OdbObject::afterRead(OdbObjectInStream&) {}
int OdbObject::reservedHook() { return 0; }
void OdbObject::beforeAssign(OdbObject*) {}
void OdbObject::copyAfterAssign(OdbObject*, void*) {}
void OdbObject::afterUpgrade() {}
bool OdbObject::releasePending() { return true; }

OdbStorage* OdbObject::storage() const { return StorageMap::findStorage(this); }

const OdbClassDescriptor* OdbObject::getClass() const {
  OdbStorage* store = storage();
  ODB_REQUIRE(store != nullptr, "store");
  return store->classOf(this);
}

bool OdbObject::inheritsFrom(std::uint16_t classAppId) const {
  for (const OdbClassDescriptor* d = getClass()->parent; d; d = d->parent)
    if (d->classAppId == classAppId) return true;
  return false;
}

bool OdbObject::isKindOf(std::uint16_t classAppId) const {
  return getClass()->classAppId == classAppId || inheritsFrom(classAppId);
}

void OdbObject::removeTransientFields() {
  if (OdbStorage* store = storage()) store->removeTransientFields(fid);
}

// ---- object pointers ----

OdbObject* OdbObjPtrBase::getObject() const { return fid ? OdbStorage::getObject(this, fid) : nullptr; }

OdbObject* OdbObjPtrBase::requireObject() const {
  ODB_REQUIRE(fid != 0, "fid!=0");
  return getObject();
}

void OdbObjPtrBase::deleteTarget() const {
  if (OdbObject* target = getObject()) delete target;
}

void OdbObjPtrBase::assignObject(const OdbObject* object) { fid = object ? object->fid : 0; }

}  // namespace Vexil::Odb
