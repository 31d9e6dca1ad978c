/*
 * Drives one client session by text commands: open() sets up a local object storage, a server
 * connection and the sync managers and logs in, run() splits a line into words, and dispatch()
 * carries out the command and builds the answer. The managers are singletons given raw pointers to
 * this session's storage and connection, so open() must report success before run() is used, and
 * close() shuts them down before freeing either. A transaction opened by "begin" stays open across
 * commands until "commit", "rollback", close() or a failure that run() answers with a rollback.
 */
#include "ClientSession.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "DataModelInit.h"
#include "ServerConnection.h"
#include "_OdbStorage.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"
#include "_SyncBlobTransfer.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncSleeper.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace E2EClient {

using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncBlobStream;
using Vexil::Sync::SyncClientManager;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

constexpr std::uint32_t kStorageMaxSize = 0x1400000;
constexpr std::uint32_t kLockBudget = 8;

SyncClientTransactMngr& manager() { return SyncClientTransactMngr::instance(); }

// The test bounds its own waits: a retry after a lost connection goes on
// at once instead of pausing 2, 4 and 8 seconds.
class NoWaitSleeper final : public Vexil::Sync::SyncSleeper {
public:
  void sleepMs(std::uint32_t) override {}
};
// The manager keeps a pointer to this object from open() until close() sets it back to null, so it
// has static lifetime.
NoWaitSleeper noWait;

// Marks a command turned down for its wording or its state. run() catches it ahead of other
// exceptions and does no rollback of its own for it, so a mistyped command need not cost the open
// transaction.
class Refused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Upper-case digits without a prefix, zero-padded to at least `width`: 255 gives "FF", and with
// width 16 "00000000000000FF". Sixteen digits and the terminator fit the buffer.
std::string hex(std::uint64_t v, int width = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", width, static_cast<unsigned long long>(v));
  return text;
}

std::uint32_t parseNumber(const std::string& word, int base) {
  std::size_t used = 0;
  unsigned long v = 0;
  try {
    v = std::stoul(word, &used, base);
  } catch (const std::exception&) {
    // Zero never equals the length of a non-empty word, so a failed conversion is refused by the
    // check below, just like "12x" in base 10, where only two of three characters are used.
    used = 0;
  }
  if (used != word.size() || v > 0xFFFFFFFFul) throw Refused("bad number " + word);
  return std::uint32_t(v);
}

// Records the objects a fetch received.
class ReceivedIds : public SyncClientTransactMngr::AfterReceiveHandler {
public:
  // Attached only for this object's lifetime, so the event never calls a handler that is gone,
  // even when the fetch throws.
  ReceivedIds() { manager().afterReceiveEvent().attach(this); }
  ~ReceivedIds() override { manager().afterReceiveEvent().detach(this); }
  void onAfterReceive(const std::vector<Vexil::Odb::OdbObject*>& received) override {
    for (auto* object : received) ids.insert(object->getId());
  }
  // A set, so an object received twice is listed once and the ids come out in ascending order.
  std::set<std::uint32_t> ids;
};

// Request 151 with no client certificate; the status (0: logged in, with
// the account's id).
std::uint16_t logIn(Transport::ServerConnection& c, const std::string& login, const std::string& password,
                    std::uint32_t& account) {
  Transport::ServerConnection::SensitiveSection sensitive(c);
  c.writeWord(151);
  c.writeString(login);
  c.writeString(password);
  const std::uint8_t noCertificate[16] = {};
  c.write(noCertificate, sizeof noCertificate);
  c.writeU32(0);
  const std::uint16_t status = c.readU16();
  // A refusal carries nothing more to read here, and `account` keeps the caller's value.
  if (status != 0) return status;
  account = c.readU32();
  std::uint8_t databaseAndRestorePoint[32];
  // Read only to use up the rest of the reply; left unread, these 32 bytes would be taken for the
  // start of the next answer.
  c.read(databaseAndRestorePoint, sizeof databaseAndRestorePoint);
  return status;
}

template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

}  // namespace

ClientSession::ClientSession() = default;

// close() returns at once when there is no storage, so calling it explicitly beforehand does no
// harm.
ClientSession::~ClientSession() { close(); }

std::string ClientSession::open(const std::string& folder, const std::string& host, std::uint16_t port,
                                const std::string& login, const std::string& password, bool& ok) {
  ok = false;
  initDataModel();
  fStorage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String((folder + "/client").c_str()),
                                                      kStorageMaxSize, true, kLockBudget);
  SyncClientManager::instance().init(fStorage.get());
  if (!fStorage->open()) {
    // The transaction manager is not initialised yet, so only this one is shut down. Dropping the
    // storage makes a later close() do nothing; failures further down leave the teardown to
    // close().
    SyncClientManager::instance().shutdown();
    fStorage.reset();
    return "ERR cannot open the client storage";
  }
  // A new storage's cache is made at the open.
  fStorage->commit();
  Transport::ConnectionSettings settings;
  settings.tcpHost = host;
  settings.tcpPort = port;
  // No handler reconnects: a lost link ends the operation.
  fConnection = std::make_unique<Transport::ServerConnection>(settings);
  fConnection->connect();
  manager().setSleeper(&noWait);
  manager().init(fStorage.get(), fConnection.get());
  if (!fConnection->isConnected()) return "ERR cannot connect to " + host + ":" + std::to_string(port);
  std::uint32_t account = 0;
  std::uint16_t status = 0;
  try {
    status = logIn(*fConnection, login, password, account);
  } catch (const std::exception& e) {
    // A server that drops the log-in (full, stopping, failing) is the
    // answer, not the end of the client.
    return std::string("ERR log-in failed: ") + e.what();
  }
  if (status != 0) return "ERR log-in refused, status " + std::to_string(status);
  SyncClientManager::instance().setCurrentAccountId(account);
  ok = true;
  return "READY " + hex(account);
}

void ClientSession::close() {
  if (!fStorage) return;
  // Also reached from the destructor, so a failing rollback is traced and the teardown goes on.
  try {
    if (manager().isInTransaction()) manager().rollback();
  } catch (const std::exception& e) {
    VTRACE(1, "E2E: rollback at the end failed (%s)", e.what());
  }
  manager().shutdown();
  manager().setSleeper(nullptr);
  SyncClientManager::instance().shutdown();
  fStorage->close();
  fStorage.reset();
  fConnection.reset();
}

std::string ClientSession::run(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string verb;
  if (!(in >> verb)) return "ERR empty command";
  words.push_back(verb);
  // The text of set and poke is the rest of the line after their fixed
  // words, spaces included.
  const std::size_t fixed = verb == "set" ? 1 : verb == "poke" ? 2 : std::string::npos;
  // The count is tested before the extraction, so no word of the text is swallowed: "poke 1F 10 a
  // b" gives "poke", "1F", "10" and then "a b" as one word. Other verbs have no limit and are
  // split to the end.
  for (std::string word; words.size() - 1 < fixed && in >> word;) words.push_back(word);
  if (fixed != std::string::npos && words.size() - 1 == fixed) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    // Without text no word is added: "set" then has one argument and empties the blob, while
    // "poke" fails its arity check.
    if (!rest.empty()) words.push_back(rest);
  }
  try {
    return dispatch(words);
  } catch (const Refused& e) {
    return std::string("ERR ") + e.what();
  } catch (const std::exception& e) {
    // A failed command inside "begin" gives the transaction up, as an
    // outermost transaction block would.
    try {
      // An error in this rollback is swallowed so that the answer names the failure that led to
      // it.
      if (manager().isInTransaction()) manager().rollback();
    } catch (const std::exception&) {
    }
    const std::string text = e.what();
    return "ERR " + (text.empty() ? std::string("transaction failed") : text);
  }
}

std::string ClientSession::dispatch(const std::vector<std::string>& words) {
  const std::string& verb = words[0];
  const auto argc = words.size() - 1;
  const auto arity = [&](std::size_t low, std::size_t high) {
    if (argc < low || argc > high) throw Refused("usage: " + verb);
  };
  const auto blobAt = [&](const std::string& word) {
    // An id that finds nothing and an object of another type both end as null here. Ids are read
    // as hexadecimal, sizes, offsets and seeds as decimal.
    auto* blob = dynamic_cast<SyncBlob*>(fStorage->findObject(parseNumber(word, 16)));
    if (!blob) throw Refused("no blob object " + word);
    return blob;
  };

  if (verb == "root") {
    arity(0, 0);
    if (manager().isInTransaction()) throw Refused("root inside a transaction");
    fConnection->writeU16(154);
    return "OK " + hex(fConnection->readU32());
  }
  if (verb == "fetch") {
    arity(0, 1);
    const std::uint32_t id = argc ? parseNumber(words[1], 16) : 0;
    ReceivedIds received;
    // The counter runs on across fetches, so the answer is the difference: 7 before and 10 after
    // gives pieces=3.
    const std::uint64_t piecesBefore = Vexil::Sync::SyncBlobTransfer::receivedPieceCount();
    inBlock([&] { manager().getObjectSync(id, false); });
    std::string ids;
    for (std::uint32_t got : received.ids) ids += (ids.empty() ? "" : ",") + hex(got);
    return "OK pieces=" + std::to_string(Vexil::Sync::SyncBlobTransfer::receivedPieceCount() - piecesBefore) +
           " ids=" + ids;
  }
  if (verb == "begin") {
    arity(0, 0);
    if (manager().isInTransaction()) throw Refused("a transaction is open");
    manager().beginTransaction();
    return "OK";
  }
  if (verb == "commit" || verb == "rollback") {
    arity(0, 0);
    if (!manager().isInTransaction()) throw Refused("no transaction");
    if (verb == "commit")
      manager().commit();
    else
      manager().rollback();
    return "OK";
  }
  if (verb == "put") {
    arity(0, 0);
    if (!manager().isInTransaction()) throw Refused("no transaction");
    inBlock([&] { manager().updateSessionModifiedObjects(); });
    return "OK";
  }
  if (verb == "set") {
    arity(1, 2);
    const std::string text = argc == 2 ? words[2] : std::string();
    inBlock([&] {
      SyncBlobStream stream(blobAt(words[1]));
      stream.seekData(0, 0);
      stream.writeExact(text.data(), unsigned(text.size()));
      // Cuts off what is left of longer old content: writing "hi" over "hello" would otherwise
      // leave "hillo".
      stream.chsize(std::uint32_t(text.size()));
    });
    return "OK";
  }
  if (verb == "fill") {
    arity(3, 3);
    const std::uint32_t size = parseNumber(words[2], 10);
    const std::uint32_t seed = parseNumber(words[3], 10);
    inBlock([&] {
      SyncBlobStream stream(blobAt(words[1]));
      stream.seekData(0, 0);
      std::vector<std::uint8_t> chunk(4096);
      for (std::uint32_t at = 0; at < size;) {
        const std::uint32_t n = std::min<std::uint32_t>(size - at, std::uint32_t(chunk.size()));
        // The pattern depends on the absolute offset, not on the place in the chunk, so the chunk
        // size doesn't affect the content. A size of 10000 is written as 4096, 4096 and 1808
        // bytes.
        for (std::uint32_t i = 0; i < n; ++i) chunk[i] = patternByte(at + i, seed);
        stream.writeExact(chunk.data(), n);
        at += n;
      }
      stream.chsize(size);
    });
    return "OK";
  }
  if (verb == "poke") {
    arity(3, 3);
    const std::uint32_t offset = parseNumber(words[2], 10);
    inBlock([&] {
      SyncBlobStream stream(blobAt(words[1]));
      // An offset equal to the size is accepted and writes directly behind the last byte. Unlike
      // "set", nothing is cut off afterwards, so content beyond the written text stays.
      if (offset > stream.dataSize()) throw Refused("offset beyond the content");
      stream.seekData(offset, 0);
      stream.writeExact(words[3].data(), unsigned(words[3].size()));
    });
    return "OK";
  }
  if (verb == "get" || verb == "sum") {
    arity(1, 1);
    // Filled inside the block but declared outside it, so the answer is built from a copy once the
    // block has ended.
    std::vector<std::uint8_t> content;
    inBlock([&] {
      const SyncBlob* blob = blobAt(words[1]);
      SyncBlobStream stream(blob);
      content.resize(stream.dataSize());
      stream.seekData(0, 0);
      if (!content.empty()) stream.readExact(content.data(), unsigned(content.size()));
    });
    if (verb == "get") return "OK text=" + std::string(content.begin(), content.end());
    const std::uint64_t hash = contentHash(content.data(), content.size());
    return "OK size=" + std::to_string(content.size()) + " hash=" + hex(hash, 16);
  }
  throw Refused("unknown command " + verb);
}

}  // namespace E2EClient
