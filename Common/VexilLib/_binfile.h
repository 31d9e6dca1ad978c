// Unbuffered binary files. DiskFile keeps the Windows-style open parameters
// (access, creation disposition, share mode) that callers pass and maps them
// onto a POSIX descriptor; every operation is one system call, failures come
// back as -1 or false with errno left for the caller.
#pragma once

#include <cstdint>

#include "_string.h"

namespace Vexil::BinFiles {

// Desired access.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kGenericReadWrite = kGenericRead | kGenericWrite;
// Creation disposition.
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;
// Share mode: what other openers may do meanwhile.
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kShareWrite = 2;
constexpr uint32_t kShareReadWrite = 3;

class BinFile {
public:
  virtual ~BinFile() = default;
  virtual int read(void* buffer, int count) = 0;
  virtual int write(const void* data, int count) = 0;
  // origin 0 start, 1 current, 2 end; the new position or -1.
  virtual int seek(int offset, int origin) = 0;
  virtual int tell() = 0;
  virtual bool flush() = 0;
};

// Positions and sizes are 32-bit: a position past 2 GB - 1 is refused
// (-1, errno EOVERFLOW or EFBIG) rather than wrapped. Files we create get
// mode 0600. A share mode that denies writing to others takes a flock
// (exclusive when we write, shared when we only read); a conflicting holder
// makes open fail with EBUSY.
class DiskFile : public BinFile {
public:
  using Str = Vexil::String::String;

  DiskFile(const Str& name, uint32_t access, uint32_t creationDisposition, uint32_t shareMode);
  ~DiskFile() override;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Closes an open file first, so kCreateAlways truncates again.
  bool open();
  void close();
  bool isOpen() const { return fHandle >= 0; }

  // The bytes read, 0 at the end of the file, -1 on failure.
  int read(void* buffer, int count) override;
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override;
  int tell() override;
  bool flush() override;  // fdatasync
  virtual int size();

  const Str& fileName() const { return fName; }
  // Sets the end of the file at the current position.
  bool setEndOfFile();
  // The descriptor, -1 while closed.
  int handle() const { return fHandle; }

private:
  Str fName;
  int fHandle = -1;
  uint32_t fAccess;
  uint32_t fCreation;
  uint32_t fShare;
  int64_t fPos = 0;  // our own file pointer; reads and writes go through pread/pwrite
};

}  // namespace Vexil::BinFiles
