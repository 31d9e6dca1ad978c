// The synchronisation layer's data connection over the library's TCP client
// socket: plain bytes on one connection, no reconnect. The client frame's
// own connection (reconnecting, asking the user) is not this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "_SyncServerConnection.h"

namespace Vexil::Net {
class DataSocket;
class TCPClientSocket;
}  // namespace Vexil::Net
namespace Vexil::Odb {
class ObjectSocketStream;
}

namespace E2EClient {

class TcpServerConnection : public Vexil::Sync::ServerConnection {
public:
  TcpServerConnection(const std::string& host, std::uint16_t port);
  ~TcpServerConnection() override;
  TcpServerConnection(const TcpServerConnection&) = delete;
  TcpServerConnection& operator=(const TcpServerConnection&) = delete;

  void write(const void* data, std::uint32_t n) override;
  void read(void* data, std::uint32_t n) override;
  bool isConnected() const override;
  void closeSocket() override;

  void writeText(const std::string& text);

  // Request 151; the status (0: logged in, with the account's id).
  std::uint16_t logIn(const std::string& login, const std::string& password, std::uint32_t& account);

private:
  std::unique_ptr<Vexil::Net::TCPClientSocket> fClient;
  std::unique_ptr<Vexil::Net::DataSocket> fSocket;
  std::unique_ptr<Vexil::Odb::ObjectSocketStream> fStream;
};

}  // namespace E2EClient
