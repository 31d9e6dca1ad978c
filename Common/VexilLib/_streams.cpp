/*
 * Turns the partial transfers of the stream interfaces into all-or-error ones, derives position
 * and size from seek, and forwards file streams to a DiskFile. The exact loops run on the virtual
 * read and write, so they work over whatever stream implements those. A file stream must be open
 * before it reads, writes, seeks or resizes; otherwise these calls throw. The checksum stands
 * apart and keeps its state with the caller.
 */
#include "_streams.h"

#include <cerrno>

#include "_assert.h"
#include "_binfile.h"
#include "Platform/_platform.h"

namespace Vexil::Streams {

void InStream::readExact(void* buffer, unsigned count) {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    // read takes a signed count, so a larger request is split: 3,000,000,000 bytes ask for
    // 2,147,483,647 first, then for what is left.
    int chunk = count > static_cast<unsigned>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    int n = read(p, chunk);
    // A failed read (negative) ends the loop like the end of data.
    if (n <= 0) throw Error("No more data to read.");
    p += n;
    count -= static_cast<unsigned>(n);
  }
}

void OutStream::writeExact(const void* data, unsigned count) {
  const auto* p = static_cast<const char*>(data);
  uint32_t written = 0;
  while (count > 0) {
    int chunk = count > static_cast<unsigned>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    int n = write(p, chunk);
    // Zero counts as failure too; otherwise a stream that accepts nothing would keep this loop
    // running forever.
    if (n <= 0) throw Error("Error writing to stream", written);
    p += n;
    written += static_cast<uint32_t>(n);
    count -= static_cast<unsigned>(n);
  }
}

int OutStream::writeUInt32(uint32_t value) {
  // Shifts fix the byte order whatever the processor: 0x01020304 goes out as 04 03 02 01.
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return write(bytes, 4);
}

int SizedStream::getPos() { return seek(0, 1); }

void SizedStream::setPos(int pos) { seek(pos, 0); }

int SizedStream::getSize() {
  // The stream really stands at its end until the last seek, so nothing else may use it in
  // between.
  int saved = seek(0, 1);
  int size = seek(0, 2);
  seek(saved, 0);
  return size;
}

FileStream::FileStream(const Str& name, uint32_t access, uint32_t creationDisposition, uint32_t shareMode)
    : fFile(new BinFiles::DiskFile(name, access, creationDisposition, shareMode)), fOwnsFile(true) {}

FileStream::FileStream(BinFiles::DiskFile* file) : fFile(file), fOwnsFile(false) {}

FileStream::~FileStream() {
  if (fOwnsFile) delete fFile;
}

void FileStream::open() {
  if (fFile->isOpen()) return;
  fFile->open();
  if (!fFile->isOpen()) {
    // Fetched before the message is built, since further calls could replace the system's last
    // error.
    String::String text = Platforms::Win32Platform::lastErrorText();
    throw StreamError(String::toStdString("Cannot open file " + fFile->fileName() + ", " + text));
  }
}

void FileStream::close() {
  if (fFile->isOpen()) fFile->close();
}

bool FileStream::isOpen() const { return fFile->isOpen(); }

int FileStream::read(void* buffer, int count) {
  if (!fFile->isOpen()) throw InStream::Error("Cannot read from closed file");
  return fFile->read(buffer, count);
}

int FileStream::write(const void* data, int count) {
  if (!fFile->isOpen()) throw OutStream::Error("Cannot write to closed file", 0);
  return fFile->write(data, count);
}

int FileStream::seek(int offset, int origin) {
  if (!fFile->isOpen()) throw StreamError("Cannot read from closed file");
  VEXIL_ASSERT(origin >= 0 && origin <= 2, "Internal error. Contact developer.");
  // errno counts only after a negative result; a successful call may leave an old value in it.
  int pos = fFile->seek(offset, origin);
  // Positions are 32-bit; a larger one would wrap, so it stops the caller here.
  if (pos < 0 && errno == EOVERFLOW)
    throw StreamError(String::toStdString("Position beyond the 2 GB limit in file " + fFile->fileName()));
  return pos;
}

void FileStream::setSize(int size) {
  if (!fFile->isOpen()) throw StreamError("Cannot read from closed file");
  // A failed seek or truncation must not pass for a file of the asked size.
  if (seek(size, 0) < 0 || !fFile->setEndOfFile()) {
    String::String text = Platforms::Win32Platform::lastErrorText();
    throw StreamError(String::toStdString("Cannot set size of file " + fFile->fileName() + ", " + text));
  }
}

uint32_t addDwordChecksum(const void* data, unsigned count, uint32_t sum, unsigned& phase) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (phase > 0) {
    unsigned take = count < phase ? count : phase;
    uint32_t part = 0;
    for (unsigned i = 0; i < take; ++i) part |= static_cast<uint32_t>(p[i]) << (8 * i);
    // Puts the bytes where the earlier piece stopped. With 01 02 03 then 04, the first call adds
    // 0x030201 and leaves phase 1; the second adds 0x04 << 24, giving 0x04030201 as one call
    // would.
    sum += part << (8 * (4 - phase));
    if (count < phase) {
      phase -= count;
      return sum;
    }
    p += take;
    count -= take;
    phase = 0;
  }
  for (; count >= 4; p += 4, count -= 4)
    sum += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  // A tail counts as a word padded with zeros, so the sum is usable after any call.
  if (count > 0) {
    uint32_t part = 0;
    for (unsigned i = 0; i < count; ++i) part |= static_cast<uint32_t>(p[i]) << (8 * i);
    sum += part;
    phase = 4 - count;
  }
  return sum;
}

}  // namespace Vexil::Streams
