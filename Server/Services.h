// Services: a named listening endpoint with its port, listen address and
// connection handler. A started service has one thread that accepts; each
// connection goes to the server's connection threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionThreads.h"
#include "HistoryManager.h"
#include "Platform/_nbstandin.h"

namespace TolmServer {

class ServiceBase;

// The per-connection handler objects; each belongs to its service's handler
// list while it is whole. The service calls into the handlers on the list
// from other threads (stop at shut-down), so the most derived class joins
// the list as its constructor's last step and leaves it as its destructor's
// first: in the base's own constructor or destructor a call would find the
// derived part missing.
class ClientRequestHandlerBase {
public:
  explicit ClientRequestHandlerBase(ServiceBase& owner);
  virtual ~ClientRequestHandlerBase();
  ClientRequestHandlerBase(const ClientRequestHandlerBase&) = delete;
  ClientRequestHandlerBase& operator=(const ClientRequestHandlerBase&) = delete;

  virtual void stop() = 0;
  // The login name, " from " and the peer's address.
  virtual std::string description() const = 0;
  // The account the connection is logged in with; empty when none.
  virtual std::string userName() const { return {}; }
  // A data session still open, as the history list shows it: its begin,
  // computer, user and length so far, with the activity "Connected". False
  // for connections that keep no history.
  virtual bool openSession(HistoryElement&) const { return false; }

  ServiceBase& owner() const { return fOwner; }

protected:
  void joinOwnersList();
  void leaveOwnersList();

private:
  ServiceBase& fOwner;
  bool fListed = false;
};

enum class SocketKind { Tcp, Http, NetBios };

enum class ServiceState : std::uint8_t { Running = 0, Stopped = 1, Paused = 2 };

// The listening end of a service: socket, bind, listen and the accept thread.
class ListeningSocket {
public:
  ListeningSocket(ServiceBase& owner, SocketKind kind);
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  // Every step is logged; a failed step closes the socket and answers false.
  bool listen(const std::string& address, std::uint16_t port);
  // Ends the accept thread and closes the socket.
  void stop();
  bool isListening() const { return fFd >= 0; }
  // Why the last listen failed (the system's text).
  const std::string& failure() const { return fFailure; }

private:
  bool listenNetBios(std::uint16_t port);
  bool fail(const std::string& why);
  void acceptLoop();
  void handOver(int fd, const std::string& peer, bool loopback);

  ServiceBase& fOwner;
  SocketKind fKind;
  int fFd = -1;
  std::atomic<bool> fStopped{true};
  std::thread fThread;
  std::string fAddress;
  std::uint16_t fPort = 0;
  std::string fFailure;
  Vexil::Platforms::NetBios::NBListener fNetBios;
};

class ServiceBase {
public:
  // `connections` is where accepted connections run; it outlives the service.
  ServiceBase(std::string name, std::uint16_t port, SocketKind kind, ConnectionThreads& connections);
  ~ServiceBase();
  ServiceBase(const ServiceBase&) = delete;
  ServiceBase& operator=(const ServiceBase&) = delete;

  // Listens when listening is enabled; true when it listens now.
  bool start();
  // Why the last start could not listen.
  const std::string& listenFailure() const { return fSocket.failure(); }
  // False when not stoppable or already stopped; otherwise stops listening
  // and asks every open connection's handler to stop.
  bool stop();
  bool pause();
  bool resume();

  // The port recorded for the service changes only while it is stopped.
  void setPort(std::uint16_t port);
  std::uint16_t port() const { return fPort; }
  void setListenAddress(const std::string& address) { fListenAddress = address; }
  const std::string& listenAddress() const { return fListenAddress; }
  void setListenEnabled(bool enabled) { fListenEnabled = enabled; }
  bool listenEnabled() const { return fListenEnabled; }
  void setStoppable(bool stoppable) { fStoppable = stoppable; }
  // The control service: the other services leave room of the connection
  // cap for it, so an administrator reaches the server whatever they do.
  void setKeepsRoom(bool keeps) { fKeepsRoom = keeps; }
  bool keepsRoom() const { return fKeepsRoom; }
  bool stoppable() const { return fStoppable; }
  ServiceState state() const { return fState.load(); }
  const std::string& name() const { return fName; }

  void setHandler(ConnectionHandler handler) { fHandler = std::move(handler); }
  const ConnectionHandler& handler() const { return fHandler; }
  ConnectionThreads& connections() { return fConnections; }

  void addHandler(ClientRequestHandlerBase* handler);
  void removeHandler(ClientRequestHandlerBase* handler);
  // The user names of the open connections that have one.
  std::vector<std::string> userNames();
  // The open sessions of the service's connections.
  std::vector<HistoryElement> openSessions();

private:
  std::string fName;
  std::atomic<std::uint16_t> fPort;
  std::string fListenAddress = "0.0.0.0";
  std::atomic<bool> fListenEnabled{true};
  std::atomic<bool> fStoppable{true};
  std::atomic<bool> fKeepsRoom{false};
  std::atomic<ServiceState> fState{ServiceState::Stopped};
  ConnectionHandler fHandler;
  ConnectionThreads& fConnections;
  std::mutex fStartStopLock;   // start and stop may come from two threads at shut-down
  std::recursive_mutex fLock;  // the handler list
  std::vector<ClientRequestHandlerBase*> fHandlers;
  ListeningSocket fSocket;
};

// True for 127.0.0.0/8 and ::1 peers.
bool isLoopbackAddress(const std::string& address);
// What stands for one peer: its address; for IPv6 its /64 network, which
// one peer usually has whole.
std::string peerAddressKey(const std::string& address);

}  // namespace TolmServer
