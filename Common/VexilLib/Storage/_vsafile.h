// The Vsa archive: a 24-byte header, then one record per file with its
// stored name, its contents in blocks of up to 131072 bytes (LZW-compressed
// or stored) and a checksum. Exported projects, task templates, document
// contents, crash reports and server backups are such archives.
//
// Stored names use '\' as separator inside the archive; on this side of the
// boundary they use '/'. Extraction keeps every file inside its target
// folder: names that are absolute, carry a drive or contain ".." are
// refused, symbolic links in the target are not followed, and a file is
// renamed into place only after its checksum held.
//
// Archives come from other machines and users, and a few bytes of LZW code
// may stand for thousands of output bytes: every extraction is given limits
// on what it may produce, and stops with VsaFileError when one is passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "_events.h"
#include "_exceptions.h"
#include "_string.h"

namespace Vexil::Streams {
class SizedStream;
class InStream;
class OutStream;
}  // namespace Vexil::Streams

namespace Vexil::Storage {

class VsaFileError : public Exceptions::UserExceptionT<int> {
public:
  using UserExceptionT<int>::UserExceptionT;
};

namespace Vsa {
inline constexpr uint32_t kChecksumSeed = 0x565341AA;
inline constexpr unsigned kHeaderSize = 24;
inline constexpr unsigned kRecordHeaderSize = 8;
inline constexpr unsigned kBlockMax = 131072;
inline constexpr uint32_t kBlockStored = 0;
inline constexpr uint32_t kBlockLzw = 1;
// addFile flag: store every block unchanged.
inline constexpr unsigned kFlagNoCompression = 1;
}  // namespace Vsa

// What one extraction may produce. The archive's own numbers decide
// nothing beyond these.
struct VsaLimits {
  uint64_t totalBytes;  // all files together
  uint64_t entryBytes;  // any one file
  uint32_t entryCount;  // records read
};

class VsaFileChunkReader;
class VsaExtractOutput;
class VsaExtractUndo;
struct VsaExtractBudget;

class VsaFile {
public:
  using Str = Vexil::String::String;

  class ErrorHandler;
  class ErrorEvent : public EventSupport::SingleEventBase<ErrorEvent, ErrorHandler> {};
  class ErrorHandler : public EventSupport::EventHandler<ErrorEvent> {
  public:
    // 0 retries the failed step; anything else gives up with VsaFileError.
    virtual int onError(VsaFile& archive, const char* message) = 0;
  };

  class ProgressHandler;
  class ProgressEvent : public EventSupport::SingleEventBase<ProgressEvent, ProgressHandler> {};
  class ProgressHandler : public EventSupport::EventHandler<ProgressEvent> {
  public:
    virtual void onProgress(VsaFile& archive, float percent) = 0;
  };

  // Opens (create false) or creates the archive file; its folder becomes the
  // base directory and is created when missing.
  VsaFile(const Str& fileName, bool create);
  // An archive on the caller's stream, standing at its start; not owned.
  VsaFile(Streams::SizedStream* stream, bool create);
  virtual ~VsaFile();
  VsaFile(const VsaFile&) = delete;
  VsaFile& operator=(const VsaFile&) = delete;

  ErrorEvent& errorEvent() { return fErrorEvent; }
  ProgressEvent& progressEvent() { return fProgressEvent; }
  const Str& fileName() const { return fFileName; }
  // True for an archive being written, false for one being read.
  bool isWriter() const { return fCreate; }
  const Str& baseDirectory() const { return fBaseDir; }
  // Names of files added afterwards are made relative to this folder.
  void setBaseDirectory(const Str& directory);

  // Adds the file at `path` under `storedName`; flags: Vsa::kFlagNoCompression.
  void addFile(const Str& path, const Str& storedName, unsigned flags = 0);
  // Adds the file under its path relative to the base directory.
  void addFileRelative(const Str& path, unsigned flags = 0);
  // Adds every regular file below the folder; symbolic links and other
  // special files are skipped, empty folders leave no trace.
  void addDirectory(const Str& directory, unsigned flags = 0);
  // Adds `size` bytes from memory as one record.
  void addBuffer(const void* data, unsigned size, const Str& storedName, unsigned flags = 0);

  // Writes every record's file below the target folder (created when
  // missing) within the limits. The names and the number of records are
  // checked before anything is written; when the extraction fails later,
  // the files it placed and the folders it made are removed again.
  void extractAll(const Str& targetDirectory, const VsaLimits& limits);
  // Appends the bytes of the first record stored as `storedName` to the
  // open file `fd` (written like an extracted file) or to `data`; false when
  // the archive holds no such record. The records read before it count
  // towards the limit on records. On an error the caller removes what was
  // written.
  bool extractEntry(const Str& storedName, int fd, const VsaLimits& limits);
  bool extractEntry(const Str& storedName, std::string& data, const VsaLimits& limits);

private:
  friend class VsaFileChunkReader;
  friend class VsaExtractOutput;

  void openFileStream(bool create);
  void writeHeader();
  void readHeader();
  void writeRecord(Streams::InStream& source, uint32_t size, const Str& storedName, const Str& displayName,
                   unsigned flags);
  void startExtraction();
  bool extractEntryTo(const Str& storedName, Streams::OutStream& out, const VsaLimits& limits);
  void extractRecord(int targetFd, const Str& targetDir, VsaExtractBudget& budget, VsaExtractUndo& undo);
  // The record's blocks, decoded into `out`, counted against the budget.
  void copyPayload(VsaFileChunkReader& reader, Streams::OutStream& out, VsaExtractBudget& budget);
  void writeBlock(uint32_t type, const void* data, uint32_t length, uint32_t& sum, unsigned& phase,
                  uint32_t& payload);

  // The archive's stream, with the error texts and retries of the format.
  int ask(const char* message);
  [[noreturn]] void fail(const Str& message);
  void readArchive(void* buffer, unsigned count);
  int readSource(Streams::InStream& source, void* buffer, int count, const Str& displayName);
  void writeArchive(const void* data, unsigned count);
  int seekArchive(int offset, int origin);
  int archiveSize();
  void reportProgress();

  ErrorEvent fErrorEvent;
  ProgressEvent fProgressEvent;
  Str fFileName;
  Str fBaseDir;
  uint8_t fHeader[Vsa::kHeaderSize] = {};
  Streams::SizedStream* fStream = nullptr;
  std::unique_ptr<Streams::SizedStream> fOwnedStream;  // a stream we opened ourselves
  bool fCreate;
  unsigned fHeaderLength = Vsa::kHeaderSize;
  int fFirstRecordPos = 0;
  int fArchiveSize = 0;
};

}  // namespace Vexil::Storage
