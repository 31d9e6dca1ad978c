/*
 * Keeps a log whose newest entries are separate objects and whose older ones sit in packed chunks.
 * An append adds an element to the active list; when that list reaches ELEMS_PER_BLOB, its entries
 * are written as binary records into a new blob and the list is emptied. Reading reverses this:
 * the index selects the active list or a chunk, and a chunk is unpacked and walked record by
 * record. The writer in the SyncLogBlob constructor and the reader in getItem share one record
 * format, so they must change together.
 */
#include "DbLog.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Storage/_vsafile.h"
#include "SyncBlobContent.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncGroupId;

ODB_REGISTER_CLASS(SyncLogElem, SyncObject, 0)
ODB_REGISTER_CLASS(SyncLogBlob, SyncBlob, 0)
ODB_REGISTER_CLASS_EX(SyncRawLog, "SyncRawLog", "SyncObject", SyncRawLog::kClassVersion, nullptr,
                      &SyncRawLog::postUpgrade, 100, 0)

namespace {

constexpr const char* kRecordName = "rawlog";
// Six 32-bit numbers precede the text: day, milliseconds, kind, extra, account id and text length,
// so 6 * 4 = 24 bytes.
constexpr std::size_t kRecordHeader = 24;

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Starts at the highest byte, p[3], and shifts down to p[0]. The cast to uint8_t matters where
// char is signed: without it a byte such as 0xFF would be sign-extended and overwrite the higher
// bits.
std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
  return v;
}

// A chunk holds ELEMS_PER_BLOB entries of a 24-byte head and a line of
// text; 64 MiB leaves 32 KiB for each line, hundreds of times what the log
// writes. The chunk comes from the server and is read in memory, so no
// more than that is ever unpacked.
constexpr Vexil::Storage::VsaLimits kChunkLimits{64u << 20, 64u << 20, 1};

// The "rawlog" record of a chunk; empty when the chunk has none.
std::string readChunkRecord(const SyncLogBlob* chunk) {
  std::string data;
  std::unique_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(chunk);
  Vexil::Storage::VsaFile archive(stream.get(), false);
  archive.extractEntry(kRecordName, data, kChunkLimits);
  return data;
}

}  // namespace

// ---- SyncLogElem ----

SyncLogElem::SyncLogElem(std::uint32_t g, const GDateTime& time, const std::string& text, std::int32_t kind,
                         std::int32_t extra, std::uint32_t accountId)
    : SyncObject(g) {
  beginModify();
  fTime = time;
  fText = text;
  fKind = kind;
  fExtra = extra;
  fAccountId = accountId;
  markModified();
}

void SyncLogElem::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<SyncLogElem*>(source);
  fTime = s->fTime;
  fText = s->fText;
  fKind = s->fKind;
  fExtra = s->fExtra;
  fAccountId = s->fAccountId;
}

void SyncLogElem::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<SyncLogElem*>(destination);
  d->fTime = fTime;
  d->fText = fText;
  d->fKind = fKind;
  d->fExtra = fExtra;
  d->fAccountId = fAccountId;
}

// ---- SyncLogBlob ----

// The records are built in memory and stored as the archive's one record:
// no temporary file is involved.
SyncLogBlob::SyncLogBlob(std::uint32_t g, const Vexil::Odb::OdbPtrVector<SyncLogElem, 1>& elements) : SyncBlob(g) {
  std::vector<char> records;
  for (std::uint32_t i = 0; i < elements.size(); ++i) {
    const SyncLogElem* e = elements.at(i);
    if (!e) continue;
    const GDateTime time = e->time();
    const std::string text = e->text();
    // The order of these writes fixes the offsets getItem reads: day at 0, milliseconds at 4, kind
    // at 8, extra at 12, account id at 16 and length at 20.
    putU32(records, std::uint32_t(time.dayNumber()));
    putU32(records, std::uint32_t(time.msOfDay()));
    putU32(records, std::uint32_t(e->kind()));
    putU32(records, std::uint32_t(e->extra()));
    putU32(records, e->accountId());
    putU32(records, std::uint32_t(text.size()));
    records.insert(records.end(), text.begin(), text.end());
  }
  // The archive works on this stream through a plain pointer. Declared first, the stream is
  // destroyed last and outlives the archive.
  std::unique_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(this);
  Vexil::Storage::VsaFile archive(stream.get(), true);
  archive.addBuffer(records.data(), unsigned(records.size()), kRecordName);
}

// ---- SyncRawLog ----

SyncRawLog::SyncRawLog(std::uint32_t g) : SyncObject(g) {}

void SyncRawLog::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<SyncRawLog*>(source);
  fBlobs = s->fBlobs;
  fActive = s->fActive;
}

void SyncRawLog::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<SyncRawLog*>(destination);
  d->fBlobs = fBlobs;
  d->fActive = fActive;
}

void SyncRawLog::append(std::int32_t kind, const std::string& text, std::uint32_t accountId, std::int32_t extra) {
  beginModify();
  // Holds between calls because the list is emptied below as soon as it reaches the limit.
  VEXIL_ASSERT(fActive.size() < ELEMS_PER_BLOB, "active.size()<ELEMS_PER_BLOB");
  fActive.append(new (storage()) SyncLogElem(groupId(), GDateTime::now(), text, kind, extra, accountId));
  if (fActive.size() == ELEMS_PER_BLOB) {
    // A fresh SyncGroupId object supplies the chunk's group number, so no two chunks are put in
    // the same group here.
    const std::uint32_t g = (new (storage()) SyncGroupId())->getId();
    // The blob has to be built before the clear, since its constructor reads the entries from the
    // active list.
    fBlobs.append(new (storage()) SyncLogBlob(g, fActive));
    fActive.clear();
  }
  markModified();
  if (Vexil::Odb::OdbStorage* store = storage())
    store->raiseEvent(getId(), kRawLogChangedEvent, std::intptr_t(getId()), 0);
}

// Each chunk counts as full: 3 chunks and 10 active entries give 3 * 2048 + 10 = 6154.
std::uint32_t SyncRawLog::count() const { return fBlobs.size() * ELEMS_PER_BLOB + fActive.size(); }

void SyncRawLog::getItem(std::uint32_t index, std::string& text, GDateTime& time, std::int32_t& kind,
                         std::uint32_t& accountId, std::int32_t& extra) const {
  const RawLogItem item = getItem(index);
  text = item.text;
  time = item.time;
  kind = item.kind;
  accountId = item.accountId;
  extra = item.extra;
}

RawLogItem SyncRawLog::getItem(std::uint32_t index) const {
  VEXIL_ASSERT(index < count(), "index<count()");
  RawLogItem item;
  // Indexes below this number lie in chunks. With 2 chunks it is 4096, so index 5000 is active
  // entry 904.
  const std::uint32_t packed = fBlobs.size() * ELEMS_PER_BLOB;
  if (index >= packed) {
    const SyncLogElem* e = fActive.at(index - packed);
    if (!e) return item;
    item.text = e->text();
    item.time = e->time();
    item.kind = e->kind();
    item.accountId = e->accountId();
    item.extra = e->extra();
    return item;
  }
  // With 3 chunks, index 5000 is in chunk 5000 / 2048 = 2, at record 5000 % 2048 = 904.
  const SyncLogBlob* chunk = fBlobs.at(index / ELEMS_PER_BLOB);
  if (!chunk) return item;
  const std::string data = readChunkRecord(chunk);
  // Skips the records before the wanted one; a record that runs past the
  // end of the file leaves the entry empty.
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i <= index % ELEMS_PER_BLOB; ++i) {
    // Both checks compare against the bytes left. Since pos never passes data.size(), the
    // subtraction cannot wrap, and a huge stored length is rejected without being added to pos
    // first.
    if (data.size() - pos < kRecordHeader) return item;
    const char* r = data.data() + pos;
    const std::uint32_t n = getU32(r + 20);
    if (data.size() - pos - kRecordHeader < n) return item;
    if (i == index % ELEMS_PER_BLOB) {
      item.time = GDateTime::fromParts(std::int32_t(getU32(r)), std::int32_t(getU32(r + 4)));
      item.kind = std::int32_t(getU32(r + 8));
      item.extra = std::int32_t(getU32(r + 12));
      item.accountId = getU32(r + 16);
      item.text.assign(r + kRecordHeader, n);
    }
    pos += kRecordHeader + n;
  }
  return item;
}

void SyncRawLog::moveToGroup(std::uint32_t g) {
  setGroupId(g);
  for (std::uint32_t i = 0; i < fActive.size(); ++i)
    if (SyncLogElem* e = fActive.at(i)) e->setGroupId(g);
}

void SyncRawLog::discard() {
  beginModify();
  // Has to precede the delete: emptying the list here is what keeps the chunks from going with the
  // log.
  fBlobs.setSizeDiscard(0);
  markModified();
  // No member may be used after this, and the caller's pointer is no longer valid.
  delete this;
}

void SyncRawLog::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* log = static_cast<SyncRawLog*>(object);
  log->fBlobs.fixup();
  log->fActive.fixup();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The packed fields follow one another: the time takes 8 bytes from 32, the text 4 from 40, and
// the numbers start at 44.
struct LogLayout {
  static_assert(offsetof(SyncLogElem, fTime) == 32 && offsetof(SyncLogElem, fText) == 40 &&
                offsetof(SyncLogElem, fKind) == 44 && offsetof(SyncLogElem, fAccountId) == 52);
  static_assert(offsetof(SyncRawLog, fBlobs) == 32 && offsetof(SyncRawLog, fActive) == 44);
};
#pragma GCC diagnostic pop
