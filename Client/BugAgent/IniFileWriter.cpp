/*
 * Turns values into text and stores each one as a key of the current section in an ini file. The
 * typed writers all end in writeString, which loads the file, changes one key and saves it again,
 * so only the path and the section live on between calls. The section set last applies to the
 * writes that follow.
 */
#include "IniFileWriter.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

IniFileWriter::IniFileWriter(std::string path) : fPath(std::move(path)) {}

bool IniFileWriter::writeString(std::string_view key, std::string_view text) {
  Vexil::Platforms::IniDocument doc;
  if (!doc.load(fPath.c_str())) return false;
  // A value with a line break would break the file's structure: one line only.
  std::string value(text);
  for (char& c : value)
    if (c == '\n' || c == '\r') c = ' ';
  return doc.write(fSection, key, value) && doc.save(fPath.c_str());
}

bool IniFileWriter::writeInt(std::string_view key, std::int32_t value) {
  return writeString(key, std::to_string(value));
}

bool IniFileWriter::writeInt64(std::string_view key, std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return writeString(key, text);
}

bool IniFileWriter::writePointer(std::string_view key, const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", address);
  return writeString(key, text);
}

bool IniFileWriter::writeBinary(std::string_view key, std::uint64_t value) {
  std::string digits;
  // Takes bits from the lowest up and puts each in front: 6 grows as 0, 10, 110. The test at the
  // end gives zero its one digit.
  do {
    digits.insert(digits.begin(), char('0' + (value & 1)));
    value >>= 1;
  } while (value);
  return writeString(key, digits);
}

bool IniFileWriter::writeLastError(std::string_view key) { return writeString(key, systemErrorText(errno)); }

void IniFileWriter::writeDiskSpace(const std::string& folder) {
  writeString("dir", folder);
  struct statvfs fs {};
  // Comes after the write of "dir", whose file access could change errno before writeLastError
  // reads it.
  if (::statvfs(folder.c_str(), &fs) != 0) {
    writeLastError("GetDiskFreeSpace");
    return;
  }
  // The block counts below are in units of f_frsize; f_bsize serves when that is zero.
  const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  writeInt64("FreeBytesAvailableToCaller", std::int64_t(std::uint64_t(fs.f_bavail) * unit));
  writeInt64("TotalNumberOfBytes", std::int64_t(std::uint64_t(fs.f_blocks) * unit));
  writeInt64("TotalNumberOfFreeBytes", std::int64_t(std::uint64_t(fs.f_bfree) * unit));
}

std::string systemErrorText(int error) {
  char buffer[256];
  return std::string(strerror_r(error, buffer, sizeof buffer));
}
