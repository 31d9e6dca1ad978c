/*
 * Moves bytes between the synchronisation layer and the server over a data socket that a reconnect
 * may replace. connect takes the data socket from the client socket, owns it and lends it to the
 * stream, through which reads and writes pass. Each of these first makes sure the link is open,
 * then pauses the idle timer. The count of open sensitive sections lives in the connection, so
 * that it can be applied to a new socket.
 */
#include "ServerConnection.h"

#include "ClientSockets.h"
#include "ModelErrors.h"
#include "_OdbSocketStream.h"
#include "_debug.h"
#include "_nettrans.h"

VEXIL_TRACE_GROUP()

namespace Transport {

namespace {

// Re-enables the idle timer only after a read or write that succeeded.
class TimerPause {
public:
  // There is deliberately no re-enabling in a destructor: when the stream throws, done is skipped
  // and the timer stays off.
  explicit TimerPause(IdleTimer& timer) : fTimer(timer) { fTimer.setEnabled(false); }
  void done() { fTimer.setEnabled(true); }

private:
  IdleTimer& fTimer;
};

}  // namespace

ServerConnection::ServerConnection(const ConnectionSettings& settings)
    : fSocket(makeClientSocket(settings)),
      fStream(std::make_unique<Vexil::Odb::ObjectSocketStream>(nullptr, nullptr)) {}

ServerConnection::~ServerConnection() {
  // The backend is detached first, so the teardown cannot reach it. disconnect still needs the
  // socket and the stream, and the stream goes before the data socket it borrows.
  fTimer.setBackend(nullptr);
  disconnect();
  fStream.reset();
  fSocket.reset();
  fData.reset();
}

void ServerConnection::connect() {
  fSocket->connect();
  Vexil::Net::DataSocket* data = fSocket->dataSocket();
  // The same pointer may come back, and resetting the owner to the pointer it already holds would
  // delete the socket in use.
  if (data != fData.get()) {
    // The stream lets go of the old socket before it is freed.
    fStream->setSocket(nullptr);
    if (fData) fData->close();
    fData.reset(data);
    // Sections open now cover the new socket as they covered the old one.
    if (fData)
      for (int i = 0; i < fSensitiveDepth; ++i) fData->enterSensitive();
  }
  fStream->setSocket(fSocket->isConnected() ? fData.get() : nullptr);
}

void ServerConnection::disconnect() {
  fSocket->disconnect();
  // The data socket itself stays owned until the next connect replaces it, so a non-null fData
  // does not mean that the link is open.
  fStream->setSocket(nullptr);
}

bool ServerConnection::isConnected() const { return fSocket->isConnected(); }

int ServerConnection::pendingBytes() const {
  return isConnected() && fData ? fData->available() : 0;
}

void ServerConnection::ensureConnected() {
  fEnsureConnectedEvent.raise([](EnsureConnectedHandler& h) { h.onEnsureConnected(); });
  // The handlers report nothing back; only the state of the link decides. With no handler
  // registered a closed link ends here too.
  if (!isConnected()) throw UserAbort();
}

void ServerConnection::write(const void* data, std::uint32_t n) {
  if (!isConnected()) ensureConnected();
  // The pause must start after ensureConnected: a handler that logs in makes its own reads and
  // writes, and these switch the timer on again.
  TimerPause pause(fTimer);
  fStream->write(data, n);
  pause.done();
}

void ServerConnection::read(void* data, std::uint32_t n) {
  if (!isConnected()) ensureConnected();
  TimerPause pause(fTimer);
  fStream->read(data, n);
  pause.done();
}

void ServerConnection::writeString(const std::string& text) {
  // The length goes out even for an empty text, so the reader always finds it. A text of 3 bytes
  // sends 7.
  writeU32(std::uint32_t(text.size()));
  if (!text.empty()) write(text.data(), std::uint32_t(text.size()));
}

void ServerConnection::setStorage(Vexil::Odb::OdbStorage* storage) {
  fStorage = storage;
  fStream->destinationStorage = storage;
}

ServerConnection::SensitiveSection::SensitiveSection(ServerConnection& connection) : fConnection(connection) {
  // Counted even without a data socket, so that connect can catch up. With two sections open it
  // enters the new socket twice, which balances the two leaves to come.
  ++fConnection.fSensitiveDepth;
  if (fConnection.fData) fConnection.fData->enterSensitive();
}

ServerConnection::SensitiveSection::~SensitiveSection() {
  --fConnection.fSensitiveDepth;
  if (fConnection.fData) fConnection.fData->leaveSensitive();
}

}  // namespace Transport
