// Byte streams: the input and output interfaces that archives, record
// tables, blob streams and object streams are written against, the file
// stream over a DiskFile, and the streaming dword checksum.
//
// Positions, sizes and counts are signed 32-bit; seek origins are 0 (start),
// 1 (current) and 2 (end).
#pragma once

#include <cstdint>

#include "_exceptions.h"
#include "_string.h"

namespace Vexil::BinFiles {
class DiskFile;
}

namespace Vexil::Streams {

class StreamError : public Exceptions::VexilLibExceptionT<int> {
public:
  using VexilLibExceptionT<int>::VexilLibExceptionT;
};

// No virtual destructor here: stream objects are deleted through SizedStream
// or a class below it.
class InStream {
public:
  class Error : public StreamError {
  public:
    using StreamError::StreamError;
  };

  // The count read; 0 at the end, negative on failure.
  virtual int read(void* buffer, int count) = 0;
  // Reads exactly `count` bytes or throws Error "No more data to read.".
  void readExact(void* buffer, unsigned count);

protected:
  ~InStream() = default;
};

class OutStream {
public:
  class Error : public StreamError {
  public:
    Error(const char* message, uint32_t count) : StreamError(message), fCount(count) {}
    // The bytes written before the failure; a caller that retries resumes there.
    uint32_t count() const noexcept { return fCount; }

  private:
    uint32_t fCount;
  };

  virtual int write(const void* data, int count) = 0;
  // Writes all `count` bytes or throws Error "Error writing to stream".
  void writeExact(const void* data, unsigned count);
  // One write of the value's four little-endian bytes; write's result.
  int writeUInt32(uint32_t value);

protected:
  ~OutStream() = default;
};

class PosInStream : public InStream {
public:
  virtual int getPos() = 0;
  virtual void setPos(int pos) = 0;

protected:
  ~PosInStream() = default;
};

class PosOutStream : public OutStream {
public:
  virtual int getPos() = 0;
  virtual void setPos(int pos) = 0;

protected:
  ~PosOutStream() = default;
};

// Both views of one object; getPos and setPos serve both.
class PosStream : public PosInStream, public PosOutStream {
public:
  int getPos() override = 0;
  void setPos(int pos) override = 0;

protected:
  ~PosStream() = default;
};

class SizedStream : public PosStream {
public:
  virtual ~SizedStream() = default;
  int getPos() override;              // seek(0, 1)
  void setPos(int pos) override;      // seek(pos, 0)
  virtual int getSize();              // the end position; the position is kept
  virtual int seek(int offset, int origin) = 0;
  virtual void setSize(int size) = 0;
};

class FileStream : public SizedStream {
public:
  using Str = Vexil::String::String;

  // Owns a new DiskFile with these parameters (see _binfile.h); not opened yet.
  FileStream(const Str& name, uint32_t access, uint32_t creationDisposition, uint32_t shareMode);
  // A stream over the caller's file, which the stream never closes or deletes.
  explicit FileStream(BinFiles::DiskFile* file);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Throws StreamError "Cannot open file <name>, <system text>".
  void open();
  void close();
  bool isOpen() const;
  BinFiles::DiskFile* file() const { return fFile; }

  int read(void* buffer, int count) override;
  int write(const void* data, int count) override;
  // The new position or -1; a position past the 32-bit range throws StreamError.
  int seek(int offset, int origin) override;
  // Sets the end at `size`, which becomes the position. Throws StreamError
  // "Cannot set size of file <name>, <system text>" when that fails.
  void setSize(int size) override;

private:
  BinFiles::DiskFile* fFile;
  bool fOwnsFile;
};

// Adds `data` to a 32-bit sum of little-endian words, in pieces of any length:
// `phase` (0 for a new sum, kept by the caller between calls) counts the bytes
// still missing in the current word. Only the given bytes are read.
uint32_t addDwordChecksum(const void* data, unsigned count, uint32_t sum, unsigned& phase);

}  // namespace Vexil::Streams
