// The user-data record of a Vsa archive, and a check of a whole archive
// before anything is taken from it.
//
// The record is marked by bit 0 of header byte 4 and follows the 24-byte
// header inside the header length, so readers that know nothing of it skip
// it. It has the archive's chunked form: u32 total size, then chunks whose
// u32 header holds the length minus 1 (bits 0-16) and the kind (bits 17-20:
// 0 stored, 1 LZW).
#pragma once

#include <cstdint>
#include <string>

namespace Vexil::Odb::BackupUserData {

inline constexpr std::uint8_t kHasUserDataFlag = 0x01;
// No record is allowed to claim more than this.
inline constexpr std::uint32_t kMaxRecordSize = 64 * 1024;

// Copies the record into `buffer` and answers its size; 0 when the archive
// has none. Reads nothing when `capacity` is smaller than the size. A record
// that does not fit its room throws Storage::VsaFileError.
std::uint32_t read(const std::string& archivePath, void* buffer, std::uint32_t capacity);

// Gives an archive written without one a user-data record of stored chunks.
// The archive is rewritten through a private file beside it and renamed
// into place.
void attach(const std::string& archivePath, const void* data, std::uint32_t size);

// Reads the whole archive without writing anything: the header, the
// user-data record, every stored name (relative, no drive, no ".."), every
// block and every checksum, and that it holds at most `maxRecords` records.
// Throws Storage::VsaFileError at the first fault.
void verifyArchive(const std::string& archivePath, std::uint32_t maxRecords = UINT32_MAX);

}  // namespace Vexil::Odb::BackupUserData
