// The data handler between threads: the monitor's user list is read while
// connections log in and out (run under ThreadSanitizer by the tsan preset),
// and a legacy password is hashed only by a log-in that succeeds, as a
// stamped change.
#include <atomic>
#include <latch>
#include <thread>

#include "../DataProtocol/DataProtocolSupport.h"

namespace DataProtocolTest {

ODB_REGISTER_CLASS_NAMED(Item, "DataProtocolTestItem", "SyncObject", 1)

namespace {

class ServerThreads : public DataProtocolFixture {};

TEST_F(ServerThreads, TheUserListIsReadWhileConnectionsLogInAndOut) {
  constexpr int kRounds = 25;
  struct User {
    std::string login, password;
    Wire answer;
  };
  const std::vector<User> users = {{"alice", "a-secret", loggedIn(alice)},
                                   {"bob", "b-secret", loggedIn(bob)},
                                   {"Admin", "root", loggedIn(admin)}};
  std::latch start(std::ptrdiff_t(users.size() + 1));
  std::atomic<bool> done{false};
  std::atomic<int> polls{0}, seen{0};
  // The monitor's user list is this list of the data service.
  std::thread monitor([&] {
    start.arrive_and_wait();
    while (!done.load()) {
      for (const std::string& name : service.userNames()) {
        EXPECT_TRUE(name == "alice" || name == "bob" || name == "Admin") << name;
        ++seen;
      }
      ++polls;
    }
  });
  std::vector<std::thread> clients;
  for (const User& user : users) {
    clients.emplace_back([&, user] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        auto c = connect();
        c->send(login(user.login, user.password));
        c->expect(user.answer);
        c->close();
      }
    });
  }
  for (auto& client : clients) client.join();
  done = true;
  monitor.join();
  EXPECT_GT(polls.load(), 0);
  EXPECT_TRUE(service.userNames().empty());
}

TEST_F(ServerThreads, ALegacyPasswordIsHashedOnlyByALogInThatSucceedsAndIsStamped) {
  // A new account without a password keeps the legacy empty one.
  storage->beginTransaction();
  Account* dave = Account::create(accounts, "dave");
  dave->setCanLogIn(Account::rsYes);
  accounts->addAccount(dave);
  ASSERT_EQ(storage->commit(), 1);
  ASSERT_TRUE(dave->hasLegacyPassword());
  const std::uint64_t before = lastModifiedOf(dave).value();

  struct Refused {
    const char* what;
    const char* peer;
    const char* password;
  };
  for (const Refused& attempt : {Refused{"an empty password from another machine", "10.1.2.3", ""},
                                 Refused{"a wrong password", "127.0.0.1", "nope"}}) {
    SCOPED_TRACE(attempt.what);
    auto c = connect(attempt.peer);
    c->send(login("dave", attempt.password));
    c->expect(Wire().u16(5));
    c->close();
    EXPECT_TRUE(dave->hasLegacyPassword());
    EXPECT_EQ(lastModifiedOf(dave).value(), before);
  }

  auto c = connect();
  c->send(login("dave", ""));
  c->expect(loggedIn(dave));
  c->close();
  EXPECT_FALSE(dave->hasLegacyPassword());
  EXPECT_TRUE(dave->checkPassword(""));
  // A change like any other: a new stamp, so every client fetches it.
  const std::uint64_t after = lastModifiedOf(dave).value();
  EXPECT_GT(after, before);
  EXPECT_EQ(after, groups().currentTimeStamp().value());
}

}  // namespace
}  // namespace DataProtocolTest
