// The storage tests' classes, folders and child-process runner, compiled
// into this test binary as well (children re-run this binary).
#include "../Storage/StorageTestSupport.cpp"

#include "BlobTestSupport.h"

#include "Tests/Support/CapturingTracer.h"

#include <fstream>
#include <iterator>

namespace BlobTest {

ODB_REGISTER_CLASS(BlobHolder, OdbObject, 1)

void BlobHolder::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<BlobHolder*>(source);
  fValue = s->fValue;
  fBlob = s->fBlob;
}

void BlobHolder::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<BlobHolder*>(destination);
  d->fValue = fValue;
  d->fBlob = fBlob;
}

std::vector<char> pattern(std::size_t n, unsigned seed) {
  std::vector<char> bytes(n);
  // The i / 251 term breaks the 256-byte period that i * 7 alone would have, so a block landing
  // 256 bytes off shows up in a comparison. With seed 1, byte 0 is 13 and byte 256 is 14.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + seed * 13 + i / 251) & 0xFF);
  return bytes;
}

void writeAt(OdbBlob& blob, std::uint32_t pos, const std::vector<char>& bytes) {
  OdbBlobStream stream(blob);
  stream.seek(int(pos), 0);
  stream.writeExact(bytes.data(), unsigned(bytes.size()));
}

std::vector<char> contentOf(const OdbBlob& blob) {
  OdbBlobStream stream(blob);
  std::vector<char> bytes;
  char buffer[4096];
  // A negative result ends the loop just as 0 does, so a failed read shows up as content that is
  // too short.
  for (int n; (n = stream.read(buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<LogRecord> readLog(const std::string& path) {
  const std::vector<char> bytes = fileBytes(path);
  std::vector<LogRecord> records;
  std::size_t pos = 0;
  // A record takes at least its header and four closing bytes, which are skipped here without
  // being checked.
  while (pos + sizeof(OdbBlobLogRecordHeader) + 4 <= bytes.size()) {
    LogRecord r;
    std::memcpy(&r.header, bytes.data() + pos, sizeof r.header);
    pos += sizeof r.header;
    // Only blaModifiedData records are followed by data. For the other actions the size field must
    // not move the position, or the next header would be read from the wrong place.
    const std::size_t n = r.header.action == blaModifiedData ? r.header.size : 0;
    // A record cut off at the end of the file is dropped, and the whole ones before it are still
    // returned.
    if (pos + n + 4 > bytes.size()) break;
    r.data.assign(bytes.begin() + std::ptrdiff_t(pos), bytes.begin() + std::ptrdiff_t(pos + n));
    pos += n + 4;
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace BlobTest
