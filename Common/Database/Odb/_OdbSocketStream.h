// An object stream over a data socket (plain TCP, the HTTP tunnel, or any
// other DataSocket): both an input and an output object stream, each side with
// its own referencedIds. The socket and the destination storage belong to the
// caller; the owner sets or replaces the socket between exchanges. A derived class may wrap read and
// write (re-establishing a lost link, pausing a keep-alive).
//
// At trace level 3 every piece received and every write is hex-dumped
// ("STRM: IN -..." / "STRM: OUT -..."), except while the socket is inside a
// sensitive section (log-in, passwords).
#pragma once

#include <cstdint>

#include "_OdbStream.h"

namespace Vexil::Net {
class DataSocket;
}

namespace Vexil::Odb {

class ObjectSocketStream : public OdbObjectInStream, public OdbObjectOutStream {
public:
  // "Not connected", "Disconnected", "Error reading from socket",
  // "Cannot send data", "Connection is broken".
  class Error : public OdbStreamError {
  public:
    using OdbStreamError::OdbStreamError;
    // With the system's error number of the socket call that failed.
    Error(const char* text, int systemError) : OdbStreamError(text), fSystemError(systemError) {}
    // 0 when no system call failed (the peer closed, a limit passed).
    int systemError() const { return fSystemError; }

  private:
    int fSystemError = 0;
  };

  // socket: null while not connected.
  ObjectSocketStream(Net::DataSocket* socket, OdbStorage* destination);
  ~ObjectSocketStream() override;

  Net::DataSocket* socket() const { return fSocket; }
  void setSocket(Net::DataSocket* socket) { fSocket = socket; }

  // The object stream operations with this stream's destination storage.
  void writeObject(OdbObject* object, bool withBlobs) { Odb::writeObject(*this, object, withBlobs); }
  OdbObject* readObject(bool& isNew, bool withBlobs) {
    return Odb::readObject(*this, destinationStorage, isNew, withBlobs);
  }

  // Exactly `count` bytes, in as many socket reads as they take.
  void read(void* data, std::uint32_t count) override;
  // One socket write of all `count` bytes; the socket sends what it took.
  void write(const void* data, std::uint32_t count) override;

  // The storage that receives objects (not owned).
  OdbStorage* destinationStorage;

private:
  Net::DataSocket* fSocket;
};

// The trace text of a hex dump: for each byte a blank and the byte, taken
// as signed and shown as an unsigned 32-bit number in lower-case hex
// (0x80 gives "ffffff80").
String::String odbStreamHexDump(const void* data, std::uint32_t count);

}  // namespace Vexil::Odb
