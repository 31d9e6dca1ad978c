// Server transactions. Many threads change one storage at once, so a page
// image may mix the changes of several transactions: each thread undoes its
// own transaction object by object. Every object a thread creates, deletes
// or write-locks for the first time, and every blob it creates, deletes or
// changes, gets an undo image; a rollback applies the level's images newest
// first, a commit discards them.
//
// Images are raw-data blocks of the storage heap and form one doubly linked
// list (all threads) whose newest entry the data file header names at
// offset 118, so the open after a crash undoes every transaction that was
// in progress. Image layout (little-endian): u32 base offset of the next
// older image, u32 of the next newer one, u8 action, 3 unused bytes, u32
// object or blob id, u32 auxiliary value, then either the id state byte at
// 20 (25 bytes in all) or the action's data at 24 (at 20 for blob control
// data).
//
// Every outermost commit and every rollback ends with the page commit, and
// so does the creation of a transaction's blob log file (named after its
// serial number), so the durable page state always holds exactly the images
// of the transactions open at that moment. An outermost commit marks its
// images committed (the action's high bit) and keeps them until its write
// is durable: a write that fails leaves the transaction whole, to be rolled
// back before another session sees any of it. The open passes over
// committed images (a crash came before their unlinking was written) and
// frees the blobs their transactions deleted.
#pragma once

#ifdef VEXIL_SERVER_BUILD

#include <cstdint>
#include <utility>
#include <vector>

#include "_string.h"

namespace Vexil::Odb {

class OdbStorageImp;
class OdbThreadAtStorage;
class OdbObject;

enum OdbTxnAction : std::uint8_t {
  aCreateObject = 0,
  aDeleteObject = 1,
  aFirstModifyObject = 2,
  aCreateBlob = 6,
  aDeleteBlob = 7,
  aModifyBlobControlInfo = 8,
  aBlobLogFileCreated = 9,
};
// Set in the action of the images of a transaction whose commit is being
// written.
constexpr std::uint8_t kImageCommitted = 0x80;

#pragma pack(push, 1)
struct OdbTxnImage {
  std::uint32_t older;
  std::uint32_t newer;
  std::uint8_t action;
  std::uint8_t unused[3];
  std::uint32_t id;
  std::uint32_t aux;
};
#pragma pack(pop)
static_assert(sizeof(OdbTxnImage) == 20);

// One thread's transaction on one storage (its OdbThreadAtStorage owns it).
class OdbServerTransaction {
public:
  struct Level {
    // Base offsets of the level's images, oldest first.
    std::vector<std::uint32_t> images;
    // Where the thread's blob log stood when the level began: a nested
    // rollback replays and cuts only what was written after it.
    std::uint64_t blobLogPos = 0;
    std::uint32_t blobLogSeqNo = 0;
    // The enclosing level's record of saved blob pages, put aside while this
    // level saves the pages it changes itself (so that its rollback can put
    // them back); blob id -> BlobModifyStruct*.
    std::vector<std::pair<std::uint32_t, void*>> outerBlobs;
  };

  // -1 outside a transaction, 0 for the outermost level.
  int level() const { return int(fLevels.size()) - 1; }

  std::vector<Level> fLevels;
  // The last commit reached the page log unsynced: its rollback leaves the
  // blob files and the blob log to the next open, which may find the
  // commit whole.
  bool commitMayBeLogged = false;
};

void destroyServerTransaction(OdbServerTransaction* transaction);

// True while the calling thread applies undo images.
bool restoringTransactionImage();

// The garbage collector's records of an object it removes in the storage's
// exclusive mode (no lock records it there).
void recordObjectRemoval(OdbStorageImp& storage, std::uint32_t id);
// The raw-data blocks (null included) and blob ids an object's members hold.
void enumRawDataAndBlobs(OdbStorageImp& storage, OdbObject* object, std::vector<void*>& raws,
                         std::vector<std::uint32_t>& blobs);
// The bodies of every pending image, newest first.
std::vector<void*> pendingImages(OdbStorageImp& storage);

// Blob changes of the calling thread's transaction (the blob log side calls
// these): aCreateBlob, aDeleteBlob, aModifyBlobControlInfo with the blob's
// size entry before it changes.
void recordBlobImage(OdbStorageImp& storage, OdbThreadAtStorage& tas, OdbTxnAction action, std::uint32_t blobId);

// A blob change outside a transaction: the storage's error event (code 5)
// and OdbExceptionBase with the text.
void requireBlobTransaction(OdbStorageImp& storage, OdbThreadAtStorage& tas, const char* text);

// The name of a transaction's blob log file: BLOBS/LOG/<TSN mod 256>/<TSN
// div 256>.lgb, both in upper-case hexadecimal.
String::String blobLogNameOfTsn(const OdbStorageImp& storage, std::uint32_t tsn);

#ifdef ODB_TEST_HOOKS
// The n-th image that rollbacks apply from now on (1: the next) fails to be
// undone; 0 clears it.
void failUndoOfImage(int n) noexcept;
#endif

}  // namespace Vexil::Odb

#endif
