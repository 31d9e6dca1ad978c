#include "Storage/_vsafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/_platform.h"
#include "Storage/_lzw.h"
#include "_binfile.h"
#include "_debug.h"
#include "_streams.h"

// The archive's log lines keep the group name that trace settings files use.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_Vsapack.cpp", 0);
}

namespace Vexil::Storage {

using namespace Vsa;
using Platforms::Win32Platform;
using Str = VsaFile::Str;

namespace {

const char kInvalidRecord[] = "Invalid record found.";
const char kInvalidHeader[] = "Invalid file or file header is corrupt";

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string text(const Str& s) { return std::string(s.c_str(), s.length()); }

std::string systemText(int error) { return text(Win32Platform::lastErrorText(error)); }

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// Names inside the archive carry '\'.
std::string toStoredName(const Str& name) {
  std::string s = text(name);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The folder names and the file name of a stored name, or false when the
// name would leave the target folder: absolute, with a drive, with "..".
bool splitStoredName(const std::string& stored, std::vector<std::string>& parts) {
  std::string name = stored;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') continue;
    std::string part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.push_back(part);
  }
  return !parts.empty() && name.back() != '/';
}

class MemoryInStream : public Streams::InStream {
public:
  MemoryInStream(const void* data, unsigned size) : fData(static_cast<const uint8_t*>(data)), fSize(size) {}
  int read(void* buffer, int count) override {
    unsigned n = fSize - fPos < static_cast<unsigned>(count) ? fSize - fPos : static_cast<unsigned>(count);
    if (n) std::memcpy(buffer, fData + fPos, n);
    fPos += n;
    return static_cast<int>(n);
  }

private:
  const uint8_t* fData;
  unsigned fSize;
  unsigned fPos = 0;
};

class FdCloser {
public:
  explicit FdCloser(int fd) : fFd(fd) {}
  ~FdCloser() {
    if (fFd >= 0) ::close(fFd);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fFd; }
  void reset(int fd) {
    if (fFd >= 0) ::close(fFd);
    fFd = fd;
  }
  int release() {
    int fd = fFd;
    fFd = -1;
    return fd;
  }

private:
  int fFd;
};

[[noreturn]] void throwOutputError(const std::string& path, int error) {
  throw Streams::StreamError("Cannot open file " + path + ", " + systemText(error));
}

// The folder below `dirFd`, made when missing; links are not followed.
// `created` tells whether this call made it.
int openSubdirectory(int dirFd, const std::string& name, const std::string& path, bool& created) {
  created = false;
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (::mkdirat(dirFd, name.c_str(), 0700) == 0)
      created = true;
    else if (errno != EEXIST)
      throwOutputError(path, errno);
    fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) throwOutputError(path, errno);
  return fd;
}

// The folder `parts[0..count)` below `rootFd`, without making or following
// anything; -1 when it is not there.
int openExistingPath(int rootFd, const std::vector<std::string>& parts, size_t count) {
  int fd = ::dup(rootFd);
  for (size_t i = 0; fd >= 0 && i < count; ++i) {
    int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

std::string limitText(uint64_t n) { return std::to_string(n); }

// A new, private file in `dirFd`; its name goes to `tempName`.
int createTempIn(int dirFd, const std::string& path, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t rnd[6] = {};
    if (::getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd)) {
      for (size_t i = 0; i < sizeof rnd; ++i) rnd[i] = static_cast<uint8_t>((::getpid() + attempt) >> (i % 4));
    }
    char name[32];
    std::snprintf(name, sizeof name, ".vsa%02x%02x%02x%02x%02x%02x.tmp", rnd[0], rnd[1], rnd[2], rnd[3], rnd[4],
                  rnd[5]);
    int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      tempName = name;
      return fd;
    }
    if (errno != EEXIST) throwOutputError(path, errno);
  }
  throwOutputError(path, EEXIST);
}

}  // namespace

// An extracted file being written: writes go through the archive's error
// event ("Cannot write file %s", retry from the first byte not written).
class VsaExtractOutput : public Streams::OutStream {
public:
  VsaExtractOutput(VsaFile& archive, int fd) : fArchive(archive), fFd(fd) {}
  int write(const void* data, int count) override {
    const auto* p = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < count) {
      ssize_t n = ::write(fFd, p + done, static_cast<size_t>(count - done));
      if (n > 0) {
        done += static_cast<int>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      std::string message = "Cannot write file " + text(fArchive.fFileName);
      if (fArchive.ask(message.c_str()) != 0) throw VsaFileError(message);
    }
    return count;
  }

private:
  VsaFile& fArchive;
  int fFd;
};

// Reads one record: its header and name at construction, then the payload;
// finish() checks the checksum when the whole payload was read and moves to
// the next record.
class VsaFileChunkReader {
public:
  explicit VsaFileChunkReader(VsaFile& archive) : fArchive(archive) {
    fArchive.readArchive(fHeader, kRecordHeaderSize);
    fSum = Streams::addDwordChecksum(fHeader, kRecordHeaderSize, 0, fPhase);
    unsigned nameLength = fHeader[6] | fHeader[7] << 8;
    std::string name(nameLength, '\0');
    if (nameLength) fArchive.readArchive(name.data(), nameLength);
    fSum = Streams::addDwordChecksum(name.data(), nameLength, fSum, fPhase);
    fName = name;
    fPayloadPos = fArchive.seekArchive(0, 1);
    // The payload and its checksum must lie inside the archive.
    if (static_cast<int64_t>(fPayloadPos) + payloadLength() + 4 > fArchive.fArchiveSize)
      throw VsaFileError(kInvalidRecord);
  }

  uint32_t payloadLength() const { return get32(fHeader); }
  uint32_t remaining() const { return payloadLength() - fRead; }
  const std::string& name() const { return fName; }

  void read(void* buffer, unsigned count) {
    if (count > remaining()) throw VsaFileError(kInvalidRecord);
    fArchive.readArchive(buffer, count);
    fSum = Streams::addDwordChecksum(buffer, count, fSum, fPhase);
    fRead += count;
  }

  // Moves to the next record without checking this one.
  void skip() { fArchive.seekArchive(static_cast<int>(fPayloadPos + payloadLength() + 4), 0); }

  void finish() {
    int end = static_cast<int>(fPayloadPos + payloadLength());
    fArchive.seekArchive(end, 0);
    if (fRead != payloadLength()) {
      fArchive.seekArchive(end + 4, 0);
      return;
    }
    uint8_t stored[4];
    fArchive.readArchive(stored, 4);
    if (get32(stored) != kChecksumSeed - fSum) throw VsaFileError("Invalid checksum for file " + fName);
  }

private:
  VsaFile& fArchive;
  uint8_t fHeader[kRecordHeaderSize] = {};
  std::string fName;
  int fPayloadPos = 0;
  uint32_t fRead = 0;
  uint32_t fSum = 0;
  unsigned fPhase = 0;
};

// ---- construction -----------------------------------------------------------

VsaFile::VsaFile(const Str& fileName, bool create) : fCreate(create) {
  fFileName = Win32Platform::getFullPathName(fileName, ".");
  fBaseDir = Win32Platform::extractFilePath(fFileName);
  try {
    Win32Platform::forceDirectories(fBaseDir);
  } catch (const Exceptions::ExceptionBase&) {
    // The open below reports the reason.
  }
  openFileStream(create);
  if (create)
    writeHeader();
  else
    readHeader();
}

VsaFile::VsaFile(Streams::SizedStream* stream, bool create) : fStream(stream), fCreate(create) {
  if (create)
    writeHeader();
  else
    readHeader();
}

VsaFile::~VsaFile() = default;

void VsaFile::openFileStream(bool create) {
  auto* stream = create ? new Streams::FileStream(fFileName, BinFiles::kGenericReadWrite, BinFiles::kCreateAlways,
                                                  BinFiles::kShareReadWrite)
                        : new Streams::FileStream(fFileName, BinFiles::kGenericRead, BinFiles::kOpenExisting,
                                                  BinFiles::kShareWrite);
  fOwnedStream.reset(stream);
  fStream = stream;
  while (!stream->file()->open()) {
    std::string message = (create ? "Cannot create file " : "Cannot open file ") + text(fFileName) + ", " +
                          systemText(errno);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
}

void VsaFile::setBaseDirectory(const Str& directory) {
  fBaseDir = Str(withSeparator(text(Win32Platform::getFullPathName(directory, "."))));
}

// ---- header -----------------------------------------------------------------

void VsaFile::writeHeader() {
  std::memset(fHeader, 0, sizeof fHeader);
  fHeader[0] = 0x56;
  fHeader[1] = 0x53;
  fHeader[2] = 0x41;
  fHeader[3] = 0xAA;
  fHeader[6] = static_cast<uint8_t>(kHeaderSize << 3);
  fHeader[7] = static_cast<uint8_t>(kHeaderSize << 3 >> 8);
  unsigned phase = 0;
  put32(fHeader + 12, kChecksumSeed - Streams::addDwordChecksum(fHeader, kHeaderSize, 0, phase));
  writeArchive(fHeader, kHeaderSize);
  int end = seekArchive(0, 1);
  try {
    fStream->setSize(end);
  } catch (const Exceptions::ExceptionBase&) {
    fail("Cannot write file " + fFileName);
  }
}

void VsaFile::readHeader() {
  int pos = seekArchive(0, 1);
  if (archiveSize() - pos < static_cast<int>(kHeaderSize)) throw VsaFileError(kInvalidHeader);
  readArchive(fHeader, kHeaderSize);
  unsigned phase = 0;
  uint32_t sum = Streams::addDwordChecksum(fHeader, kHeaderSize, 0, phase);
  fHeaderLength = (fHeader[6] | fHeader[7] << 8) >> 3;
  if (get32(fHeader) != 0xAA415356u || kChecksumSeed - sum != 0 || fHeaderLength < kHeaderSize)
    throw VsaFileError(kInvalidHeader);
}

// ---- the archive's stream ---------------------------------------------------

int VsaFile::ask(const char* message) {
  VTRACE(1, "%s", message);
  if (ErrorHandler* handler = fErrorEvent.handler()) return handler->onError(*this, message);
  return 2;
}

void VsaFile::fail(const Str& message) {
  VTRACE(1, "%s", message.c_str());
  throw VsaFileError(text(message));
}

void VsaFile::readArchive(void* buffer, unsigned count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int n = fStream->read(p, static_cast<int>(count));
    if (n > 0) {
      p += n;
      count -= static_cast<unsigned>(n);
      continue;
    }
    std::string message = "Cannot read file " + text(fFileName);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
}

int VsaFile::readSource(Streams::InStream& source, void* buffer, int count, const Str& displayName) {
  for (;;) {
    int n = source.read(buffer, count);
    if (n >= 0) return n;
    std::string message = "Cannot read file " + text(displayName.isEmpty() ? fFileName : displayName);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
}

void VsaFile::writeArchive(const void* data, unsigned count) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    int n = fStream->write(p, static_cast<int>(count));
    if (n > 0) {
      p += n;
      count -= static_cast<unsigned>(n);
      continue;
    }
    std::string message = "Cannot write file " + text(fFileName);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
}

int VsaFile::seekArchive(int offset, int origin) {
  int pos = -1;
  int error = 0;
  try {
    pos = fStream->seek(offset, origin);
    error = errno;
  } catch (const Exceptions::ExceptionBase&) {
    error = errno;
  }
  if (pos < 0) fail("Cannot read file " + fFileName + ", " + Str(systemText(error)));
  return pos;
}

int VsaFile::archiveSize() {
  int pos = seekArchive(0, 1);
  int size = seekArchive(0, 2);
  seekArchive(pos, 0);
  return size;
}

void VsaFile::reportProgress() {
  ProgressHandler* handler = fProgressEvent.handler();
  if (!handler) return;
  int pos = seekArchive(0, 1);
  double span = static_cast<double>(fArchiveSize) - fFirstRecordPos;
  float percent = span > 0 ? static_cast<float>((pos - fFirstRecordPos) * 100.0 / span) : 0.0f;
  handler->onProgress(*this, percent);
}

// ---- writing ----------------------------------------------------------------

void VsaFile::addFile(const Str& path, const Str& storedName, unsigned flags) {
  BinFiles::DiskFile file(path, BinFiles::kGenericRead, BinFiles::kOpenExisting, BinFiles::kShareReadWrite);
  while (!file.open()) {
    std::string message = "Cannot open file " + text(path) + ", " + systemText(errno);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
  int size;
  while ((size = file.size()) == -1) {
    std::string message = "Cannot get size of file " + text(path) + ", " + systemText(errno);
    if (ask(message.c_str()) != 0) throw VsaFileError(message);
  }
  Streams::FileStream source(&file);
  writeRecord(source, static_cast<uint32_t>(size), storedName, path, flags);
}

void VsaFile::addBuffer(const void* data, unsigned size, const Str& storedName, unsigned flags) {
  MemoryInStream source(data, size);
  writeRecord(source, size, storedName, storedName, flags);
}

void VsaFile::addFileRelative(const Str& path, unsigned flags) {
  Str full = Win32Platform::getFullPathName(path, ".");
  // A stream archive has no folder of its own: its names stay absolute.
  Str stored = fBaseDir.isEmpty() ? full : Win32Platform::relativePath(full, fBaseDir);
  addFile(full, stored, flags);
}

void VsaFile::addDirectory(const Str& directory, unsigned flags) {
  std::string dir = withSeparator(text(directory));
  DIR* search = ::opendir(dir.c_str());
  if (!search) throw VsaFileError(systemText(errno));
  std::unique_ptr<DIR, int (*)(DIR*)> closer(search, ::closedir);
  while (dirent* entry = ::readdir(search)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    // Links are not followed, and only regular files go in: a planted link
    // must not pull outside files into the archive, nor a FIFO block it.
    if (::fstatat(::dirfd(search), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode))
      addFileRelative(Str(dir + name), 0);
    else if (S_ISDIR(st.st_mode))
      addDirectory(Str(dir + name), flags);
  }
}

void VsaFile::writeBlock(uint32_t type, const void* data, uint32_t length, uint32_t& sum, unsigned& phase,
                         uint32_t& payload) {
  uint8_t header[4];
  put32(header, (length - 1) | type << 17);
  sum = Streams::addDwordChecksum(header, 4, sum, phase);
  sum = Streams::addDwordChecksum(data, length, sum, phase);
  writeArchive(header, 4);
  writeArchive(data, length);
  payload += 4 + length;
}

void VsaFile::writeRecord(Streams::InStream& source, uint32_t size, const Str& storedName, const Str& displayName,
                          unsigned flags) {
  std::string name = toStoredName(storedName);
  if (name.size() > 0xFFFF) throw VsaFileError(kInvalidRecord);
  int recordStart = seekArchive(0, 2);
  try {
    uint8_t header[kRecordHeaderSize] = {};
    header[6] = static_cast<uint8_t>(name.size());
    header[7] = static_cast<uint8_t>(name.size() >> 8);
    unsigned phase = 0;
    uint32_t sum = Streams::addDwordChecksum(header, kRecordHeaderSize, 0, phase);
    sum = Streams::addDwordChecksum(name.data(), static_cast<unsigned>(name.size()), sum, phase);
    writeArchive(header, kRecordHeaderSize);
    writeArchive(name.data(), static_cast<unsigned>(name.size()));

    LZWCompressor compressor;
    std::vector<uint8_t> data(kBlockMax), packed(kBlockMax);
    uint32_t payload = 0;
    uint32_t remaining = size;
    while (remaining > 0) {
      int want = static_cast<int>(remaining < kBlockMax ? remaining : kBlockMax);
      int got = readSource(source, data.data(), want, displayName);
      if (got == 0) {
        std::string message = "Error reading " + text(displayName) + ". System reported invalid file size.";
        ask(message.c_str());
        throw VsaFileError(message);
      }
      remaining -= static_cast<uint32_t>(got);
      int packedSize = -1;
      if (!(flags & kFlagNoCompression)) {
        try {
          packedSize = compressor.compress(data.data(), got, packed.data(), static_cast<int>(kBlockMax));
        } catch (const LZWOutOfBufSpace&) {
          packedSize = -1;
        }
      }
      if (packedSize > 0 && packedSize < got)
        writeBlock(kBlockLzw, packed.data(), static_cast<uint32_t>(packedSize), sum, phase, payload);
      else
        writeBlock(kBlockStored, data.data(), static_cast<uint32_t>(got), sum, phase, payload);
    }

    // The header was summed with a payload length of 0.
    uint8_t check[4];
    put32(check, kChecksumSeed - sum - payload);
    writeArchive(check, 4);
    uint8_t length[4];
    put32(length, payload);
    seekArchive(recordStart, 0);
    writeArchive(length, 4);
  } catch (...) {
    // A half-written record would make every record after it unreadable.
    try {
      fStream->setSize(recordStart);
    } catch (...) {
    }
    throw;
  }
}

// ---- extraction -------------------------------------------------------------

// What an extraction has produced so far.
struct VsaExtractBudget {
  explicit VsaExtractBudget(const VsaLimits& l) : limits(l) {}
  const VsaLimits& limits;
  uint64_t total = 0;
  uint32_t records = 0;
};

// The files an extraction placed and the folders it made below its target,
// removed again (files first, then the folders, deepest first) unless the
// extraction completed. Folders that were there before stay.
class VsaExtractUndo {
public:
  explicit VsaExtractUndo(int targetFd) : fTargetFd(targetFd) {}
  ~VsaExtractUndo() {
    if (fDone) return;
    for (const auto& parts : fFiles) removeBelowTarget(parts, 0);
    for (auto it = fFolders.rbegin(); it != fFolders.rend(); ++it) removeBelowTarget(*it, AT_REMOVEDIR);
    for (const std::string& folder : fMadeTargets) ::rmdir(folder.c_str());
  }
  VsaExtractUndo(const VsaExtractUndo&) = delete;
  VsaExtractUndo& operator=(const VsaExtractUndo&) = delete;

  void placedFile(std::vector<std::string> parts) { fFiles.push_back(std::move(parts)); }
  void madeFolder(std::vector<std::string> parts) { fFolders.push_back(std::move(parts)); }
  // The target itself and the parents made for it, deepest first.
  void madeTargets(std::vector<std::string> folders) { fMadeTargets = std::move(folders); }
  void commit() { fDone = true; }

private:
  void removeBelowTarget(const std::vector<std::string>& parts, int flags) const {
    FdCloser parent(openExistingPath(fTargetFd, parts, parts.size() - 1));
    if (parent.get() >= 0) ::unlinkat(parent.get(), parts.back().c_str(), flags);
  }

  int fTargetFd;
  bool fDone = false;
  std::vector<std::vector<std::string>> fFiles;
  std::vector<std::vector<std::string>> fFolders;
  std::vector<std::string> fMadeTargets;
};

namespace {

class StringOutput : public Streams::OutStream {
public:
  explicit StringOutput(std::string& data) : fData(data) {}
  int write(const void* data, int count) override {
    fData.append(static_cast<const char*>(data), static_cast<size_t>(count));
    return count;
  }

private:
  std::string& fData;
};

// The folders from `path` up to the first one that exists, deepest first.
std::vector<std::string> missingFolders(std::string path) {
  std::vector<std::string> missing;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  while (path.size() > 1 && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    missing.push_back(path);
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;
    path.erase(slash == 0 ? 1 : slash);
  }
  return missing;
}

}  // namespace

void VsaFile::startExtraction() {
  fFirstRecordPos = seekArchive(static_cast<int>(fHeaderLength), 0);
  fArchiveSize = archiveSize();
}

void VsaFile::extractAll(const Str& targetDirectory, const VsaLimits& limits) {
  startExtraction();
  // Every name and the number of records are checked before anything is
  // written, so such an archive leaves no trace at all.
  uint32_t records = 0;
  while (seekArchive(0, 1) < fArchiveSize) {
    VsaFileChunkReader reader(*this);
    if (++records > limits.entryCount)
      fail("The archive holds more than " + Str(limitText(limits.entryCount)) + " files");
    std::vector<std::string> parts;
    if (!reader.name().empty() && !splitStoredName(reader.name(), parts)) fail(kInvalidRecord);
    reader.skip();
  }
  seekArchive(fFirstRecordPos, 0);

  Str target = Win32Platform::getFullPathName(targetDirectory, ".");
  std::vector<std::string> madeTargets = missingFolders(text(target));
  Win32Platform::forceDirectories(target);
  FdCloser targetFd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (targetFd.get() < 0) throwOutputError(text(target), errno);
  VsaExtractUndo undo(targetFd.get());
  undo.madeTargets(std::move(madeTargets));

  VsaExtractBudget budget(limits);
  if (ProgressHandler* handler = fProgressEvent.handler()) handler->onProgress(*this, 0.0f);
  while (seekArchive(0, 1) < fArchiveSize) extractRecord(targetFd.get(), target, budget, undo);
  undo.commit();
}

bool VsaFile::extractEntry(const Str& storedName, int fd, const VsaLimits& limits) {
  VsaExtractOutput output(*this, fd);
  return extractEntryTo(storedName, output, limits);
}

bool VsaFile::extractEntry(const Str& storedName, std::string& data, const VsaLimits& limits) {
  StringOutput output(data);
  return extractEntryTo(storedName, output, limits);
}

bool VsaFile::extractEntryTo(const Str& storedName, Streams::OutStream& out, const VsaLimits& limits) {
  startExtraction();
  const std::string wanted = toStoredName(storedName);
  VsaExtractBudget budget(limits);
  while (seekArchive(0, 1) < fArchiveSize) {
    VsaFileChunkReader reader(*this);
    if (++budget.records > limits.entryCount)
      fail("The archive holds more than " + Str(limitText(limits.entryCount)) + " files");
    if (reader.name() != wanted) {
      reader.skip();
      continue;
    }
    copyPayload(reader, out, budget);
    reader.finish();
    return true;
  }
  return false;
}

void VsaFile::copyPayload(VsaFileChunkReader& reader, Streams::OutStream& out, VsaExtractBudget& budget) {
  const VsaLimits& limits = budget.limits;
  uint64_t entry = 0;
  std::unique_ptr<LZWFileDecompressor> decompressor;
  std::vector<uint8_t> data, unpacked;
  while (reader.remaining() > 0) {
    if (reader.remaining() < 4) fail(kInvalidRecord);
    uint8_t header[4];
    reader.read(header, 4);
    uint32_t word = get32(header);
    uint32_t length = (word & 0x1FFFF) + 1;
    uint32_t type = (word >> 17) & 0xF;
    if (length > reader.remaining()) fail(kInvalidRecord);
    data.resize(length);
    reader.read(data.data(), length);
    reportProgress();

    // What this record and the whole extraction may still produce.
    const uint64_t entryLeft = entry < limits.entryBytes ? limits.entryBytes - entry : 0;
    const uint64_t totalLeft = budget.total < limits.totalBytes ? limits.totalBytes - budget.total : 0;
    const uint64_t allowed = entryLeft < totalLeft ? entryLeft : totalLeft;
    const auto overLimit = [&]() -> Str {
      if (entryLeft <= totalLeft)
        return "File " + Str(reader.name()) + " in the archive is larger than " +
               Str(limitText(limits.entryBytes)) + " bytes";
      return "The files in the archive come to more than " + Str(limitText(limits.totalBytes)) + " bytes";
    };
    uint64_t produced = 0;
    if (type == kBlockStored) {
      if (length > allowed) fail(overLimit());
      out.writeExact(data.data(), length);
      produced = length;
    } else if (type == kBlockLzw) {
      if (!decompressor) {
        decompressor = std::make_unique<LZWFileDecompressor>(&out);
        unpacked.resize(kBlockMax);
      }
      // A block stands for at most kBlockMax bytes of its file; more is a
      // damaged (or crafted) block, not a big file.
      decompressor->setOutputLimit(allowed < kBlockMax ? allowed : kBlockMax);
      int n = 0;
      try {
        n = decompressor->decompress(data.data(), static_cast<int>(length), unpacked.data(),
                                     static_cast<int>(kBlockMax));
      } catch (const LZWOutputLimit&) {
        fail(allowed < kBlockMax ? overLimit() : Str(kInvalidRecord));
      } catch (const LZWError& e) {
        // Damaged compressed data is a damaged archive to the caller.
        fail(e.what());
      }
      out.writeExact(unpacked.data(), static_cast<unsigned>(n));
      produced = static_cast<uint64_t>(n);
    } else {
      fail(kInvalidRecord);
    }
    entry += produced;
    budget.total += produced;
  }
}

void VsaFile::extractRecord(int targetFd, const Str& targetDir, VsaExtractBudget& budget, VsaExtractUndo& undo) {
  VsaFileChunkReader reader(*this);
  if (reader.name().empty()) {
    reader.finish();
    return;
  }
  std::vector<std::string> parts;
  if (!splitStoredName(reader.name(), parts)) fail(kInvalidRecord);

  std::string path = withSeparator(text(targetDir));
  FdCloser dirFd(-1);
  int parent = targetFd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += parts[i] + "/";
    bool created = false;
    dirFd.reset(openSubdirectory(parent, parts[i], path, created));
    parent = dirFd.get();
    if (created) undo.madeFolder(std::vector<std::string>(parts.begin(), parts.begin() + long(i) + 1));
  }
  const std::string& leaf = parts.back();
  path += leaf;

  // The file appears under its name only once its checksum held.
  std::string tempName;
  FdCloser out(createTempIn(parent, path, tempName));
  try {
    VsaExtractOutput output(*this, out.get());
    copyPayload(reader, output, budget);
    if (::close(out.release()) != 0) {
      int error = errno;
      std::string message = "Cannot write file " + text(fFileName);
      VTRACE(1, "%s, %s", message.c_str(), systemText(error).c_str());
      throw VsaFileError(message);
    }
    reader.finish();
    if (::renameat(parent, tempName.c_str(), parent, leaf.c_str()) != 0) throwOutputError(path, errno);
    undo.placedFile(parts);
  } catch (...) {
    ::unlinkat(parent, tempName.c_str(), 0);
    throw;
  }
}

}  // namespace Vexil::Storage
