/*
 * Carries the client's raw request bytes over one TCP connection: calls pass through a stream laid
 * on the socket, and both stay null when the connect fails. The caller has to check isConnected()
 * before logIn, which uses the socket directly, while write and read throw without a stream.
 */
#include "TcpServerConnection.h"

#include "_OdbSocketStream.h"
#include "_nettrans.h"

namespace E2EClient {

TcpServerConnection::TcpServerConnection(const std::string& host, std::uint16_t port)
    : fClient(std::make_unique<Vexil::Net::TCPClientSocket>(new Vexil::Net::TCPSocketAddress(host.c_str(), port))) {
  fClient->connect();
  if (!fClient->isConnected() || !fClient->dataSocket()) return;
  fSocket.reset(fClient->dataSocket());
  fStream = std::make_unique<Vexil::Odb::ObjectSocketStream>(fSocket.get(), nullptr);
}

TcpServerConnection::~TcpServerConnection() {
  // The stream holds a bare pointer to the socket, so it goes first.
  fStream.reset();
  if (fSocket) fSocket->close();
  fSocket.reset();
}

void TcpServerConnection::write(const void* data, std::uint32_t n) {
  if (!fStream) throw Vexil::Odb::ObjectSocketStream::Error("Not connected");
  fStream->write(data, n);
}

void TcpServerConnection::read(void* data, std::uint32_t n) {
  if (!fStream) throw Vexil::Odb::ObjectSocketStream::Error("Not connected");
  fStream->read(data, n);
}

bool TcpServerConnection::isConnected() const { return fSocket && fSocket->isConnected(); }

void TcpServerConnection::closeSocket() {
  if (fSocket) fSocket->close();
}

// A four-byte length, then the bytes with no terminator: "alice" sends 5 and five bytes.
void TcpServerConnection::writeText(const std::string& text) {
  writeU32(std::uint32_t(text.size()));
  write(text.data(), std::uint32_t(text.size()));
}

std::uint16_t TcpServerConnection::logIn(const std::string& login, const std::string& password,
                                         std::uint32_t& account) {
  // The password stays out of the byte traces.
  Vexil::Net::DataSocket::SensitiveSection sensitive(*fSocket);
  writeU16(151);
  writeText(login);
  writeText(password);
  const std::uint8_t noCertificate[16] = {};
  write(noCertificate, sizeof noCertificate);
  writeU32(0);
  const std::uint16_t status = readU16();
  // A refusal leaves `account` untouched and reads nothing further.
  if (status != 0) return status;
  account = readU32();
  std::uint8_t databaseAndRestorePoint[32];
  // Read only to empty the reply, so that the next request's answer starts at its own first byte.
  read(databaseAndRestorePoint, sizeof databaseAndRestorePoint);
  return status;
}

}  // namespace E2EClient
