// Transactions of a storage: beginTransaction takes the calling thread's
// next transaction serial number; commit makes everything logged since the
// last commit or rollback durable; rollback writes the logged before-images
// back. There is no nesting at this level (the synchronisation layer's
// transaction blocks build on these calls).
//
// Commit order: thread event EVC_BEFORE_COMMIT, the blob check and the end
// of the thread's blob transaction (deleted blobs freed); with blob changes,
// the pages are committed with the blob-commit byte cleared, the blob log is
// emptied and the byte set again; then the pages are committed, and
// EVC_AFTER_COMMIT. Every page commit runs the fast integrity check (the
// changed pages against their committed images) before the page log's
// write-ahead commit; the full check runs at open and on request. A
// failed check is an assertion failure (ExAssertFailed); a failed log or
// page write raises the storage's error event and throws OdbExceptionBase
// (OdbCommitUnsettledError when the log may hold the commit: only the next
// open completes it or finds none of it). Either way the caller rolls back,
// which takes back nothing of a commit the log may hold. A commit that
// passed its data commit returns committed whatever fails after it (the
// blob log's emptying; the server's page writes past the commit point).
// After any failed write the storage refuses commits until reopened.
//
// Rollback order: EVC_BEFORE_ROLLBACK, the blob files from the thread's blob
// log, the page images (data file and id maps, which bring the blob map
// back), the heap's next-fit position from the restored header,
// EVC_AFTER_ROLLBACK.
#pragma once

#include "_OdbException.h"

namespace Vexil::Odb {

// A commit refused because an earlier commit could not finish (the log
// could not be emptied, or pages could not be written): the files no
// longer match the page log until the storage is closed and reopened,
// which recovers the last good commit.
class OdbStorageBrokenError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

// A commit whose outcome only the next open can tell: its records reached
// the page log, but the sync that makes them durable failed. The caller
// rolls back as after any failed commit (nothing of it stays visible in
// this process); the storage refuses commits until it is reopened, and the
// reopened storage holds the commit whole or not at all.
class OdbCommitUnsettledError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

}  // namespace Vexil::Odb
