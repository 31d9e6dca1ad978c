#include "DatabaseBase.h"

ODB_REGISTER_CLASS(MutableSyncObject, SyncObject, 0)

void MutableSyncObject::copyFrom(OdbObject* source) { SyncObject::copyFrom(source); }

void MutableSyncObject::copyTo(OdbObject* destination) { SyncObject::copyTo(destination); }
