// One thread per accepted connection, as the services hand them over. Every
// thread is tracked: a cap bounds how many run at once, finished ones are
// joined as new ones come, and at shut-down all of them are asked to stop
// and joined (bounded) before the storage closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "_nettrans.h"

namespace TolmServer {

class ServiceBase;
class ServerSocketThread;

// Runs on the connection's own thread for the whole connection.
using ConnectionHandler = std::function<void(ServerSocketThread&)>;

class ServerSocketThread {
public:
  // Takes the data socket over; `fd` is its system socket.
  ServerSocketThread(Vexil::Net::DataSocket* socket, int fd, std::string peer, bool peerIsLoopback,
                     ServiceBase* owner);
  ~ServerSocketThread();
  ServerSocketThread(const ServerSocketThread&) = delete;
  ServerSocketThread& operator=(const ServerSocketThread&) = delete;

  Vexil::Net::DataSocket* dataSocket() const { return fSocket.get(); }
  ServiceBase* service() const { return fOwner; }
  const std::string& peerAddress() const { return fPeer; }
  bool peerIsLoopback() const { return fLoopback; }

  // The peer logged in (a data, web or control log-in): the connection no
  // longer counts against its address's share of the connections that have
  // none, and has no time to log in any more.
  void noteLoggedIn() { fLoggedIn.store(true); }
  bool loggedIn() const { return fLoggedIn.load(); }
  // The connection holds an administrator's control log-in: the one kind
  // that takes the places of the cap kept for the control service.
  void noteAdministrator(bool administrator) { fAdministrator.store(administrator); }
  bool administrator() const { return fAdministrator.load(); }
  // Until a log-in the connection has the peer time limit from its start
  // to log in; none once it has, or without a limit.
  std::optional<std::chrono::steady_clock::time_point> logInDeadline() const;
  // Past that deadline: logs the end of the connection and answers true.
  bool logInTimeOver() const;

  // Its socket is closed: the peer is gone, and only the thread is left to
  // finish.
  bool socketClosed() const { return fSocketClosed.load(); }
  bool stopRequested() const { return fStop.load(); }
  void setStop() { fStop.store(true); }
  // How long the peer may keep a request waiting (0: no limit); set before
  // the connection's thread starts.
  void setPeerTimeLimit(std::chrono::milliseconds limit) { fPeerTimeLimit = limit; }
  std::chrono::milliseconds peerTimeLimit() const { return fPeerTimeLimit; }
  // From the handler's thread, before its first request: every wait on the
  // socket wakes at the shortest of the peer time limit and `otherBound`
  // (a data connection's idle bound) to look at its own limit, so the
  // system's time-out on the socket is set once for the whole connection.
  void keepSystemTimeouts(std::chrono::milliseconds otherBound = {});
  // True when the connection ended because its peer kept it waiting past the limit.
  bool peerTimedOut() const;
  // The handler's end of the connection: flushes (within the peer time
  // limit) and closes the socket.
  void closeSocket();
  // From another thread, and never waiting: sets the stop flag and, unless
  // a request is in progress, wakes a read that blocks on the socket (it
  // then sees the peer as gone). The socket stays open for a reply that is
  // still to be sent. With `letOpenTransactionEnd` (the stop of a storage
  // that can no longer write), a connection whose peer owes the end of an
  // open transaction keeps reading: that request still comes in, and its
  // answer says why nothing is saved (the stop's time limit still holds).
  // So does a logged-in connection between requests, until endIfQuiet: its
  // peer may be between two transactions of one piece of work.
  void requestStop(bool letOpenTransactionEnd = false);
  // At such a stop, once the peers had a moment to send their next
  // request: wakes the read of a connection whose peer owes nothing.
  void endIfQuiet();
  // From the handler's thread, inside each request's bracket: whether its
  // peer now owes the end of an open transaction.
  void setTransactionOpen(bool open) { fTransactionOpen.store(open); }
  // The stop lets the open transaction's end come in.
  bool peerOwesTransactionEnd() const { return fLetTransactionEnd.load() && fTransactionOpen.load(); }
  // Makes room for a newer connection: a connection that has not logged
  // in and waits between requests, with nothing of its next one come, is
  // ended (true); one inside a request is left alone (false).
  bool endIfBetweenRequests();
  // At a stop that the connection outlasts: shuts the socket down both
  // ways, so that a request waiting on a silent peer ends at once (a reply
  // still to be sent is lost). False when the socket is closed already.
  bool cutOff();

  // The code that opens each request, as it comes in.
  struct RequestCode {
    std::uint8_t bytes[2] = {};
    int have = 0;
    std::chrono::steady_clock::time_point firstByteAt;
    std::uint16_t value() const { return std::uint16_t(bytes[0] | (bytes[1] << 8)); }
  };
  enum class CodeWait { Read, DeadlinePassed, Ended };
  // Between requests: reads the next request's code. Before its first byte
  // the peer owes nothing: the wait has no limit, or ends at `deadline`
  // (DeadlinePassed; call again to go on waiting). The first byte starts
  // the request: the rest of the code must follow within the peer time
  // limit, else the connection ends as for any request kept waiting. Ended
  // when the peer closed, a read failed or the stop woke the socket.
  CodeWait readRequestCode(RequestCode& code, std::optional<std::chrono::steady_clock::time_point> deadline);

  // A handler that serves requests brackets each one with these, once its
  // code has been read. beginRequest answers false when the stop was asked
  // first: that request is not started. A request in progress is left to
  // finish and send its reply; the handler then starts no other. Inside the
  // bracket no wait on the peer lasts longer than the peer time limit
  // without a byte moving (before a log-in, the whole request from the
  // code's first byte has the limit); endRequest sends the reply within
  // it, and only then lets the socket wait without limit.
  bool beginRequest();
  void endRequest();

private:
  std::unique_ptr<Vexil::Net::DataSocket> fSocket;
  int fFd;
  std::string fPeer;
  bool fLoopback;
  ServiceBase* fOwner;
  std::chrono::milliseconds fPeerTimeLimit{0};
  const std::chrono::steady_clock::time_point fStartedAt = std::chrono::steady_clock::now();
  std::atomic<bool> fStop{false};
  std::atomic<bool> fLoggedIn{false};
  std::atomic<bool> fAdministrator{false};
  std::atomic<bool> fTransactionOpen{false};
  std::atomic<bool> fLetTransactionEnd{false};
  std::atomic<bool> fSocketClosed{false};  // fClosed, read without the lock
  std::mutex fSocketLock;  // closeSocket, requestStop and the request bracket
  bool fClosing = false;
  bool fClosed = false;
  bool fInRequest = false;
  bool fEndWhenQuiet = false;  // endIfQuiet came
  // The rest of a request code did not come within the peer time limit.
  bool fCodeTimedOut = false;
  // When the first byte of the latest request code came.
  std::chrono::steady_clock::time_point fRequestBegan = fStartedAt;
};

class ConnectionThreads {
public:
  // `peerTimeLimit` goes to every connection (0: none).
  explicit ConnectionThreads(std::size_t cap, std::chrono::milliseconds peerTimeLimit = {})
      : fCap(cap), fPeerTimeLimit(peerTimeLimit) {}
  ~ConnectionThreads();
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Starts the thread for an accepted connection; false (and the socket is
  // freed) when the cap is reached. The other services leave room for the
  // control service's connections (roomKept()); a control connection that
  // finds the cap reached ends the oldest control connection without a
  // log-in that waits between requests, so that an administrator always
  // gets in to log in. A peer's address keeps no more than its share of
  // connections without a log-in (addressShare()): a new one ends the
  // oldest of them that waits between requests, or is refused when all are
  // inside one.
  bool launch(std::unique_ptr<ServerSocketThread> connection, ConnectionHandler handler);
  // The places of the cap only the control service takes: an eighth, 1 to 8.
  // Once logged in, only an administrator's control connection keeps one.
  std::size_t roomKept() const;
  // Whether `connection` may hold its place with a log-in that is not an
  // administrator's control log-in: every connection but those leaves the
  // kept places free.
  bool holdsOrdinaryPlace(const ServerSocketThread* connection) const;
  // How many connections without a log-in one address (one /64 network)
  // keeps open on one side (the control service, or the others): a
  // quarter of the cap, at least 2.
  std::size_t addressShare() const;

  // Asks every connection but `except` to stop (see requestStop).
  void requestStopAll(const ServerSocketThread* except = nullptr, bool letOpenTransactionsEnd = false);
  // endIfQuiet for every connection but `except`.
  void endQuietAll(const ServerSocketThread* except = nullptr);
  // Cuts off every connection but `except` that has not ended (each one
  // logged); how many were cut.
  std::size_t cutOffAll(const ServerSocketThread* except = nullptr);
  // Joins every connection but `except`; false when some did not end in time.
  bool joinAll(std::chrono::milliseconds timeout, const ServerSocketThread* except = nullptr);
  // Joins `connection` alone (it may have ended already); false on time-out.
  bool join(const ServerSocketThread* connection, std::chrono::milliseconds timeout);

  std::size_t running() const;
  std::size_t cap() const { return fCap; }

private:
  struct Entry {
    std::unique_ptr<ServerSocketThread> connection;
    std::thread thread;
    bool finished = false;
    bool control = false;     // of the service others leave room for
    std::string addressKey;   // peerAddressKey of its peer
    bool ending = false;      // ended to make room: it holds none
    // A place of the cap: one that ends to make room, or whose socket is
    // closed already (its thread waits for the list's lock to finish, which
    // a flood of new connections keeps), holds none.
    bool holdsPlace() const { return !ending && !finished && !connection->socketClosed(); }
  };
  // Under the lock: makes room for a connection of `addressKey` without a
  // log-in on its side; false when there is none to be had.
  bool roomWithinShareLocked(bool control, const std::string& addressKey, const std::string& peer);
  // Under the lock, at the cap: ends the oldest control connection without
  // a log-in that waits between requests; false when there is none.
  bool endOldestIdleControlLocked(const std::string& peer);
  void reapFinishedLocked();
  template <class Pred>
  bool joinWhere(std::chrono::milliseconds timeout, Pred pred);

  const std::size_t fCap;
  const std::chrono::milliseconds fPeerTimeLimit;
  mutable std::mutex fLock;
  std::condition_variable fFinished;
  std::list<Entry> fEntries;
};

}  // namespace TolmServer
