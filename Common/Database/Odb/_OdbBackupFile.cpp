/*
 * Reads the descriptive header of a backup archive on opening, and restores the archive into a
 * folder after checking it. The constructor opens the archive through the base class, then has
 * BackupUserData read the same path again to fill fHeader, from which the getters decode
 * little-endian numbers and bounded texts. During extraction the object is its own progress
 * handler: it passes the percentage on to the restore handler and turns a refusal into an
 * exception.
 */
#include "_OdbBackupFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "_OdbBackupUserData.h"

namespace Vexil::Odb {

namespace {

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A text field that need not be terminated: it ends at its size.
std::string fieldText(const std::uint8_t* p, unsigned size) {
  const auto* end = std::find(p, p + size, std::uint8_t(0));
  return std::string(reinterpret_cast<const char*>(p), std::size_t(end - p));
}

void putText(std::uint8_t* p, unsigned size, const std::string& text) {
  // One byte stays for the terminating zero.
  std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), size - 1));
}

// Stops an extraction whose handler said so.
class RestoreStopped : public Storage::VsaFileError {
public:
  RestoreStopped() : VsaFileError("The restore was stopped") {}
};

}  // namespace

OdbBackupFile::OdbBackupFile(const Str& path) : VsaFile(path, false) {
  progressEvent().setHandler(this);
  fHeader.fill(0);
  // The header is the user-data record; without one, or with a larger one,
  // it stays zero.
  BackupHeader read{};
  // The full record size comes back even when it exceeds kHeaderSize; the buffer is then left
  // untouched.
  const std::uint32_t size = BackupUserData::read(std::string(fileName().c_str(), fileName().length()),
                                                  read.data(), kHeaderSize);
  // A shorter record fills only the front; the zeros behind it make missing numbers 0 and missing
  // texts empty.
  if (size > 0 && size <= kHeaderSize) std::copy(read.begin(), read.begin() + size, fHeader.begin());
}

OdbBackupFile::~OdbBackupFile() { progressEvent().setHandler(nullptr); }

std::uint32_t OdbBackupFile::backupDay() const { return get32(fHeader.data() + kDayOffset); }
std::uint32_t OdbBackupFile::backupMs() const { return get32(fHeader.data() + kMsOffset); }
std::uint32_t OdbBackupFile::version() const { return get32(fHeader.data() + kVersionOffset); }
std::string OdbBackupFile::user() const { return fieldText(fHeader.data() + kUserOffset, kUserSize); }
std::string OdbBackupFile::comment() const { return fieldText(fHeader.data() + kCommentOffset, kCommentSize); }

void OdbBackupFile::verify(std::uint32_t maxRecords) {
  BackupUserData::verifyArchive(std::string(fileName().c_str(), fileName().length()), maxRecords);
}

void OdbBackupFile::restore(const Str& folder, const Storage::VsaLimits& limits) {
  // The check covers all records before extraction starts, so an archive that fails it puts no
  // file in the folder.
  verify(limits.entryCount);
  extractAll(folder, limits);
}

void OdbBackupFile::onProgress(VsaFile&, float percent) {
  if (RestoreProgressHandler* handler = fRestoreProgress.handler())
    if (!handler->onRestoreProgress(*this, double(percent))) throw RestoreStopped();
}

OdbBackupFile::BackupHeader OdbBackupFile::makeHeader(const BackupHeaderFields& fields) {
  // The zero fill supplies the terminator after each text and the value of the bytes no field
  // covers, such as 10 to 269.
  BackupHeader h{};
  put32(h.data() + kDayOffset, fields.day);
  put32(h.data() + kMsOffset, fields.ms);
  put32(h.data() + kVersionOffset, fields.version);
  putText(h.data() + kUserOffset, kUserSize, fields.user);
  putText(h.data() + kCommentOffset, kCommentSize, fields.comment);
  return h;
}

}  // namespace Vexil::Odb
