// Writes an ini file key by key, as the profile-string writer does: a
// missing file is created (mode 0600), existing keys are replaced and
// everything else in the file stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/_ini.h"

class IniFileWriter {
public:
  explicit IniFileWriter(std::string path);

  void setSection(std::string_view section) { fSection = section; }
  // Each write goes to the file at once; false when it could not be saved.
  bool writeString(std::string_view key, std::string_view text);
  bool writeInt(std::string_view key, std::int32_t value);
  bool writeInt64(std::string_view key, std::int64_t value);
  bool writePointer(std::string_view key, const void* address);
  // The value in base-2 digits, without leading zeros ("0" for zero).
  bool writeBinary(std::string_view key, std::uint64_t value);
  // The text of the calling thread's last system error (errno).
  bool writeLastError(std::string_view key);
  // "dir" and the free and total space of the disk that holds the folder.
  void writeDiskSpace(const std::string& folder);

private:
  std::string fPath;
  std::string fSection;
};

// The system's text for an error number.
std::string systemErrorText(int error);
