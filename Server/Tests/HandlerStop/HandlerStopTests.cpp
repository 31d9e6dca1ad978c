// Stopping data connections: the service asks every handler at once and
// waits for none. A request in progress finishes and sends its reply; a
// handler waiting for its next request ends at once; a request that comes
// after the stop is not started, so a commit is either answered or never
// made.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "../DataProtocol/DataProtocolSupport.h"

namespace DataProtocolTest {

ODB_REGISTER_CLASS_NAMED(Item, "DataProtocolTestItem", "SyncObject", 1)

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 30s;

// Holds every put in its first step until opened.
class PutGate {
public:
  void pass() {
    std::unique_lock<std::mutex> lock(fLock);
    ++fEntered;
    fChanged.notify_all();
    fChanged.wait(lock, [this] { return fOpen; });
  }
  bool waitEntered(int count) {
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, kBound, [&] { return fEntered >= count; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(fLock);
    fOpen = true;
    fChanged.notify_all();
  }

private:
  std::mutex fLock;
  std::condition_variable fChanged;
  int fEntered = 0;
  bool fOpen = false;
};

// The standard rules, with each put held at the gate first.
class GatedPolicy final : public WritePolicy {
public:
  explicit GatedPolicy(PutGate& gate) : fGate(gate) {}
  const char* mayReplace(const WriteSession& s, SyncObject* stored, const char* storedClass) override {
    return fRules.mayReplace(s, stored, storedClass);
  }
  const char* mayReceive(const WriteSession& s, const char* className, Vexil::Odb::OdbObject* stored,
                         const char* storedClass) override {
    return fRules.mayReceive(s, className, stored, storedClass);
  }
  void noteBefore(Vexil::Odb::OdbObject* stored) override { fRules.noteBefore(stored); }
  const char* mayKeep(const WriteSession& s, SyncObject* received, bool isNew) override {
    return fRules.mayKeep(s, received, isNew);
  }
  void beginPut() override {
    fGate.pass();
    fRules.beginPut();
  }

private:
  PutGate& fGate;
  StandardWritePolicy fRules;
};

class DataHandlerStop : public DataProtocolFixture {
public:
  void SetUp() override {
    DataProtocolFixture::SetUp();
    // Only a running service stops its connections.
    service.setListenAddress("127.0.0.1");
    ASSERT_TRUE(service.start());
    storage->beginTransaction();
    group2 = new (storage.get()) SyncGroupId;
    z = new (storage.get()) Item(group2->getId());
    ASSERT_EQ(storage->commit(), 1);
  }

  static std::uint64_t stampOf(SyncObject* object) { return object->tail().lastModified.value(); }
  static std::uint64_t current() { return groups().currentTimeStamp().value(); }
  // The service's stop, on a thread of its own.
  std::future<bool> startStop() {
    return std::async(std::launch::async, [this] { return service.stop(); });
  }
  // The stop must come back without waiting for any connection.
  static bool cameBack(std::future<bool>& stopping) {
    return stopping.wait_for(kBound) == std::future_status::ready;
  }
  std::size_t historyRecords() { return history.recentElements(100).size(); }

  SyncGroupId* group2 = nullptr;
  Item* z = nullptr;
};

TEST_F(DataHandlerStop, RequestsInProgressFinishWithTheirRepliesAndNothingAfterThemStarts) {
  PutGate gate;
  struct Writer {
    Account* account;
    const char* password;
    SyncGroupId* group;
    Item* item;
    std::unique_ptr<GatedPolicy> policy;
    std::unique_ptr<Connection> connection;
    Bytes image;
  };
  Writer writers[] = {{alice, "a-secret", group, x, nullptr, nullptr, imageOf(x)},
                      {bob, "b-secret", group2, z, nullptr, nullptr, imageOf(z)}};
  std::vector<std::uint64_t> stampsBefore;
  for (Writer& w : writers) {
    w.policy = std::make_unique<GatedPolicy>(gate);
    DataServerSetup own = setup;
    own.policy = w.policy.get();
    w.connection = std::make_unique<Connection>(service, own);
    logIn(*w.connection, w.account, w.password);
    w.connection->send(Wire().u16(133).u32(w.group->getId()).stamp(current() + 1).u32(0));
    w.connection->expect(Wire().u16(0));
    // The put waits at the gate: in the middle of its request.
    w.connection->send(Wire().u16(129).u32(1).u32(w.group->getId()).u32(1).u32(w.item->getId()));
    stampsBefore.push_back(stampOf(w.item));
  }
  ASSERT_TRUE(gate.waitEntered(2));

  // Both are asked at once, and the stop waits for neither.
  auto stopping = startStop();
  const bool back = cameBack(stopping);
  gate.open();
  EXPECT_TRUE(back);
  EXPECT_TRUE(stopping.get());

  for (std::size_t i = 0; i < 2; ++i) {
    Connection& c = *writers[i].connection;
    const Bytes head = c.read(2 + 8);
    ASSERT_EQ(head.size(), 10u);
    EXPECT_EQ(head[0] | head[1] << 8, 0);
    // The images finish the put; the commit behind them came after the stop.
    c.send(Wire().bytes(writers[i].image).u16(130));
    c.expect(Wire().u16(0));
    c.expectClosed();
    EXPECT_EQ(stampOf(writers[i].item), stampsBefore[i]) << "a commit after the stop was made";
  }
  EXPECT_EQ(historyRecords(), 2u);
  EXPECT_FALSE(DataSessions::instance().hasAccount(alice));
}

TEST_F(DataHandlerStop, HandlersWaitingForTheirNextRequestEndAtOnce) {
  auto loggedIn = connect();
  logIn(*loggedIn, alice, "a-secret");
  auto anonymous = connect();
  anonymous->send(Wire().u16(0));
  anonymous->expect(Wire().u32(133));

  auto stopping = startStop();
  ASSERT_TRUE(cameBack(stopping));
  EXPECT_TRUE(stopping.get());
  loggedIn->expectClosed();
  anonymous->expectClosed();
  // The end of each connection ran in full.
  EXPECT_EQ(historyRecords(), 2u);
  EXPECT_FALSE(DataSessions::instance().hasAccount(alice));
}

TEST_F(DataHandlerStop, AClientThatNeverPausesDoesNotHoldTheStopUp) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  std::promise<void> answered;
  std::atomic<bool> keepSending{true};
  int answers = 0;
  // The cheapest request, again and again, each sent as the last is answered.
  std::thread client([&] {
    while (keepSending.load() && c->trySend(Wire().u16(0)) && c->read(4) == Wire().u32(133).b)
      if (++answers == 1) answered.set_value();
  });
  const bool sending = answered.get_future().wait_for(kBound) == std::future_status::ready;

  auto stopping = startStop();
  const bool back = cameBack(stopping);
  keepSending = false;
  client.join();
  EXPECT_TRUE(sending);
  EXPECT_TRUE(back);
  EXPECT_TRUE(stopping.get());
  c->expectClosed();
  EXPECT_EQ(historyRecords(), 1u);
}

}  // namespace
}  // namespace DataProtocolTest
