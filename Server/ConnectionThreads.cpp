/*
 * Runs each accepted connection on its own thread, bounds how many are open and how long a peer
 * may stall, and lets other threads stop them. launch checks for room, appends an Entry and starts
 * the thread, which runs the handler, closes the socket and marks the entry finished; a later
 * launch or join then joins the thread and erases the entry. A handler serves each request through
 * readRequestCode, beginRequest and endRequest, and fInRequest tells a stop whether it may wake
 * the socket. fLock guards the list and fSocketLock one connection's closing and request state;
 * where both are held, fLock is taken first.
 */
#include "ConnectionThreads.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <exception>
#include <system_error>

#include "ServerLog.h"
#include "Services.h"
#include "_logtracer.h"

namespace TolmServer {

ServerSocketThread::ServerSocketThread(Vexil::Net::DataSocket* socket, int fd, std::string peer, bool peerIsLoopback,
                                       ServiceBase* owner)
    : fSocket(socket), fFd(fd), fPeer(std::move(peer)), fLoopback(peerIsLoopback), fOwner(owner) {}

ServerSocketThread::~ServerSocketThread() { closeSocket(); }

namespace {

Vexil::DateTime::GTimeDuration timeout(std::chrono::milliseconds limit) {
  return Vexil::DateTime::GTimeDuration::milliseconds(limit.count());
}

}  // namespace

void ServerSocketThread::keepSystemTimeouts(std::chrono::milliseconds otherBound) {
  // Takes the shorter of the bounds that are set: a limit of 30 s with a bound of 10 s wakes at 10
  // s, no limit with a bound of 10 s also at 10 s. With neither set, the socket's interval is left
  // as it is.
  std::chrono::milliseconds wake = fPeerTimeLimit;
  if (otherBound.count() > 0 && (wake.count() <= 0 || otherBound < wake)) wake = otherBound;
  if (fSocket && wake.count() > 0) fSocket->setWakeInterval(timeout(wake));
}

std::optional<std::chrono::steady_clock::time_point> ServerSocketThread::logInDeadline() const {
  // An empty result covers both a logged-in peer and a missing limit, so logInTimeOver needs no
  // separate test for either.
  if (fLoggedIn.load() || fPeerTimeLimit.count() <= 0) return std::nullopt;
  return fStartedAt + fPeerTimeLimit;
}

bool ServerSocketThread::logInTimeOver() const {
  const auto deadline = logInDeadline();
  if (!deadline || std::chrono::steady_clock::now() < *deadline) return false;
  SRV_LOG("Connection from %s ended: no log-in within %lld ms of its start", fPeer.c_str(),
          static_cast<long long>(fPeerTimeLimit.count()));
  return true;
}

// There are two sources because readRequestCode notices a half-received code itself, while other
// waits are recorded by the socket.
bool ServerSocketThread::peerTimedOut() const { return fCodeTimedOut || (fSocket && fSocket->timedOut()); }

void ServerSocketThread::closeSocket() {
  {
    std::lock_guard<std::mutex> guard(fSocketLock);
    // Claiming the close under the lock makes a second call return at once, such as the
    // destructor's after the connection's thread has already closed the socket.
    if (fClosed || fClosing) return;
    fClosing = true;
  }
  // The last reply goes out outside the lock, within the peer time limit:
  // a peer that does not read holds this thread up that long at most, and
  // never a stop asked meanwhile.
  if (fSocket) {
    if (fPeerTimeLimit.count() > 0) fSocket->setTimeout(timeout(fPeerTimeLimit));
    fSocket->flush();
  }
  // The flag and the close share one hold of the lock, so requestStop, endIfQuiet and cutOff
  // either see fClosed or shut down a descriptor that is still this connection's own.
  std::lock_guard<std::mutex> guard(fSocketLock);
  fClosed = true;
  if (fSocket) fSocket->close();
  fSocketClosed.store(true);
}

void ServerSocketThread::requestStop(bool letOpenTransactionEnd) {
  std::lock_guard<std::mutex> guard(fSocketLock);
  setStop();
  // Must be set before the test below, since peerOwesTransactionEnd needs both this flag and an
  // open transaction.
  if (letOpenTransactionEnd) fLetTransactionEnd.store(true);
  // A request in progress still reads its fields: it ends by itself.
  // Closing here could hand the descriptor to another connection while the
  // reader still uses it; shutting reading down wakes it safely.
  if (letOpenTransactionEnd && fLoggedIn.load()) return;
  if (!fInRequest && !fClosed && fFd >= 0 && !peerOwesTransactionEnd()) ::shutdown(fFd, SHUT_RD);
}

void ServerSocketThread::endIfQuiet() {
  std::lock_guard<std::mutex> guard(fSocketLock);
  // One inside a request is woken when the request ends.
  fEndWhenQuiet = true;
  // The same test as in endRequest: whichever of the two runs second under the lock does the
  // waking, so a request ending at this moment is not missed.
  if (!fInRequest && !fClosed && fFd >= 0 && !peerOwesTransactionEnd()) ::shutdown(fFd, SHUT_RD);
}

bool ServerSocketThread::endIfBetweenRequests() {
  std::lock_guard<std::mutex> guard(fSocketLock);
  if (fInRequest || fClosed || fFd < 0) return false;
  // Its next request has begun to come, and will be read.
  int waiting = 0;
  // FIONREAD gives the bytes received but not yet read. If the call itself fails, the connection
  // is treated as having nothing waiting.
  if (::ioctl(fFd, FIONREAD, &waiting) == 0 && waiting > 0) return false;
  // The stop flag goes up under the same lock as the shutdown, so a handler that still gets as far
  // as beginRequest is refused there.
  setStop();
  ::shutdown(fFd, SHUT_RD);
  return true;
}

bool ServerSocketThread::cutOff() {
  std::lock_guard<std::mutex> guard(fSocketLock);
  // Set even when the socket is closed already, so the handler still learns of the stop although
  // the answer is false.
  setStop();
  if (fClosed || fFd < 0) return false;
  ::shutdown(fFd, SHUT_RDWR);
  return true;
}

// Progress is kept in `code`, so after DeadlinePassed the caller must pass the same object again,
// or a first byte already read is lost.
ServerSocketThread::CodeWait ServerSocketThread::readRequestCode(
    RequestCode& code, std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!fSocket) return CodeWait::Ended;
  while (code.have < 2) {
    // The wait ends at the earlier of the two times. With a limit of 30 s, a first byte at second
    // 0 and a deadline at second 10, it ends at 10; without a deadline, at 30.
    std::optional<std::chrono::steady_clock::time_point> until = deadline;
    const bool started = code.have > 0;
    if (started && fPeerTimeLimit.count() > 0) {
      const auto peerDeadline = code.firstByteAt + fPeerTimeLimit;
      if (!until || peerDeadline < *until) until = peerDeadline;
    }
    const int got = fSocket->readBefore(code.bytes + code.have, 2 - code.have, until);
    if (got > 0) {
      // beginRequest later counts from this same moment, so a peer without a log-in gets no fresh
      // limit once its code is complete.
      if (!started) fRequestBegan = code.firstByteAt = std::chrono::steady_clock::now();
      code.have += got;
      continue;
    }
    // Only -2 means that the time ran out; any other result without bytes ends the connection.
    if (got != -2) return CodeWait::Ended;
    // Both the caller's deadline and the peer limit end the read with -2, so the clock decides
    // which one it was. Only the peer limit ends the connection; after the caller's deadline a
    // half-read code can still be completed.
    if (started && fPeerTimeLimit.count() > 0 &&
        std::chrono::steady_clock::now() >= code.firstByteAt + fPeerTimeLimit) {
      fCodeTimedOut = true;
      return CodeWait::Ended;
    }
    return CodeWait::DeadlinePassed;
  }
  return CodeWait::Read;
}

bool ServerSocketThread::beginRequest() {
  {
    std::lock_guard<std::mutex> guard(fSocketLock);
    // Testing the stop and setting fInRequest under one lock leaves two outcomes: either the stop
    // came first and the request is refused, or requestStop finds the request running and leaves
    // its socket alone.
    if (fStop.load()) return false;
    fInRequest = true;
  }
  // Each wait on the peer has the limit from its start (no system call:
  // keepSystemTimeouts): a peer that keeps sending its request or taking
  // its reply is served however long that takes. A connection without a
  // log-in has the limit for the whole request from its first byte, as it
  // has for its log-in: trickling bytes keeps no place of the cap.
  if (fSocket && fPeerTimeLimit.count() > 0) {
    std::optional<std::chrono::steady_clock::time_point> end;
    // With a limit of 30 s and the first byte at second 0, a request before the log-in must be
    // over by second 30. After a log-in `end` stays empty and only the single waits are bounded.
    if (!fLoggedIn.load()) end = fRequestBegan + fPeerTimeLimit;
    fSocket->setRequestLimits(fPeerTimeLimit, end);
  }
  return true;
}

void ServerSocketThread::endRequest() {
  {
    std::lock_guard<std::mutex> guard(fSocketLock);
    // Cleared before the reply is flushed: a stop arriving in between shuts down reading only,
    // which does not keep the reply from being sent.
    fInRequest = false;
    if (fEndWhenQuiet && !fClosed && fFd >= 0 && !peerOwesTransactionEnd()) ::shutdown(fFd, SHUT_RD);
  }
  if (!fSocket || fPeerTimeLimit.count() <= 0) return;
  // The reply goes out now, while the limit holds; a socket whose reply
  // did not go out keeps the limit for whatever the handler does next.
  fSocket->flush();
  if (fSocket->isConnected()) fSocket->clearRequestLimits();
}

ConnectionThreads::~ConnectionThreads() {
  requestStopAll();
  // This also erases the entries that ended, so the steps below deal with those still running
  // after 30 seconds.
  joinAll(std::chrono::milliseconds(30000));
  // Threads that would not end cannot be destroyed safely.
  std::lock_guard<std::mutex> guard(fLock);
  // Destroying a std::thread that is still joinable would terminate the process.
  for (Entry& entry : fEntries)
    if (entry.thread.joinable()) entry.thread.detach();
  // Ownership is given up so that clearing the list does not delete a connection its thread may
  // still be using.
  for (Entry& entry : fEntries) static_cast<void>(entry.connection.release());
}

// A cap of 1 keeps nothing, since its only place would be lost to the other services. A cap of 40
// keeps 5, and a cap of 100 gives 12, clamped to 8.
std::size_t ConnectionThreads::roomKept() const { return fCap < 2 ? 0 : std::clamp<std::size_t>(fCap / 8, 1, 8); }

// A cap of 100 gives 25 and a cap of 4 gives 2, as the quarter would be just 1.
std::size_t ConnectionThreads::addressShare() const { return std::max<std::size_t>(2, fCap / 4); }

bool ConnectionThreads::launch(std::unique_ptr<ServerSocketThread> connection, ConnectionHandler handler) {
  std::lock_guard<std::mutex> guard(fLock);
  reapFinishedLocked();
  const bool control = connection->service() && connection->service()->keepsRoom();
  std::string addressKey = peerAddressKey(connection->peerAddress());
  const std::size_t open =
      std::size_t(std::count_if(fEntries.begin(), fEntries.end(), [](const Entry& e) { return e.holdsPlace(); }));
  // With a cap of 40, the other services are refused from 35 open connections on and control
  // connections from 40.
  const std::size_t limit = control ? fCap : fCap - roomKept();
  // The order matters, because endOldestIdleControlLocked really ends a connection: it runs only
  // for a control connection that has found the cap reached.
  if (open >= limit && !(control && endOldestIdleControlLocked(connection->peerAddress()))) {
    if (control)
      SRV_LOG("Connection from %s refused: %zu connections are open (the cap)", connection->peerAddress().c_str(),
              open);
    else
      SRV_LOG("Connection from %s refused: %zu connections are open (the cap, less %zu places kept for the control "
              "service)",
              connection->peerAddress().c_str(), open, roomKept());
    return false;
  }
  if (!roomWithinShareLocked(control, addressKey, connection->peerAddress())) return false;
  fEntries.emplace_back();
  // The thread keeps this pointer. Elements of a std::list do not move when others are added or
  // erased, so it holds until the entry itself is erased.
  Entry* entry = &fEntries.back();
  entry->control = control;
  entry->addressKey = std::move(addressKey);
  entry->connection = std::move(connection);
  ServerSocketThread* raw = entry->connection.get();
  // Has to come before the thread starts, as the limit is a plain field read without a lock.
  raw->setPeerTimeLimit(fPeerTimeLimit);
  try {
    entry->thread = std::thread([this, entry, raw, handler = std::move(handler)] {
      {
        Vexil::Debug::LogToFileTracer::ThreadRegistrar registrar;
        // An exception leaving the thread's function would terminate the whole process, so it ends
        // here and costs one connection.
        try {
          if (handler) handler(*raw);
        } catch (const std::exception& error) {
          SRV_ERROR("Connection from %s ended by an error: %s", raw->peerAddress().c_str(), error.what());
        } catch (...) {
          SRV_ERROR("Connection from %s ended by an unknown error", raw->peerAddress().c_str());
        }
        // The finished connection frees its socket at once.
        raw->closeSocket();
        if (raw->peerTimedOut())
          SRV_LOG("Connection from %s ended: its peer kept a request waiting for more than %lld ms",
                  raw->peerAddress().c_str(), static_cast<long long>(raw->peerTimeLimit().count()));
      }
      // launch holds this lock until it returns, so even a handler that ends at once cannot mark
      // the entry finished before entry->thread has been assigned.
      std::lock_guard<std::mutex> done(fLock);
      entry->finished = true;
      fFinished.notify_all();
    });
  } catch (const std::system_error& error) {
    // No thread for it: the connection is closed like one beyond the cap.
    SRV_ERROR("No thread for the connection from %s: %s", raw->peerAddress().c_str(), error.what());
    // Destroys the entry with its connection, whose destructor closes the socket; `raw` is invalid
    // from here on.
    fEntries.pop_back();
    return false;
  }
  return true;
}

bool ConnectionThreads::roomWithinShareLocked(bool control, const std::string& addressKey, const std::string& peer) {
  const auto ofAddress = [&](const Entry& e) {
    return e.holdsPlace() && e.control == control && e.addressKey == addressKey && !e.connection->loggedIn();
  };
  const std::size_t withoutLogIn = std::size_t(std::count_if(fEntries.begin(), fEntries.end(), ofAddress));
  // With a cap of 40 the share is 10: the tenth connection without a log-in finds 9 and passes,
  // the eleventh finds 10 and must displace an idle one.
  if (withoutLogIn < addressShare()) return true;
  // The oldest first: a peer that keeps opening connections pushes its own
  // idle ones out, and a client of the same address still gets in.
  for (Entry& entry : fEntries)
    if (ofAddress(entry) && entry.connection->endIfBetweenRequests()) {
      // Frees the place right away, though the thread has yet to finish; otherwise the next launch
      // would count this connection again.
      entry.ending = true;
      SRV_LOG("Connection from %s ended: a newer one of its address came, and %zu of its connections have not "
              "logged in (its share of the cap)",
              entry.connection->peerAddress().c_str(), withoutLogIn);
      return true;
    }
  SRV_LOG("Connection from %s refused: %zu connections from its address have not logged in (its share of the cap), "
          "each inside a request",
          peer.c_str(), withoutLogIn);
  return false;
}

bool ConnectionThreads::endOldestIdleControlLocked(const std::string& peer) {
  // New entries are appended at the back, so walking from the front meets the oldest connection
  // first.
  for (Entry& entry : fEntries)
    if (entry.holdsPlace() && entry.control && !entry.connection->loggedIn() &&
        entry.connection->endIfBetweenRequests()) {
      entry.ending = true;
      SRV_LOG("Connection from %s ended: the cap is reached and a control connection from %s came (the places kept "
              "for the control service are an administrator's)",
              entry.connection->peerAddress().c_str(), peer.c_str());
      return true;
    }
  return false;
}

bool ConnectionThreads::holdsOrdinaryPlace(const ServerSocketThread* connection) const {
  std::lock_guard<std::mutex> guard(fLock);
  std::size_t ordinary = 0;
  // `connection` counts as ordinary even if it is marked as an administrator's, since the question
  // is whether it could stay without that. With a cap of 40 and 5 places kept, 35 ordinary
  // connections still fit and 36 do not.
  for (const Entry& entry : fEntries)
    if (entry.holdsPlace() && (entry.connection.get() == connection || !entry.connection->administrator()))
      ++ordinary;
  return ordinary + roomKept() <= fCap;
}

void ConnectionThreads::reapFinishedLocked() {
  for (auto it = fEntries.begin(); it != fEntries.end();) {
    if (it->finished) {
      // Joining under fLock cannot deadlock: the thread takes that lock last, to set `finished`,
      // and has released it by the time the flag is seen here.
      if (it->thread.joinable()) it->thread.join();
      it = fEntries.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionThreads::requestStopAll(const ServerSocketThread* except, bool letOpenTransactionsEnd) {
  std::lock_guard<std::mutex> guard(fLock);
  for (Entry& entry : fEntries)
    if (!entry.finished && entry.connection.get() != except) entry.connection->requestStop(letOpenTransactionsEnd);
}

void ConnectionThreads::endQuietAll(const ServerSocketThread* except) {
  std::lock_guard<std::mutex> guard(fLock);
  for (Entry& entry : fEntries)
    if (!entry.finished && entry.connection.get() != except) entry.connection->endIfQuiet();
}

std::size_t ConnectionThreads::cutOffAll(const ServerSocketThread* except) {
  std::lock_guard<std::mutex> guard(fLock);
  std::size_t cut = 0;
  for (Entry& entry : fEntries) {
    // cutOff is tested last so that it never touches a finished or excepted connection. One whose
    // socket is closed already answers false and is neither logged nor counted.
    if (entry.finished || entry.connection.get() == except || !entry.connection->cutOff()) continue;
    SRV_LOG("Connection from %s cut off: it had not ended when the stop's time was running out",
            entry.connection->peerAddress().c_str());
    ++cut;
  }
  return cut;
}

template <class Pred>
bool ConnectionThreads::joinWhere(std::chrono::milliseconds timeout, Pred pred) {
  std::unique_lock<std::mutex> lock(fLock);
  // The wait releases fLock, which the ending threads need to mark themselves finished. When no
  // entry matches, for instance because it was reaped earlier, the answer is true at once.
  const bool allEnded = fFinished.wait_for(lock, timeout, [&] {
    for (const Entry& entry : fEntries)
      if (pred(entry) && !entry.finished) return false;
    return true;
  });
  // Runs after a time-out too: matching entries that did finish are joined and erased, and the
  // rest stay in the list for a later call.
  for (auto it = fEntries.begin(); it != fEntries.end();) {
    if (pred(*it) && it->finished) {
      if (it->thread.joinable()) it->thread.join();
      it = fEntries.erase(it);
    } else {
      ++it;
    }
  }
  return allEnded;
}

// A handler calling this from its own thread must pass its connection as `except`; its entry is
// finished only after the handler returns, so the wait would otherwise use up the whole time-out.
bool ConnectionThreads::joinAll(std::chrono::milliseconds timeout, const ServerSocketThread* except) {
  return joinWhere(timeout, [except](const Entry& entry) { return entry.connection.get() != except; });
}

bool ConnectionThreads::join(const ServerSocketThread* connection, std::chrono::milliseconds timeout) {
  return joinWhere(timeout, [connection](const Entry& entry) { return entry.connection.get() == connection; });
}

std::size_t ConnectionThreads::running() const {
  std::lock_guard<std::mutex> guard(fLock);
  std::size_t n = 0;
  // Counts threads rather than places, so a connection ended to make room is included until its
  // thread is done.
  for (const Entry& entry : fEntries) n += entry.finished ? 0 : 1;
  return n;
}

}  // namespace TolmServer
