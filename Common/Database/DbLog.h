// A project's change log: short, formatted entries with their time, kind
// and account. New entries are synchronised objects of their own; every
// 2048 entries are packed into one blob (a Vsa archive holding the file
// "rawlog" of fixed records) that never changes again and lives in a group
// of its own, so a client fetches each chunk once.
#pragma once

#include <cstdint>
#include <string>

#include "PackedValues.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_SyncBlob.h"
#include "_SyncObject.h"

class SyncLogBlob;
class SyncLogElem;

// Model event raised on the log's id after each append.
constexpr int kRawLogChangedEvent = 4204;

#pragma pack(push, 1)

// One entry not yet packed.
class SyncLogElem : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(SyncLogElem)

public:
  SyncLogElem(std::uint32_t g, const Vexil::DateTime::GDateTime& time, const std::string& text, std::int32_t kind,
              std::int32_t extra, std::uint32_t accountId);
  explicit SyncLogElem(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~SyncLogElem() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::DateTime::GDateTime time() const { return fTime; }
  std::string text() const { return fText.c_str() ? fText.c_str() : ""; }
  std::int32_t kind() const { return fKind; }
  std::int32_t extra() const { return fExtra; }
  std::uint32_t accountId() const { return fAccountId; }

private:
  friend struct LogLayout;
  PackedDateTime fTime;
  Vexil::Odb::OdbString fText;
  std::int32_t fKind;
  std::int32_t fExtra;
  std::uint32_t fAccountId;
};

// One packed chunk of 2048 entries.
class SyncLogBlob : public Vexil::Sync::SyncBlob {
  ODB_DECLARE_CLASS(SyncLogBlob)

public:
  // In group g, holding the elements' records in list order.
  SyncLogBlob(std::uint32_t g, const Vexil::Odb::OdbPtrVector<SyncLogElem, 1>& elements);
  explicit SyncLogBlob(Vexil::Odb::OdbVtblTag tag) : SyncBlob(tag) {}
  ~SyncLogBlob() override = default;

  void copyFrom(OdbObject* source) override { SyncBlob::copyFrom(source); }
  void copyTo(OdbObject* destination) override { SyncBlob::copyTo(destination); }
};

// An entry as read back.
struct RawLogItem {
  std::string text;
  Vexil::DateTime::GDateTime time;
  std::int32_t kind = 0;
  std::uint32_t accountId = 0;
  std::int32_t extra = 0;
};

class SyncRawLog : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(SyncRawLog)

public:
  static constexpr std::uint32_t kClassVersion = 1;
  static constexpr std::uint32_t ELEMS_PER_BLOB = 2048;

  explicit SyncRawLog(std::uint32_t g);
  explicit SyncRawLog(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fBlobs(tag), fActive(tag) {}
  ~SyncRawLog() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // One entry at the current local time; the 2048th unpacked entry packs
  // the active list into a new chunk.
  void append(std::int32_t kind, const std::string& text, std::uint32_t accountId, std::int32_t extra = 0);
  std::uint32_t count() const;
  // Entry `index` (below count()); an entry of a chunk that cannot be read
  // comes back empty.
  RawLogItem getItem(std::uint32_t index) const;
  void getItem(std::uint32_t index, std::string& text, Vexil::DateTime::GDateTime& time, std::int32_t& kind,
               std::uint32_t& accountId, std::int32_t& extra) const;
  // The log and its active entries into g; the chunks keep their groups.
  void moveToGroup(std::uint32_t g);
  // Forgets the chunks (not deleted) and deletes the log with its entries.
  void discard();

  std::uint32_t chunkCount() const { return fBlobs.size(); }
  std::uint32_t activeCount() const { return fActive.size(); }
  SyncLogBlob* chunkAt(std::uint32_t index) const { return fBlobs.at(index); }
  SyncLogElem* activeAt(std::uint32_t index) const { return fActive.at(index); }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct LogLayout;
  Vexil::Odb::OdbPtrVector<SyncLogBlob, 1> fBlobs;
  Vexil::Odb::OdbPtrVector<SyncLogElem, 1> fActive;
};

#pragma pack(pop)

static_assert(sizeof(SyncLogElem) == 56);
static_assert(sizeof(SyncLogBlob) == 36);
static_assert(sizeof(SyncRawLog) == 56);
