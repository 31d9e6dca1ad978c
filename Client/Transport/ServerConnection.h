// The client's end of the link to the server: the synchronisation layer's
// byte connection over the client socket of the network options. A read or
// write on a closed link first raises the ensure-connected event (the
// synchronisation controller reconnects and logs in again there); when the
// link is still closed afterwards the operation ends with UserAbort. The
// idle timer is off during every read and write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ConnectionSettings.h"
#include "IdleTimer.h"
#include "_SyncServerConnection.h"
#include "_events.h"

namespace Vexil::Net {
class ClientSocket;
class DataSocket;
}  // namespace Vexil::Net
namespace Vexil::Odb {
class ObjectSocketStream;
class OdbStorage;
}  // namespace Vexil::Odb

namespace Transport {

class ServerConnection : public Vexil::Sync::ServerConnection {
public:
  class EnsureConnectedHandler;
  class EnsureConnectedEvent
      : public Vexil::EventSupport::MultiEventBase<EnsureConnectedHandler, EnsureConnectedEvent> {};
  class EnsureConnectedHandler
      : public Vexil::EventSupport::MultiEventHandler<EnsureConnectedEvent, EnsureConnectedHandler> {
  public:
    virtual void onEnsureConnected() = 0;
  };

  // Not connected yet; the idle timer is off.
  explicit ServerConnection(const ConnectionSettings& settings);
  ~ServerConnection() override;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Success shows through isConnected(); connect itself reports nothing.
  void connect();
  void disconnect();
  bool isConnected() const override;
  void closeSocket() override { disconnect(); }

  void write(const void* data, std::uint32_t n) override;
  void read(void* data, std::uint32_t n) override;

  // A request code or status: 2 little-endian bytes; read back signed, so
  // the status 0xFFFF compares equal to -1.
  void writeWord(std::uint16_t value) { writeU16(value); }
  std::int16_t readWord() { return std::int16_t(readU16()); }
  // The object stream's string: a u32 length and the bytes.
  void writeString(const std::string& text);

  // Bytes that arrived and were not read yet.
  int pendingBytes() const;

  // Raises the event; UserAbort when the link is still closed afterwards.
  void ensureConnected() override;
  EnsureConnectedEvent& ensureConnectedEvent() { return fEnsureConnectedEvent; }

  // Objects read from the server are created in this storage.
  void setStorage(Vexil::Odb::OdbStorage* storage);
  Vexil::Odb::OdbStorage* storage() const { return fStorage; }
  IdleTimer& timer() { return fTimer; }

  // Bytes sent inside the section (log-in, passwords) are never hex-dumped.
  // The section belongs to the connection, not to a socket: a reconnect
  // inside it frees the old data socket and the new one is sensitive too.
  class SensitiveSection {
  public:
    explicit SensitiveSection(ServerConnection& connection);
    ~SensitiveSection();
    SensitiveSection(const SensitiveSection&) = delete;
    SensitiveSection& operator=(const SensitiveSection&) = delete;

  private:
    ServerConnection& fConnection;
  };

  // The data socket of the moment, owned here alone: a reconnect replaces
  // it. For looking at, never for keeping.
  const Vexil::Net::DataSocket* dataSocket() const { return fData.get(); }

private:
  EnsureConnectedEvent fEnsureConnectedEvent;
  IdleTimer fTimer;
  std::unique_ptr<Vexil::Net::ClientSocket> fSocket;
  // The only owner of the data socket; the stream borrows it while connected.
  std::unique_ptr<Vexil::Net::DataSocket> fData;
  std::unique_ptr<Vexil::Odb::ObjectSocketStream> fStream;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  int fSensitiveDepth = 0;  // open sensitive sections
};

}  // namespace Transport
