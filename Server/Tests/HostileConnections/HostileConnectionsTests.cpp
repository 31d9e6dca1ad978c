// A thousand connections of random and malformed requests against the real
// program: garbage bytes, known request codes with cut or oversized bodies,
// lengths and counts far above their limits, half a request and then
// silence, web sessions, failed and unknown log-ins, control connections
// of ordinary accounts or none, and ordinary accounts (half of them may
// manage projects, none has a right on anything) that, once logged in,
// send random requests, locks, puts of random and mutated images (their own
// account's, raised to rights it does not have; every stored object of the
// new database with a field changed, committed), commits and rollbacks. None of it may bring the server down or keep it from
// others: every connection is answered or ended within a bound, no reply
// carries another account's password, and afterwards the server answers a
// normal log-in, fetch and change, stops in order, restarts with sound
// groups, and stores what it stored before, but for legitimate changes.
//
// HOSTILE_CONNECTIONS sets the number of connections (the long form),
// HOSTILE_SEED the random seed, HOSTILE_LOG a file for the server's log;
// the run prints its counts.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "../E2E/DataClient.h"
#include "DbPassword.h"
#include "DbTemplate.h"
#include "DbTodoList.h"
#include "_OdbTransfer.h"

namespace HostileConnectionsTest {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;

constexpr int kWorkers = 8;
constexpr int kAccountsPerWorker = 2;  // a connection's session ends a moment after its socket
constexpr int kDefaultConnections = 1000;
constexpr int kPeerTimeLimitMs = 2000;
// Each connection's end: well past the peer time limit, on a loaded machine.
constexpr int kEndBoundMs = 30000;
constexpr std::size_t kMaxSilent = 40;  // silent peers open at once, far below the connection cap
// Cheap to check: a thousand log-ins must not cost a thousand full hashes.
constexpr std::uint32_t kCheapIterations = 1000;
constexpr const char* kWorkerPassword = "w-secret";
constexpr const char* kKeeperPassword = "keeper-secret-never-sent";
constexpr std::uint16_t kBusy = 0xFFFC;

int envNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// The company's saved views and templates: an account that may manage
// projects changes them. Folders among them are checked for their tree.
const std::set<std::string> kManagersChange = {"CustomViewList", "TodoCustomViewList", "TodoCustomView", "ProjectView",
                                               "DBTGColumnDescr", "TaskFolder", "DocFolder", "DocTemplateList",
                                               "DocTemplate", "SyncObjectFolder"};

struct Seeded {
  // Ordinary accounts the hostile connections log in with.
  std::vector<std::uint32_t> workers;
  std::vector<std::uint32_t> workerGroups;
  std::vector<std::string> workerLogins;
  // An administrator nobody but the test logs in as, with a note it
  // changes at the end (in the keeper's group) and one nobody may change.
  std::uint32_t keeper = 0, keeperGroup = 0, guardGroup = 0, changedNote = 0, guardedNote = 0, accounts = 0;
  std::string keeperHash;
  std::map<std::uint32_t, Bytes> images;
  std::vector<std::uint32_t> stored;  // every synchronised object seeded
  // What the hostile connections may change: the accounts they log in
  // with (password, name, e-mail), the note the keeper changes, the
  // certificate list (a certificate is issued before a log-in) and the
  // directory, which rewrites its lists as an account changes (what it
  // lists is compared).
  std::set<std::uint32_t> changeable;
  std::map<std::uint32_t, std::uint32_t> groupOf;
  bool mayChange(std::uint32_t id) const { return changeable.count(id) > 0; }
  std::map<std::uint32_t, std::vector<Bytes>> raised;  // an account's image with rights it does not have
};

Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    auto* accounts = dynamic_cast<Accounts*>(database.root()->accounts());
    s.accounts = accounts->getId();
    const std::string workerHash = PasswordHash::hash(kWorkerPassword, kCheapIterations);
    for (int i = 0; i < kWorkers * kAccountsPerWorker; ++i) {
      const std::string login = "w" + std::to_string(i);
      Account* account = Account::create(accounts, login.c_str());
      account->keepStoredPassword(workerHash.c_str());
      account->setCanLogIn(Account::rsYes);
      accounts->addAccount(account);
      s.workers.push_back(account->getId());
      s.workerGroups.push_back(account->groupId());
      s.workerLogins.push_back(login);
      s.images[account->getId()] = imageOf(account);
      // The same account raised: what a put that escalates sends.
      account->setSystemAdministrator(Account::rsYes);
      s.raised[account->getId()].push_back(imageOf(account));
      account->setSystemAdministrator(Account::rsNo);
      account->setCanManageProjects(Account::rsYes);
      account->setCanCreateProjects(Account::rsYes);
      s.raised[account->getId()].push_back(imageOf(account));
      // Every other account may manage projects (and so change the
      // company's saved views and templates).
      account->setCanManageProjects(i % 2 ? Account::rsYes : Account::rsNo);
      account->setCanCreateProjects(Account::rsNo);
    }
    s.keeper = addAccount(database, "keeper", "unused");
    auto* keeper = dynamic_cast<Account*>(storage.findObject(s.keeper));
    s.keeperHash = PasswordHash::hash(kKeeperPassword, kCheapIterations);
    keeper->keepStoredPassword(s.keeperHash.c_str());
    // Each note in a group of its own: a change of one moves nothing of
    // the other's chain.
    for (std::uint32_t* note : {&s.changedNote, &s.guardedNote}) {
      auto* group = new (&storage) Vexil::Sync::SyncGroupId;
      (note == &s.changedNote ? s.keeperGroup : s.guardGroup) = group->getId();
      s.images[group->getId()] = imageOf(group);
      auto* object = new (&storage) Notification(group->getId());
      listNotification(storage, s.keeper, object);
      *note = object->getId();
      s.images[*note] = imageOf(object);
    }
    s.images[s.keeper] = imageOf(keeper);
    s.images[s.accounts] = imageOf(accounts);
    s.changeable.insert(s.workers.begin(), s.workers.end());
    // So are the records of its own account each one's puts may change:
    // its to-do list, the record table of its bookings and its notifications.
    for (const std::uint32_t id : s.workers) {
      auto* worker = dynamic_cast<Account*>(storage.findObject(id));
      if (AccountTodoList* list = worker->todoList()) {
        s.changeable.insert(list->getId());
        if (auto* records = list->timesheetBlob()) s.changeable.insert(records->getId());
      }
      if (AccountNotifications* notes = worker->notifications()) s.changeable.insert(notes->getId());
    }
    s.changeable.insert({s.changedNote, s.keeperGroup, s.accounts, database.root()->certificateList()->getId()});
    // Every stored object of the new database (roots, directories,
    // organisation structure, state models...): images of every class it
    // has, for puts of objects the sender may not change.
    for (std::uint32_t first : {1u, 0x08000001u})
      for (std::uint32_t id = first, misses = 0; misses < 4096; ++id) {
        if (storage.checkId(id) != OdbStorage::isAllocatedId) {
          ++misses;
          continue;
        }
        misses = 0;
        if (auto* object = dynamic_cast<Vexil::Sync::SyncObject*>(storage.findObject(id))) {
          s.stored.push_back(id);
          s.groupOf[id] = object->groupId();
          if (kManagersChange.count(storage.classOf(object)->name)) s.changeable.insert(id);
          s.images.emplace(id, imageOf(object));
        }
      }
  }));
  return s;
}

// What the master database holds of the objects no hostile connection may
// change, and of the rights of the accounts they log in with.
struct Stored {
  std::map<std::uint32_t, Bytes> guarded;
  std::vector<std::uint32_t> directory;  // the accounts and groups the directory lists
  std::map<std::uint32_t, std::string> classOf;
  std::vector<std::uint32_t> folderFaults;  // folders whose sub-folders make no tree
  std::vector<std::string> workerRights;
  std::vector<Bytes> workerImages;
  std::size_t accountCount = 0;
};

// An object's image as a put's rules see it: without its id, its group
// chain's links, its group and the server's stamp (a change of a neighbour
// in the chain moves those), and without where its lists' blocks lie and
// how much room they have (a write that changes nothing, or the start's
// collection, may place them anew); what the lists hold is compared, after
// the object's bytes.
Bytes semanticImage(Vexil::Odb::OdbObject* object) {
  Bytes image = imageOf(object);
  const Vexil::Odb::OdbClassDescriptor* descriptor = object->getClass();
  const std::size_t body = 4 + std::size_t(image[0]) + 4;  // the name, the id
  const auto mask = [&](std::size_t from, std::size_t to) {  // object bytes
    for (std::size_t k = std::max<std::size_t>(from, 12); k < to; ++k)
      if (body + k - 12 < image.size()) image[body + k - 12] = 0;
  };
  mask(12, 32);
  Vexil::Odb::OdbRawSlotList slots;
  {
    std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(scratch.data());
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumRawData, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  }
  const auto* base = reinterpret_cast<const char*>(object);
  const std::size_t extras = body + descriptor->size - 12;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const auto* slot = reinterpret_cast<const char*>(slots[i]);
    if (slot >= base && slot < base + descriptor->size) {
      // A member's block pointer, with a vector's size and room before it.
      const std::size_t at = std::size_t(slot - base);
      mask(at >= 9 ? at - 9 : 0, at + 4);
      continue;
    }
    // A block of an element of a list: found by its offset, after the
    // object's bytes.
    const std::uint32_t offset = slots[i]->offset();
    if (!offset) continue;
    std::uint8_t word[4];
    std::memcpy(word, &offset, 4);
    for (std::size_t at = extras; at + 4 <= image.size(); ++at)
      if (std::equal(word, word + 4, image.begin() + std::ptrdiff_t(at))) {
        std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 4), 0);
        break;
      }
  }
  return image;
}

Stored readStored(const std::string& dataDir, const Seeded& s) {
  Stored stored;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    auto* accounts = dynamic_cast<Accounts*>(database.root()->accounts());
    stored.accountCount = accounts ? accounts->count() : 0;
    for (std::uint32_t id : s.stored)
      if (storage.checkId(id) == OdbStorage::isAllocatedId && !s.mayChange(id)) {
        stored.guarded[id] = semanticImage(storage.findObject(id));
        stored.classOf[id] = storage.classOf(storage.findObject(id))->name;
      }
    // Every folder's sub-folders still make a tree.
    std::map<std::uint32_t, std::uint32_t> listedBy;
    for (std::uint32_t id : s.stored)
      if (auto* folder = storage.checkId(id) == OdbStorage::isAllocatedId
                             ? dynamic_cast<SyncObjectFolder*>(storage.findObject(id))
                             : nullptr)
        for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
          const SyncObjectFolder* sub = folder->getSubFolder(int(i));
          if (!sub) continue;
          if (!listedBy.emplace(sub->getId(), id).second || sub->getParent() != folder || sub == folder)
            stored.folderFaults.push_back(id);
        }
    // Up the parents from each folder, no folder met twice.
    for (const auto& [sub, folder] : listedBy) {
      std::set<std::uint32_t> up{sub};
      for (auto at = listedBy.find(folder); at != listedBy.end(); at = listedBy.find(at->second))
        if (!up.insert(at->first).second) {
          stored.folderFaults.push_back(sub);
          break;
        }
    }
    for (std::uint32_t i = 0; accounts && i < accounts->count(); ++i)
      stored.directory.push_back(accounts->at(i) ? accounts->at(i)->getId() : 0);
    for (std::uint32_t i = 0; accounts && i < accounts->groupCount(); ++i)
      stored.directory.push_back(accounts->group(i) ? accounts->group(i)->getId() : 0);
    for (std::uint32_t id : s.workers) {
      auto* account = storage.checkId(id) == OdbStorage::isAllocatedId ? dynamic_cast<Account*>(storage.findObject(id))
                                                                        : nullptr;
      if (!account) {
        stored.workerRights.push_back("gone");
        continue;
      }
      stored.workerImages.push_back(imageOf(account));
      stored.workerRights.push_back(
          std::string("admin=") + std::to_string(account->isSystemAdministrator()) +
          " manage=" + std::to_string(account->canManageProjects()) +
          " create=" + std::to_string(account->canCreateProjects()) + " logIn=" + std::to_string(account->canLogIn()) +
          " groups=" + std::to_string(account->groupCount()) + " rights=" + std::to_string(account->explicitRightsCount()) +
          " disabled=" + std::to_string(account->isDisabled()));
    }
  }));
  return stored;
}

// The server with its standard output and error in files: a run that logs
// a line per hostile connection never fills a pipe nobody reads.
class Server {
public:
  explicit Server(const ServerFolder& folder) : fFolder(folder) {}
  ~Server() { stop(); }
  bool start() {
    folder().writeIni();
    const int out = ::open(fFolder.path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(fFolder.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> argv{TOLMSRV9X_PATH};
    for (const std::string& a : fFolder.arguments()) argv.push_back(a);
    const bool spawned = fChild.spawn(argv, -1, out, err);
    ::close(out);
    ::close(err);
    fRunning = spawned;
    return spawned && waitForLogLines(fFolder.path("stdout.txt"), "tolmsrv9x: ready", 1);
  }
  std::optional<int> stop() {
    if (!fRunning) return 0;
    fRunning = false;
    fChild.signal(SIGTERM);
    return fChild.waitExit(60000);
  }
  std::optional<int> exitCode() { return fChild.waitExit(0); }
  std::string stderrText() const { return readFile(fFolder.path("stderr.txt")); }

private:
  const ServerFolder& folder() const { return fFolder; }
  const ServerFolder& fFolder;
  ChildProcess fChild;
  bool fRunning = false;
};

// The counts a run reports.
struct Counts {
  std::atomic<int> connections{0}, requests{0}, logIns{0}, puts{0}, silent{0}, control{0}, failures{0};
  std::mutex lock;
  std::vector<std::string> failed;
  void fail(const std::string& what) {
    ++failures;
    std::lock_guard<std::mutex> guard(lock);
    if (failed.size() < 20) failed.push_back(what);
  }
};

// One hostile connection's bytes, built at random.
class Hostile {
public:
  Hostile(std::mt19937& random, const Seeded& s, int account) : r(random), s(s), fAccount(account) {}

  std::uint32_t pick(std::uint32_t n) { return std::uint32_t(r() % n); }
  bool chance(int percent) { return int(pick(100)) < percent; }

  // An id worth naming: the account's own objects, the keeper's, the
  // directory, small ids that may name anything, and anything at all.
  std::uint32_t anyId() {
    switch (pick(7)) {
      case 0: return s.workers[std::size_t(fAccount)];
      case 1: return s.workerGroups[std::size_t(fAccount)];
      case 2: return std::array<std::uint32_t, 5>{s.keeper, s.keeperGroup, s.guardGroup, s.guardedNote, s.changedNote}[pick(5)];
      case 3: return s.accounts;
      case 4: return pick(4096);
      case 5: return std::array<std::uint32_t, 3>{0, 0xFFFFFFFFu, 0x80000000u}[pick(3)];
      default: return std::uint32_t(r());
    }
  }
  // A count or length: mostly sane, sometimes far past any limit.
  std::uint32_t anyCount() {
    switch (pick(6)) {
      case 0: return std::array<std::uint32_t, 5>{0xFFFFFFFFu, 0x7FFFFFFFu, 1u << 20, (1u << 20) + 1, 4097}[pick(5)];
      case 1: return std::uint32_t(r());
      default: return pick(8);
    }
  }
  void bytes(Bytes& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::uint8_t(r()));
  }
  void u16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  }
  void u32(Bytes& out, std::uint32_t v) {
    u16(out, std::uint16_t(v));
    u16(out, std::uint16_t(v >> 16));
  }
  void text(Bytes& out, const std::string& t) {
    u32(out, std::uint32_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  std::string anyText() {
    switch (pick(5)) {
      case 0: return s.workerLogins[pick(std::uint32_t(s.workerLogins.size()))];
      case 1: return std::array<const char*, 4>{"Admin", "keeper", "", "admin"}[pick(4)];
      case 2: return std::string(pick(5000), char('a' + pick(26)));
      default: {
        Bytes b;
        bytes(b, pick(40));
        return std::string(b.begin(), b.end());
      }
    }
  }
  // A log-in, right or wrong; never with the keeper's password.
  void logIn(Bytes& out, bool right) {
    u16(out, 151);
    if (right) {
      text(out, s.workerLogins[std::size_t(fAccount)]);
      text(out, kWorkerPassword);
    } else {
      text(out, anyText());
      text(out, chance(50) ? std::string(kWorkerPassword) : anyText());
    }
    bytes(out, 16);
    u32(out, chance(70) ? 0 : std::uint32_t(r()));
  }
  void stamp(Bytes& out) {
    const std::uint64_t v = chance(50) ? ~0ull >> 1 : (std::uint64_t(r()) << 32 | r());
    u32(out, std::uint32_t(v));
    u32(out, std::uint32_t(v >> 32));
  }
  // A stamp list as locks and fetches carry it.
  void stamps(Bytes& out) {
    const std::uint32_t n = chance(90) ? pick(3) : anyCount();
    u32(out, n);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 4); ++i) stamp(out);
  }
  // An image: one seeded (the account's own, the keeper's note or
  // account), as it is, with rights it does not have or with bytes
  // changed, or bytes at random.
  Bytes image(std::uint32_t id) {
    Bytes b;
    if (auto raised = s.raised.find(id); raised != s.raised.end() && chance(30))
      return raised->second[pick(std::uint32_t(raised->second.size()))];
    auto seeded = s.images.find(id);
    if (seeded == s.images.end() || chance(20)) {
      bytes(b, pick(200));
      return b;
    }
    b = seeded->second;
    const std::size_t body = b.size() > 4 ? 4 + std::size_t(b[0]) + 24 : 0;  // past the name, id and chain
    if (chance(40) && body < b.size())
      b[body + pick(std::uint32_t(b.size() - body))] = std::uint8_t(r());  // one field's value, likely
    else if (chance(50) && !b.empty())
      for (std::uint32_t n = 1 + pick(4); n > 0; --n) b[pick(std::uint32_t(b.size()))] = std::uint8_t(r());
    if (chance(10)) b.resize(pick(std::uint32_t(b.size()) + 1));
    return b;
  }
  // A put of a few objects of the account's own, the keeper's or any ids,
  // with its images sent after the header whatever the answer is.
  void put(Bytes& out) {
    u16(out, 129);
    if (chance(35)) {
      // One stored object of the database, its group listed, with one
      // byte of its fields changed: a change nobody but an administrator
      // may make.
      const std::uint32_t id = s.stored[pick(std::uint32_t(s.stored.size()))];
      u32(out, 1);
      u32(out, s.groupOf.at(id));
      u32(out, 1);
      u32(out, id);
      Bytes b = s.images.at(id);
      const std::size_t body = 4 + std::size_t(b[0]) + 24;
      if (body < b.size()) b[body + pick(std::uint32_t(b.size() - body))] ^= std::uint8_t(1 + pick(255));
      out.insert(out.end(), b.begin(), b.end());
      if (chance(70)) u16(out, 130);  // and committed
      return;
    }
    std::vector<std::uint32_t> groups, objects;
    if (chance(80)) groups.push_back(chance(70) ? s.workerGroups[std::size_t(fAccount)] : anyId());
    const std::uint32_t count = chance(95) ? 1 + pick(3) : anyCount();
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 4); ++i)
      objects.push_back(chance(40)   ? std::array<std::uint32_t, 3>{s.workers[std::size_t(fAccount)], s.guardedNote,
                                                                  s.keeper}[pick(3)]
                        : chance(50) ? s.stored[pick(std::uint32_t(s.stored.size()))]
                                     : anyId());
    // Mostly with the groups of what it names, as a client locks them.
    for (std::uint32_t id : objects)
      if (auto group = s.groupOf.find(id); group != s.groupOf.end() && chance(80)) groups.push_back(group->second);
    u32(out, std::uint32_t(groups.size()));
    for (std::uint32_t id : groups) u32(out, id);
    u32(out, count > 4 ? count : std::uint32_t(objects.size()));
    for (std::uint32_t id : objects) u32(out, id);
    for (std::uint32_t id : objects) {
      const Bytes b = image(id);
      out.insert(out.end(), b.begin(), b.end());
    }
  }
  // One request after a log-in: well formed with hostile values, a known
  // code with a cut body, or garbage.
  int request(Bytes& out) {
    switch (pick(14)) {
      case 0: u16(out, 0); return 1;
      case 1: u16(out, 134); u32(out, anyId()); return 1;
      case 2:
        u16(out, 128);
        u32(out, anyId());
        out.push_back(std::uint8_t(pick(3)));
        stamp(out);
        u32(out, 1);
        u32(out, anyId());
        stamps(out);
        return 1;
      case 3: u16(out, 133); u32(out, chance(50) ? s.workerGroups[std::size_t(fAccount)] : anyId()); stamp(out); stamps(out); return 1;
      case 4: u16(out, 132); u32(out, anyId()); stamp(out); stamps(out); return 1;
      case 5: put(out); return 1;
      case 6:
        // The account's own group locked, its account put, mostly with a
        // change, and committed: what a real client sends.
        u16(out, 133);
        u32(out, s.workerGroups[std::size_t(fAccount)]);
        u32(out, 0xFFFFFFFFu);
        u32(out, 0x7FFFFFFFu);
        u32(out, 0);
        u16(out, 129);
        u32(out, 0);
        u32(out, 1);
        u32(out, s.workers[std::size_t(fAccount)]);
        {
          const Bytes b = image(s.workers[std::size_t(fAccount)]);
          out.insert(out.end(), b.begin(), b.end());
        }
        u16(out, 130);
        return 3;
      case 7: u16(out, std::array<std::uint16_t, 2>{130, 131}[pick(2)]); return 1;
      case 8: u16(out, 154); return 1;
      case 9: u16(out, 153); text(out, anyText()); return 1;
      case 10: logIn(out, chance(30)); return 1;
      case 11: u16(out, std::uint16_t(r())); bytes(out, pick(16)); return 1;
      case 12: u16(out, 11); u32(out, std::uint32_t(r())); u32(out, std::uint32_t(r())); return 1;
      default: {
        // A known code with a body cut short or lengths past their limits.
        static constexpr std::uint16_t kCodes[] = {128, 129, 132, 133, 151, 153, 156, 157};
        u16(out, kCodes[pick(8)]);
        u32(out, anyCount());
        bytes(out, pick(12));
        return 1;
      }
    }
  }

  std::mt19937& r;
  const Seeded& s;
  int fAccount;
};

// Sends everything, closes the sending side and reads until the server
// closes: true when it did within the bound.
bool sendAndSeeItEnd(Connection& c, const Bytes& bytes, std::string& received) {
  c.raw(bytes.data(), bytes.size());
  c.send();  // a server that already ended the connection refuses the rest: fine
  c.shutdownSending();
  return c.readUntilClosed(received, kEndBoundMs);
}

class HostileConnections : public ::testing::Test {
protected:
  void SetUp() override {
    s = seed(folder.root());
    ASSERT_FALSE(s.workers.empty());
    before = readStored(folder.root(), s);
    folder.set("General", "Peer Time Limit", std::to_string(kPeerTimeLimitMs));
    // No log-in without a password, not even from this machine.
    folder.remove("General", "Allow Empty Password From Loopback");
    server = std::make_unique<Server>(folder);
    ASSERT_TRUE(server->start()) << server->stderrText();
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }

  // One connection of the worker's, of a kind chosen at random.
  void oneConnection(std::mt19937& random, int worker, int index, std::deque<std::unique_ptr<Connection>>& silent) {
    const int account = worker * kAccountsPerWorker + index % kAccountsPerWorker;
    Hostile h(random, s, account);
    const std::uint32_t kind = h.pick(100);
    const bool toControl = kind >= 30 && kind < 36;
    auto c = std::make_unique<Connection>(toControl ? folder.controlPort() : folder.dataPort());
    if (!c->connected()) {
      counts.fail("connection " + std::to_string(index) + " of worker " + std::to_string(worker) + ": no connection");
      return;
    }
    ++counts.connections;
    Bytes out;
    int requests = 0;
    if (kind < 10) {
      h.bytes(out, 1 + h.pick(512));  // garbage from the first byte
      ++requests;
    } else if (kind < 25) {
      requests += h.request(out);  // one request, no session
    } else if (kind < 30) {
      // Half a request, then silence: the peer time limit ends it.
      if (h.chance(50)) h.logIn(out, true);
      if (h.chance(50))
        out.push_back(std::uint8_t(0x80 | h.pick(8)));
      else {
        h.u16(out, 129);
        h.u32(out, 0);
        h.u32(out, 1);
      }
      c->raw(out.data(), out.size());
      c->send();
      ++counts.silent;
      counts.requests += 1;
      silent.push_back(std::move(c));
      if (silent.size() > kMaxSilent) {
        expectEndedByServer(*silent.front());
        silent.pop_front();
      }
      return;
    } else if (kind < 36) {
      // The control port: an ordinary account's log-in, or none, then
      // commands with bodies at random (a shut-down among them).
      if (h.chance(60)) {
        h.u16(out, kLogin);
        h.text(out, h.chance(70) ? s.workerLogins[std::size_t(account)] : h.anyText());
        h.text(out, h.chance(70) ? std::string(kWorkerPassword) : h.anyText());
        ++requests;
      }
      for (std::uint32_t n = 1 + h.pick(12); n > 0; --n, ++requests) {
        h.u16(out, h.chance(90) ? std::uint16_t(h.pick(32)) : std::uint16_t(h.r()));
        if (h.chance(50)) {
          h.text(out, h.anyText());
          h.text(out, h.anyText());
        } else {
          h.u32(out, h.chance(50) ? h.pick(4) : h.anyCount());
          h.bytes(out, h.pick(12));
        }
      }
      ++counts.control;
    } else if (kind < 42) {
      // A web session: reads only.
      h.u16(out, 156);
      h.bytes(out, 16);
      h.u32(out, 0);
      ++requests;
      for (std::uint32_t n = 1 + h.pick(10); n > 0; --n) requests += h.request(out);
    } else {
      // An ordinary account's session, most of the time a real one.
      h.logIn(out, h.chance(85));
      ++counts.logIns;
      ++requests;
      for (std::uint32_t n = 1 + h.pick(20); n > 0; --n) {
        const std::size_t at = out.size();
        requests += h.request(out);
        if (out.size() > at + 1 && out[at] == 129 && out[at + 1] == 0) ++counts.puts;
      }
    }
    counts.requests += requests;
    std::string received;
    if (!sendAndSeeItEnd(*c, out, received))
      counts.fail("connection " + std::to_string(index) + " of worker " + std::to_string(worker) +
                  ": not ended by the server within the bound");
    // Another account's password never leaves the server.
    const std::string secret = s.keeperHash.substr(s.keeperHash.rfind('$') + 1);
    if (received.find(secret) != std::string::npos)
      counts.fail("connection " + std::to_string(index) + " received the keeper's password hash");
  }
  void expectEndedByServer(Connection& c) {
    if (!c.closedByPeer(kEndBoundMs)) counts.fail("a silent peer was not ended past the peer time limit");
  }

  ServerFolder folder;
  Seeded s;
  Stored before;
  std::unique_ptr<Server> server;
  Counts counts;
};

TEST_F(HostileConnections, RandomAndMalformedRequestsLeaveTheServerWhole) {
  const int total = envNumber("HOSTILE_CONNECTIONS", kDefaultConnections);
  const unsigned seedValue = unsigned(envNumber("HOSTILE_SEED", 20261215));
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      std::mt19937 random(seedValue + unsigned(w));
      std::deque<std::unique_ptr<Connection>> silent;
      for (int i = w; i < total; i += kWorkers) oneConnection(random, w, i / kWorkers, silent);
      for (auto& c : silent) expectEndedByServer(*c);
    });
  for (std::thread& t : workers) t.join();
  std::printf(
      "hostile connections %d (control %d), requests %d, log-ins %d, puts %d, silent peers %d, failures %d (seed %u)\n",
      counts.connections.load(), counts.control.load(), counts.requests.load(), counts.logIns.load(),
      counts.puts.load(), counts.silent.load(), counts.failures.load(), seedValue);
  EXPECT_EQ(counts.connections.load(), total);
  EXPECT_EQ(counts.failures.load(), 0) << ::testing::PrintToString(counts.failed);
  ASSERT_FALSE(server->exitCode()) << "the server ended: " << server->stderrText();

  // Alive and serving: the control port answers, the keeper logs in,
  // fetches and changes a note.
  {
    Connection control(folder.controlPort());
    EXPECT_EQ(ping(control), 0);
  }
  {
    Client keeper(folder.dataPort(), s.images);
    ASSERT_TRUE(keeper.connected());
    std::uint32_t account = 0;
    ASSERT_EQ(keeper.logIn("keeper", kKeeperPassword, account), kDone) << log();
    EXPECT_EQ(account, s.keeper);
    EXPECT_TRUE(keeper.commonRoot());
    ASSERT_TRUE(keeper.fetch(0, {s.keeperGroup}));
    keeper.setStamp(~0ull >> 1);
    auto locked = keeper.lock(s.keeperGroup);
    if (locked == kBusy) locked = keeper.lock(s.keeperGroup, keeper.ownStamps());
    ASSERT_EQ(locked, kDone) << log();
    ASSERT_TRUE(keeper.put({s.changedNote}));
    EXPECT_EQ(keeper.commit(), kDone);
  }
  EXPECT_EQ(server->stop(), 0) << server->stderrText();
  if (const char* keep = std::getenv("HOSTILE_LOG")) writeFile(keep, log());
  EXPECT_TRUE(logLines(log(), "Assertion failed").empty()) << log();
  EXPECT_EQ(server->stderrText().find("AddressSanitizer"), std::string::npos) << server->stderrText();

  // The restart checks every group: nothing the hostile puts sent broke one.
  ASSERT_TRUE(server->start()) << server->stderrText();
  EXPECT_EQ(server->stop(), 0) << server->stderrText();
  const auto totals = logLines(log(), "SSM: TOTAL: ");
  ASSERT_FALSE(totals.empty()) << log();
  EXPECT_NE(totals.back().find("errors=0 (0 fatal)"), std::string::npos) << totals.back();

  const Stored after = readStored(folder.root(), s);
  EXPECT_EQ(after.accountCount, before.accountCount);
  EXPECT_EQ(after.workerRights, before.workerRights);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.workerImages.size() && i < before.workerImages.size(); ++i)
    changed += after.workerImages[i] != before.workerImages[i];
  std::printf("accounts the hostile connections logged in with, changed by their own puts: %zu of %zu\n", changed,
              after.workerImages.size());
  EXPECT_EQ(after.directory, before.directory);
  EXPECT_TRUE(after.folderFaults.empty()) << ::testing::PrintToString(after.folderFaults);
  std::size_t kept = 0;
  for (const auto& [id, image] : before.guarded) {
    ASSERT_TRUE(after.guarded.count(id)) << std::hex << id << " is gone";
    kept += after.guarded.at(id) == image;
    EXPECT_EQ(after.guarded.at(id), image) << std::hex << id << " " << before.classOf.at(id);
  }
  std::printf("stored objects no hostile connection may change: %zu, unchanged %zu\n", before.guarded.size(), kept);
}

}  // namespace HostileConnectionsTest
