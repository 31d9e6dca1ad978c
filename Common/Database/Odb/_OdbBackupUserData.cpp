/*
 * Reads, checks and attaches the user-data record that sits between an archive's 24-byte header
 * and its first file record. Each public function opens the archive itself and runs readHeader
 * first, because the length found there tells where the user data ends and the file records begin.
 * Reading and verifying then take the size from recordTotal and hand it to decodeRecord; verifying
 * goes on through the file records without extracting them. Attaching writes a new header, the
 * record and the old file records to a temporary file, then renames it over the archive.
 */
#include "_OdbBackupUserData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Storage/_lzw.h"
#include "Storage/_vsafile.h"
#include "_streams.h"

namespace Vexil::Odb::BackupUserData {

using Storage::VsaFileError;
namespace Vsa = Storage::Vsa;

namespace {

const char kCorruptUserData[] = "User data record is corrupt";
const char kInvalidRecord[] = "Invalid record found.";
const char kInvalidHeader[] = "Invalid file or file header is corrupt";

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// The archive file, read with bounds: every read must lie inside the file.
class ArchiveReader {
public:
  explicit ArchiveReader(const std::string& path) : fPath(path) {
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fFd < 0 || ::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode))
      throw VsaFileError("Cannot open file " + path + ", " + std::strerror(errno ? errno : EINVAL));
    fSize = std::uint64_t(st.st_size);
  }
  ~ArchiveReader() {
    if (fFd >= 0) ::close(fFd);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  std::uint64_t size() const { return fSize; }
  // fault is the message for a range outside the file; a read that fails inside it has its own
  // message.
  void read(std::uint64_t at, void* buffer, std::uint64_t count, const char* fault) {
    // Subtracting instead of adding keeps a huge count from wrapping the test. An empty read
    // exactly at the end passes.
    if (at > fSize || count > fSize - at) throw VsaFileError(fault);
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
      const ssize_t n = ::pread(fFd, p, count, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes here means the file ended before the size taken at opening; going on would loop
      // forever.
      if (n <= 0) throw VsaFileError("Cannot read file " + fPath);
      p += n;
      at += std::uint64_t(n);
      count -= std::uint64_t(n);
    }
  }

private:
  std::string fPath;
  int fFd = -1;
  std::uint64_t fSize = 0;
};

struct ArchiveHeader {
  std::uint8_t bytes[Vsa::kHeaderSize] = {};
  unsigned length = Vsa::kHeaderSize;  // the header with the user-data record
  bool hasUserData() const { return bytes[4] & kHasUserDataFlag; }
};

ArchiveHeader readHeader(ArchiveReader& file) {
  ArchiveHeader h;
  file.read(0, h.bytes, Vsa::kHeaderSize, kInvalidHeader);
  unsigned phase = 0;
  const std::uint32_t sum = Streams::addDwordChecksum(h.bytes, Vsa::kHeaderSize, 0, phase);
  // The length is in the upper 13 bits of a 16-bit field: bytes 0x90 0x12 give 0x1290, which
  // shifted right by 3 is 594.
  h.length = unsigned(h.bytes[6] | h.bytes[7] << 8) >> 3;
  // The sum includes the stored checksum, so an intact header adds up to exactly the seed.
  if (get32(h.bytes) != 0xAA415356u || Vsa::kChecksumSeed - sum != 0 || h.length < Vsa::kHeaderSize)
    throw VsaFileError(kInvalidHeader);
  if (h.length > file.size()) throw VsaFileError(h.hasUserData() ? kCorruptUserData : kInvalidHeader);
  return h;
}

// Decodes the record into `out` (total bytes, which the caller made room
// for). The record's room is the header length after the 24 bytes.
void decodeRecord(ArchiveReader& file, const ArchiveHeader& h, std::uint32_t total, std::uint8_t* out) {
  // recordTotal must have run before: it refuses a header length below 28, which keeps end - at
  // from wrapping below.
  std::uint64_t at = Vsa::kHeaderSize + 4;
  const std::uint64_t end = h.length;
  std::uint32_t done = 0;
  std::vector<std::uint8_t> chunk;
  while (done < total) {
    if (end - at < 4) throw VsaFileError(kCorruptUserData);
    std::uint8_t word[4];
    file.read(at, word, 4, kCorruptUserData);
    at += 4;
    // The low 17 bits hold the length minus one, so 0 means 1 byte and the largest block is 131072
    // bytes. The next 4 bits are the kind.
    const std::uint32_t length = (get32(word) & 0x1FFFF) + 1;
    const std::uint32_t kind = (get32(word) >> 17) & 0xF;
    if (length > end - at) throw VsaFileError(kCorruptUserData);
    chunk.resize(length);
    file.read(at, chunk.data(), length, kCorruptUserData);
    at += length;
    if (kind == Vsa::kBlockStored) {
      if (length > total - done) throw VsaFileError(kCorruptUserData);
      std::memcpy(out + done, chunk.data(), length);
      done += length;
    } else if (kind == Vsa::kBlockLzw) {
      Storage::LZWDecompressor decompressor;
      int n = 0;
      try {
        n = decompressor.decompress(chunk.data(), int(length), out + done, int(total - done));
      } catch (const std::exception&) {
        throw VsaFileError(kCorruptUserData);
      }
      // A block that yields nothing would not move done forward, so it counts as corrupt.
      if (n <= 0) throw VsaFileError(kCorruptUserData);
      done += std::uint32_t(n);
    } else {
      throw VsaFileError(kInvalidRecord);
    }
  }
}

std::uint32_t recordTotal(ArchiveReader& file, const ArchiveHeader& h) {
  if (h.length < Vsa::kHeaderSize + 4) throw VsaFileError(kCorruptUserData);
  std::uint8_t word[4];
  file.read(Vsa::kHeaderSize, word, 4, kCorruptUserData);
  const std::uint32_t total = get32(word);
  // The size comes from the file and callers allocate that many bytes, so it is bounded before it
  // is returned.
  if (total > kMaxRecordSize) throw VsaFileError(kCorruptUserData);
  return total;
}

// Relative, no drive, no "..", no empty or trailing part: what extraction
// may write below its folder.
bool isSafeStoredName(const std::string& stored) {
  std::string name = stored;
  // Backslashes count as separators, so "a\..\b" is refused just like "a/../b".
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/' || name.back() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  bool anyPart = false;
  // The loop runs one past the last character so that the part after the last slash is tested too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') continue;
    const std::string part = name.substr(start, i - start);
    start = i + 1;
    if (part == "..") return false;
    // At least one part must be a real name: "./." has none and is refused.
    if (!part.empty() && part != ".") anyPart = true;
  }
  return anyPart;
}

void verifyRecords(ArchiveReader& file, std::uint64_t at, std::uint32_t maxRecords) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (std::uint32_t records = 0; at < file.size();) {
    // Counting before reading stops the walk at the first record over the limit. A limit of 0
    // accepts only an archive without file records.
    if (++records > maxRecords)
      throw VsaFileError("The archive holds more than " + std::to_string(maxRecords) + " files");
    std::uint8_t header[Vsa::kRecordHeaderSize];
    file.read(at, header, Vsa::kRecordHeaderSize, kInvalidRecord);
    at += Vsa::kRecordHeaderSize;
    unsigned phase = 0;
    // sum and phase are carried on through the name and the payload pieces, so one checksum covers
    // the whole record.
    std::uint32_t sum = Streams::addDwordChecksum(header, Vsa::kRecordHeaderSize, 0, phase);
    const unsigned nameLength = unsigned(header[6] | header[7] << 8);
    std::string name(nameLength, '\0');
    file.read(at, name.data(), nameLength, kInvalidRecord);
    at += nameLength;
    sum = Streams::addDwordChecksum(name.data(), nameLength, sum, phase);
    // An empty name is skipped by extraction; every other must stay inside.
    if (!name.empty() && !isSafeStoredName(name)) throw VsaFileError(kInvalidRecord);
    const std::uint64_t payload = get32(header);
    // The 4 extra bytes are the checksum behind the payload. The 64-bit type keeps the addition
    // from wrapping at the largest 32-bit size.
    if (payload + 4 > file.size() - at) throw VsaFileError(kInvalidRecord);
    // The blocks must tile the payload exactly, each of a known kind.
    std::uint64_t block = at;
    const std::uint64_t end = at + payload;
    while (block < end) {
      if (end - block < 4) throw VsaFileError(kInvalidRecord);
      std::uint8_t word[4];
      file.read(block, word, 4, kInvalidRecord);
      const std::uint32_t kind = (get32(word) >> 17) & 0xF;
      const std::uint64_t length = (get32(word) & 0x1FFFF) + 1;
      // block still points at the block's own word, so 4 bytes come off the room: with 10 bytes
      // left, the data may take at most 6.
      if ((kind != Vsa::kBlockStored && kind != Vsa::kBlockLzw) || length > end - block - 4)
        throw VsaFileError(kInvalidRecord);
      block += 4 + length;
    }
    // The payload is summed in pieces of up to 64 KB, so the memory needed does not grow with the
    // size of the file record.
    for (std::uint64_t left = payload; left > 0;) {
      const std::uint64_t n = left < buffer.size() ? left : buffer.size();
      file.read(at, buffer.data(), n, kInvalidRecord);
      sum = Streams::addDwordChecksum(buffer.data(), unsigned(n), sum, phase);
      at += n;
      left -= n;
    }
    std::uint8_t stored[4];
    file.read(at, stored, 4, kInvalidRecord);
    at += 4;
    if (get32(stored) != Vsa::kChecksumSeed - sum) throw VsaFileError("Invalid checksum for file " + name);
  }
}

void writeAll(int fd, const void* data, std::size_t size, const std::string& path) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw VsaFileError("Cannot write file " + path);
    p += n;
    size -= std::size_t(n);
  }
}

}  // namespace

// Returns 0 without a record or for an empty one. A result above capacity means nothing was
// copied, so callers must compare before using the buffer.
std::uint32_t read(const std::string& archivePath, void* buffer, std::uint32_t capacity) {
  ArchiveReader file(archivePath);
  const ArchiveHeader h = readHeader(file);
  if (!h.hasUserData()) return 0;
  const std::uint32_t total = recordTotal(file, h);
  if (total > capacity) return total;
  // Decoding into a separate vector leaves the caller's buffer unchanged when a corrupt block
  // throws halfway.
  std::vector<std::uint8_t> data(total);
  decodeRecord(file, h, total, data.data());
  if (total) std::memcpy(buffer, data.data(), total);
  return total;
}

void verifyArchive(const std::string& archivePath, std::uint32_t maxRecords) {
  ArchiveReader file(archivePath);
  const ArchiveHeader h = readHeader(file);
  if (h.hasUserData()) {
    const std::uint32_t total = recordTotal(file, h);
    std::vector<std::uint8_t> data(total);
    // The decoded bytes are dropped; decoding them without an exception is the check.
    decodeRecord(file, h, total, data.data());
  }
  verifyRecords(file, h.length, maxRecords);
}

void attach(const std::string& archivePath, const void* data, std::uint32_t size) {
  ArchiveReader file(archivePath);
  ArchiveHeader h = readHeader(file);
  // A record can only be added to a bare 24-byte header, not replaced or extended.
  if (h.hasUserData() || h.length != Vsa::kHeaderSize) throw VsaFileError("The archive has a user-data record");
  if (size > kMaxRecordSize) throw VsaFileError(kCorruptUserData);
  std::vector<std::uint8_t> record(4);
  put32(record.data(), size);
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t n = size - done < Vsa::kBlockMax ? size - done : Vsa::kBlockMax;
    std::uint8_t word[4];
    // Length minus one goes into the low 17 bits and the kind above them, as decodeRecord takes
    // them apart.
    put32(word, (n - 1) | Vsa::kBlockStored << 17);
    record.insert(record.end(), word, word + 4);
    record.insert(record.end(), p + done, p + done + n);
    done += n;
  }
  const std::size_t length = Vsa::kHeaderSize + record.size();
  // The header field has 13 bits for the length, so 8191 is the limit. A 562-byte record in one
  // block needs 24 + 4 + 4 + 562 = 594.
  if (length > 0x1FFF) throw VsaFileError(kCorruptUserData);
  h.bytes[4] |= kHasUserDataFlag;
  h.bytes[6] = std::uint8_t(length << 3);
  h.bytes[7] = std::uint8_t(length << 3 >> 8);
  // The checksum field must be zero while the header is summed; storing seed minus sum then makes
  // readHeader's total equal the seed.
  put32(h.bytes + 12, 0);
  unsigned phase = 0;
  put32(h.bytes + 12, Vsa::kChecksumSeed - Streams::addDwordChecksum(h.bytes, Vsa::kHeaderSize, 0, phase));

  // The temporary file is in the archive's own folder, so the rename stays on one file system and
  // replaces the archive in one step.
  std::string temp = archivePath + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw VsaFileError("Cannot create file " + temp);
  try {
    writeAll(fd, h.bytes, Vsa::kHeaderSize, temp);
    writeAll(fd, record.data(), record.size(), temp);
    std::vector<std::uint8_t> rest(64 * 1024);
    // File records are copied byte for byte. Their checksums do not cover the header or their
    // position, so they still hold after the shift.
    for (std::uint64_t at = Vsa::kHeaderSize; at < file.size();) {
      const std::uint64_t n = file.size() - at < rest.size() ? file.size() - at : rest.size();
      file.read(at, rest.data(), n, kInvalidRecord);
      writeAll(fd, rest.data(), n, temp);
      at += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw VsaFileError("Cannot write file " + temp);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), archivePath.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw VsaFileError("Cannot write file " + archivePath);
  }
}

}  // namespace Vexil::Odb::BackupUserData
