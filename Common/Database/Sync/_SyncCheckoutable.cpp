// What both builds share of check-out-able objects: registration, the field
// visitors, copies and the holder query. The check-out operations are
// build-specific (_SyncCheckoutableClient.cpp, _SyncCheckoutableServer.cpp).
#include "_SyncCheckoutable.h"

#include "_OdbMetaClass.h"
#include "_SyncClntManager.h"
#include "_debug.h"

namespace Vexil::Sync {

using Odb::OdbObject;

ODB_REGISTER_CLASS_NAMED(SyncCheckoutable, "SyncCheckoutable", "SyncObject", 0)

namespace {
// Older databases stored these objects as "Checkoutable", under
// "MutableSyncObject".
Odb::OdbClassRename gOldName("Checkoutable", "SyncCheckoutable");
Odb::OdbParentChange gOldParent("SyncCheckoutable", "MutableSyncObject");
const bool gHolderQueryInstalled = (SyncObject::setCheckoutHolderQuery(&SyncCheckoutable::checkoutHolderOf), true);
}  // namespace

void SyncCheckoutable::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<SyncCheckoutable*>(source);
  fOwner = s->fOwner;
  fCheckedOut = s->fCheckedOut;
  fCheckoutValue = s->fCheckoutValue;
}

void SyncCheckoutable::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<SyncCheckoutable*>(destination);
  d->fOwner = fOwner;
  d->fCheckedOut = fCheckedOut;
  d->fCheckoutValue = fCheckoutValue;
}

void SyncCheckoutable::copyAfterAssign(OdbObject* source, void* context) {
  DTRACE_SCOPE();
  DTRACE("SyncCheckoutable::copyAfterAssign(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  SyncObject::copyAfterAssign(source, context);
  // A copy is never checked out.
  fCheckedOut = 0;
  fOwner.setId(0);
  fCheckoutValue = 0;
}

std::uint32_t SyncCheckoutable::checkoutHolderOf(const SyncObject* object) {
  // By class, not by a virtual call: destructors ask too.
  const Odb::OdbClassDescriptor* d = object->getClass();
  while (d && d != &SyncCheckoutable::classDescriptor) d = d->parent;
  if (!d) return 0;
  const auto* c = static_cast<const SyncCheckoutable*>(object);
  return c->fCheckedOut ? c->fOwner.getId() : 0;
}

}  // namespace Vexil::Sync
