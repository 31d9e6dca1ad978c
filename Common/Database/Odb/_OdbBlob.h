// Blobs: files of arbitrary bytes that belong to one persistent object. The
// object holds only the blob's 3-byte id in an OdbBlob member; the bytes live
// in a file below the storage's BLOBS folder at a path that follows from the
// id (_OdbBlobManager.h). Every read and write goes through OdbBlobStream;
// before a byte of an existing blob changes, the calling thread's blob
// transaction saves the old bytes in its blob log (_OdbBlobLog.h).
//
// Blob sizes and stream positions stay below 2 GB: a position or size past
// 0x7FFFFFFF is refused with OdbBlobError rather than wrapped.
#pragma once

#include <cstdint>

#include "_OdbClassDef.h"
#include "_OdbException.h"
#include "_streams.h"
#include "_string.h"
#include "_vector.h"

namespace Vexil::Odb {

class OdbStorage;
class OdbBlobManager;

// Every file failure of blobs, the blob manager and the blob log.
class OdbBlobError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

#pragma pack(push, 1)
// A cell of the blob map's cube: the three coordinates, which are also the
// three folder levels of the blob's file. All zero: no blob.
struct OdbBlobId {
  std::uint8_t dir1 = 0;
  std::uint8_t dir2 = 0;
  std::uint8_t file = 0;

  bool allocated() const { return dir1 || dir2 || file; }
  std::uint32_t toUInt() const { return std::uint32_t(dir1) << 16 | std::uint32_t(dir2) << 8 | file; }
  static OdbBlobId fromUInt(std::uint32_t n) {
    return OdbBlobId{std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
  }
  bool operator==(const OdbBlobId& other) const = default;
};

// The blob member of a persistent object (4 bytes in the object's image).
// Construction inside a storage allocates a blob (an empty file); the
// destructor deletes it when the transaction commits. Copy assignment is the
// field transfer of the thread's transfer mode (_OdbTransfer.h).
class OdbBlob {
public:
  OdbBlob();
  // The prototype's constructor: touches no storage.
  explicit OdbBlob(OdbVtblTag) {}
  OdbBlob(const OdbBlob&) = delete;
  // A member whose object is destroyed: its blob goes with the commit.
  ~OdbBlob();
  OdbBlob& operator=(const OdbBlob& source) {
    transfer(*this, source);
    return *this;
  }

  // Takes a new blob id (and an empty file) in the member's storage.
  void allocate();
  // The size the blob map records.
  std::uint32_t getSize() const;
  OdbBlobId getId() const { return fid; }
  String::String getFileName() const;
  // The storage holding the member, null outside every storage.
  OdbStorage* storage() const;
  OdbBlobManager& manager() const;

  // The field visitor of blob members: destination is the member written
  // to, source the one read from.
  static void transfer(OdbBlob& destination, const OdbBlob& source);

  OdbBlobId fid;
  std::uint8_t fPad = 0;
};
#pragma pack(pop)

static_assert(sizeof(OdbBlobId) == 3);
static_assert(sizeof(OdbBlob) == 4);

// Mode tmEnumBlobs: the ids of the blob members an object holds.
class OdbBlobIdList : public Containers::Vector<OdbBlobId> {};

// A stream over one blob's file. Writes and size changes log the old bytes
// first and keep the blob map's size up to date.
class OdbBlobStream : public Streams::SizedStream {
public:
  // Opens the blob's file for reading and writing: written through in the
  // server build, synced by the commit in the client build.
  explicit OdbBlobStream(OdbBlob& blob);
  // Opens it for reading only.
  explicit OdbBlobStream(const OdbBlob& blob);
  ~OdbBlobStream() override;
  OdbBlobStream(const OdbBlobStream&) = delete;
  OdbBlobStream& operator=(const OdbBlobStream&) = delete;

  // One read at the current position: the count, 0 at the end, -1 on
  // failure. A buffer in storage memory is made writable first.
  int read(void* buffer, int count) override;
  int write(const void* data, int count) override;
  // origin 0 start, 1 current, 2 end (other values count as 0); the new
  // position, -1 when it would lie before the start.
  int seek(int offset, int origin) override;
  void setSize(int newSize) override;

  bool isValid() const { return fFile >= 0; }
  const OdbBlob& blob() const { return *fBlob; }

#ifdef ODB_TEST_HOOKS
  // Writes to blob files fail with this error (ENOSPC, say) while it is
  // not 0.
  static void setFailWrites(int error) noexcept;
#endif

private:
  void open(bool writable);

  const OdbBlob* fBlob;
  int fFile = -1;
  std::int64_t fPos = 0;
};

}  // namespace Vexil::Odb
