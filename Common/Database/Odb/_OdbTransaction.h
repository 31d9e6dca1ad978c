// Transactions of a storage: beginTransaction takes the calling thread's
// next transaction serial number; commit makes everything logged since the
// last commit or rollback durable; rollback writes the logged before-images
// back. There is no nesting at this level (the synchronisation layer's
// transaction blocks build on these calls).
//
// Commit order: thread event EVC_BEFORE_COMMIT, the fast and the quiet full
// integrity check, the page log's write-ahead commit, EVC_AFTER_COMMIT. A
// failed check is an assertion failure (ExAssertFailed); a failed log or
// page write raises the storage's error event and throws OdbExceptionBase.
// Either way nothing was committed and the caller rolls back.
//
// Rollback order: EVC_BEFORE_ROLLBACK, the page images (data file and id
// maps), the heap's next-fit position from the restored header,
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

}  // namespace Vexil::Odb
