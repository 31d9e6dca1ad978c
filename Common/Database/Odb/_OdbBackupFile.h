// A server backup: a Vsa archive whose user-data record is the 562-byte
// backup header (date and time, version, who made it and why). The monitor
// lists these headers and restores an archive into a server folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Storage/_vsafile.h"

namespace Vexil::Odb {

// The header's fields; the byte layout is OdbBackupFile::BackupHeader.
struct BackupHeaderFields {
  std::uint32_t day = 0;  // day 0 is 1 January of year 1
  std::uint32_t ms = 0;   // since midnight
  std::uint32_t version = 0;
  std::string user;       // at most 31 bytes are kept
  std::string comment;    // at most 255 bytes are kept
};

class OdbBackupFile : public Storage::VsaFile, public Storage::VsaFile::ProgressHandler {
public:
  static constexpr unsigned kHeaderSize = 562;
  static constexpr unsigned kDayOffset = 2;
  static constexpr unsigned kMsOffset = 6;
  static constexpr unsigned kVersionOffset = 270;
  static constexpr unsigned kUserOffset = 274;
  static constexpr unsigned kUserSize = 32;
  static constexpr unsigned kCommentOffset = 306;
  static constexpr unsigned kCommentSize = 256;
  using BackupHeader = std::array<std::uint8_t, kHeaderSize>;

  class RestoreProgressHandler;
  class RestoreProgressEvent : public EventSupport::SingleEventBase<RestoreProgressEvent, RestoreProgressHandler> {};
  class RestoreProgressHandler : public EventSupport::EventHandler<RestoreProgressEvent> {
  public:
    // percent 0 to 100; false stops the restore.
    virtual bool onRestoreProgress(OdbBackupFile& archive, double percent) = 0;
  };

  // Opens the archive for reading and reads its header; a file that is not
  // an archive throws Storage::VsaFileError. A missing or oversized
  // user-data record leaves the header all zero.
  explicit OdbBackupFile(const Str& path);
  ~OdbBackupFile() override;

  const BackupHeader& header() const { return fHeader; }
  std::uint32_t backupDay() const;
  std::uint32_t backupMs() const;
  std::uint32_t version() const;
  // Texts end at their first zero byte or at their field's end.
  std::string user() const;
  std::string comment() const;

  // The whole archive is checked first (see BackupUserData::verifyArchive),
  // with at most `maxRecords` records; then every file is extracted into the
  // folder within the limits.
  void verify(std::uint32_t maxRecords = UINT32_MAX);
  void restore(const Str& folder, const Storage::VsaLimits& limits);

  RestoreProgressEvent& restoreProgressEvent() { return fRestoreProgress; }
  void onProgress(VsaFile& archive, float percent) override;

  // The header bytes for the fields, as a backup writes them.
  static BackupHeader makeHeader(const BackupHeaderFields& fields);

private:
  BackupHeader fHeader{};
  RestoreProgressEvent fRestoreProgress;
};

}  // namespace Vexil::Odb
