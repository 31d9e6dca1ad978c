// The server's bounds as figures, through the real program:
// - a steady slow reader (128 KiB every 100 ms) takes a 16 MiB document
//   under a peer time limit of 500 ms: the bytes it got and its time;
// - a reader that stops taking a large reply: how long a writer then waits
//   for the group the reader fetched, with the reader holding no lock and
//   with it holding the group's write lock (idle bound 1000 ms);
// - one fetch listing a small group 2^20 times: the reply's size and time;
// - the administrator's control log-in at the default cap (256), held by a
//   member's monitor log-ins, or by peers without a log-in from five
//   addresses.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "../Tests/E2E/DataClient.h"

namespace server_bounds_bench {

using namespace ServerTest;

constexpr std::uint32_t kDocumentBytes = 16u << 20;

// Alice and bob (administrators, so that they write what they like), a
// group with a document of 16 MiB, a small group with a note of bob's, and
// a member for the monitor's log-ins.
using Settings = std::map<std::string, std::string>;

struct Bounded {
  ServerFolder folder;
  std::map<std::uint32_t, Bytes> images;
  std::uint32_t documentGroup = 0, document = 0, smallGroup = 0, note = 0;
  ServerProcess server;
  bool ready = false;

  explicit Bounded(const Settings& general) {
    for (const auto& [key, value] : general) folder.set("General", key, value);
    const bool seeded =
        seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
          addAccount(database, "alice", "secret");
          const std::uint32_t bob = addAccount(database, "bob", "secret");
          addAccount(database, "member", "secret", false);
          const SeededDocument seededDocument =
              addDocument(storage, kDocumentBytes, [](std::uint32_t) { return std::uint8_t(0x5A); }, images);
          documentGroup = seededDocument.group;
          document = seededDocument.blob;
          auto* small = new (&storage) Vexil::Sync::SyncGroupId;
          auto* bobsNote = new (&storage) Notification(small->getId());
          listNotification(storage, bob, bobsNote);
          smallGroup = small->getId();
          note = bobsNote->getId();
          images[smallGroup] = imageOf(small);
          images[note] = imageOf(bobsNote);
        });
    ready = seeded && folder.start(server) && server.waitReady();
  }
  ~Bounded() {
    server.signal(SIGTERM);
    server.waitExit();
  }
  std::size_t replyBytes(const std::vector<std::uint32_t>& objects) const {
    std::size_t bytes = 2 + 8 + 1;
    for (std::uint32_t id : objects) bytes += 1 + 4 + images.at(id).size();
    return bytes;
  }
};

void sendFetch(Connection& c, const std::vector<std::uint32_t>& groups) {
  c.u16(128).u32(0).u8(0).u32(0).u32(0).u32(std::uint32_t(groups.size()));
  for (std::uint32_t id : groups) c.u32(id);
  c.u32(0).send();
}

double msSince(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

void BM_SteadySlowReader(benchmark::State& state) {
  Bounded running(Settings{{"Peer Time Limit", "500"}});
  if (!running.ready) return state.SkipWithError("the server did not start");
  for (auto _ : state) {
    Client alice(running.folder.dataPort(), running.images);
    std::uint32_t account = 0;
    if (alice.logIn("alice", "secret", account) != kDone) return state.SkipWithError("no log-in");
    alice.wire().shrinkReceiveBuffer(65536);
    sendFetch(alice.wire(), {running.documentGroup});
    const std::size_t expected = running.replyBytes({running.documentGroup, running.document});
    std::size_t got = 0;
    const auto began = Clock::now();
    for (auto due = began; got < expected; due += std::chrono::milliseconds(100)) {
      while (Clock::now() < due) ::poll(nullptr, 0, msLeft(due) + 1);
      const Bytes step = alice.wire().read(std::min<std::size_t>(128u << 10, expected - got), 5000);
      got += step.size();
      if (step.empty()) break;
    }
    state.SetIterationTime(msSince(began) / 1000);
    state.counters["reply_bytes"] = double(expected);
    state.counters["received_bytes"] = double(got);
  }
}

// How long bob waits for the group alice fetched while she takes nothing
// of her reply; with `aliceLocks`, alice holds the group's write lock.
void BM_StoppedReaderHoldsUp(benchmark::State& state) {
  const bool aliceLocks = state.range(0) != 0;
  Bounded running(Settings{{"Idle Lock Time Limit", "1000"}});
  if (!running.ready) return state.SkipWithError("the server did not start");
  for (auto _ : state) {
    Client alice(running.folder.dataPort(), running.images);
    Client bob(running.folder.dataPort(), running.images);
    std::uint32_t account = 0;
    if (alice.logIn("alice", "secret", account) != kDone || bob.logIn("bob", "secret", account) != kDone ||
        !bob.fetch(0, {running.documentGroup}))
      return state.SkipWithError("no log-in");
    if (aliceLocks && (!alice.fetch(0, {running.documentGroup}) || alice.lock(running.documentGroup) != kDone))
      return state.SkipWithError("alice's lock");
    alice.wire().shrinkReceiveBuffer(65536);
    alice.setStamp(0);
    sendFetch(alice.wire(), {running.documentGroup});
    if (alice.wire().readU16() != kDone) return state.SkipWithError("alice's fetch");
    const auto began = Clock::now();
    const auto locked = bob.lock(running.documentGroup, bob.ownStamps());
    state.SetIterationTime(msSince(began) / 1000);
    state.counters["bob_waited_ms"] = msSince(began);
    state.counters["bob_locked"] = locked == kDone ? 1 : 0;
    bob.rollback();
  }
}

void BM_GroupListedMillionTimes(benchmark::State& state) {
  Bounded running(Settings{});
  if (!running.ready) return state.SkipWithError("the server did not start");
  for (auto _ : state) {
    Client alice(running.folder.dataPort(), running.images);
    std::uint32_t account = 0;
    if (alice.logIn("alice", "secret", account) != kDone) return state.SkipWithError("no log-in");
    const auto began = Clock::now();
    sendFetch(alice.wire(), std::vector<std::uint32_t>(1u << 20, running.smallGroup));
    std::size_t bytes = 0;
    std::string rest;
    if (alice.wire().readU16() == kDone && alice.wire().read(8).size() == 8) {
      bytes = 10;
      // Each record: marker, id, the object's image.
      for (;;) {
        const Bytes marker = alice.wire().read(1);
        if (marker.size() != 1) break;
        ++bytes;
        if (marker[0] == 0) break;
        const auto id = alice.wire().readU32();
        if (!id || !running.images.count(*id)) break;
        bytes += 4 + alice.wire().read(running.images.at(*id).size()).size();
      }
    }
    state.SetIterationTime(msSince(began) / 1000);
    state.counters["reply_bytes"] = double(bytes);
  }
}

// The cap held by a member's monitor log-ins (`byMember`), or by peers
// without a log-in from five addresses; then the administrator's log-in.
void BM_AdministratorLogInAtTheCap(benchmark::State& state) {
  const bool byMember = state.range(0) != 0;
  Bounded running(Settings{});
  if (!running.ready) return state.SkipWithError("the server did not start");
  for (auto _ : state) {
    std::vector<std::unique_ptr<Connection>> holders;
    int refused = 0;
    if (byMember) {
      for (int i = 0; i < 256; ++i) {
        holders.push_back(std::make_unique<Connection>(running.folder.controlPort()));
        holders.back()->u16(kLogin).text("member").text("secret").send();
        if (holders.back()->readU16() != 0) ++refused;
      }
    } else {
      for (int address = 1; address <= 5; ++address) {
        const std::string from = "127.0.3." + std::to_string(address);
        for (int i = 0; i < 64; ++i) {
          const bool control = address == 5;
          holders.push_back(std::make_unique<Connection>(control ? running.folder.controlPort()
                                                                 : running.folder.dataPort(),
                                                         "127.0.0.1", from.c_str()));
          if (control) ping(*holders.back());
        }
      }
    }
    const auto began = Clock::now();
    Connection admin(running.folder.controlPort());
    const auto status = adminLogin(admin);
    state.SetIterationTime(msSince(began) / 1000);
    state.counters["admin_logged_in"] = status == 0 && ping(admin) == 0 ? 1 : 0;
    state.counters["admin_log_in_ms"] = msSince(began);
    state.counters["member_log_ins_refused"] = refused;
  }
}

BENCHMARK(BM_SteadySlowReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoppedReaderHoldsUp)
    ->ArgName("reader_holds_write_lock")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupListedMillionTimes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdministratorLogInAtTheCap)
    ->ArgName("held_by_member")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace server_bounds_bench
