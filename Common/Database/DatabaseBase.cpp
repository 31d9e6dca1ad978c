/*
 * Registers the two persistent base classes and copies them in both directions, the base fields
 * first and then, for the blob class, the whole blob.
 */
#include "DatabaseBase.h"

ODB_REGISTER_CLASS(MutableSyncObject, SyncObject, 0)
ODB_REGISTER_CLASS(MutableSyncBlob, MutableSyncObject, 0)

void MutableSyncObject::copyFrom(OdbObject* source) { SyncObject::copyFrom(source); }

void MutableSyncObject::copyTo(OdbObject* destination) { SyncObject::copyTo(destination); }

void MutableSyncBlob::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  fBlob = static_cast<MutableSyncBlob*>(source)->fBlob;
}

void MutableSyncBlob::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  static_cast<MutableSyncBlob*>(destination)->fBlob = fBlob;
}
