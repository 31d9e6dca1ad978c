// Synchronised blobs: a synchronised object that owns one blob of the object
// database, kept in the synchronised blob file format (_SyncBlobFormat.h)
// so that only the 4 KB blocks a writer changed travel between client and
// server. Every read and write of the content goes through SyncBlobStream
// (_SyncBlobStream.h).
//
// Image (after the 12-byte object header): the 28-byte SyncObject part, the
// blob's 3-byte id, one pad byte.
//
// The field transfer (operator=) acts by the thread's transfer mode: the
// blob id is collected (mode 2), the changed pieces are sent and their marks
// cleared (3), received pieces are applied without marks (6), or the whole
// content is copied and marked (8, 9). It and the upgrade of version-0
// objects are build-specific (_SyncBlobClient.cpp in the client build).
#pragma once

#include <cstdint>

#include "_OdbBlob.h"
#include "_OdbException.h"
#include "_SyncObject.h"

namespace Vexil::Debug {
class DbgGroupRegister;
}

namespace Vexil::Sync {

// Every failure of the blob layer that is not the object database's own.
class SyncBlobError : public Odb::OdbExceptionBase {
public:
  explicit SyncBlobError(const char* message);
  SyncBlobError(const SyncBlobError& other);
  ~SyncBlobError() override;
};

// A stream whose blob file is not open (a rollback dropped it).
class SyncBlobInvalid : public SyncBlobError {
public:
  explicit SyncBlobInvalid(const char* message);
  SyncBlobInvalid(const SyncBlobInvalid& other);
  ~SyncBlobInvalid() override;
};

#pragma pack(push, 1)
class SyncBlob : public SyncObject {
  ODB_DECLARE_CLASS(SyncBlob)

public:
  // Both allocate the blob (an empty file) in the object's storage.
  SyncBlob();
  explicit SyncBlob(std::uint32_t groupId);
  explicit SyncBlob(Odb::OdbVtblTag tag) : SyncObject(tag), fBlob(tag) {}
  // The blob's id and file go with the commit.
  ~SyncBlob() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // The field transfer by the thread's transfer mode.
  SyncBlob& operator=(const SyncBlob& source);

  Odb::OdbBlob& getBlob() { return fBlob; }
  const Odb::OdbBlob& getBlob() const { return fBlob; }

  // Version 0 held a plain blob: it is rewritten in the synchronised format
  // with every block marked.
  static void postUpgrade(OdbObject* object, std::uint32_t oldVersion);

private:
  friend struct SyncBlobLayout;
  Odb::OdbBlob fBlob;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct SyncBlobLayout {
  static constexpr std::size_t blob = offsetof(SyncBlob, fBlob);
};
#pragma GCC diagnostic pop
static_assert(SyncBlobLayout::blob == 32, "the blob id at wire offset 28");
static_assert(sizeof(SyncBlob) == 36, "32-byte wire image + 4 for the 64-bit table pointer");

// The trace group of the synchronised blob units ("SYBLB:" lines).
Debug::DbgGroupRegister& syncBlobTraceGroup();
#define SYBLB_TRACE(level, ...) VTRACE_GROUP(::Vexil::Sync::syncBlobTraceGroup(), level, __VA_ARGS__)

}  // namespace Vexil::Sync
