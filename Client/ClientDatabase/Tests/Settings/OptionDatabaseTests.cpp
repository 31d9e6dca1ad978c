// The option database: the defaults of a new one, the sorted profile list,
// identities stored once, the connection type fallback and the integrity
// switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppOptions.h"
#include "ProfileFolders.h"
#include "Tests/Support/SettingsTestSupport.h"
#include "_assert.h"

using namespace SettingsTest;

namespace {

// Each test starts with an open storage whose root is a new AppOptions. Members are destroyed in
// reverse order, so the store commits and closes while its folder still exists.
class OptionDatabase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(store.open());
    // Placement new creates the object inside the storage, so the store must be open first. The
    // pointer is good only until the store closes.
    options = new (store.get()) AppOptions();
    store->setRoot(options);
  }
  // The new profile belongs to the storage but is in no list until insertProfile accepts it.
  UserProfile* profile(const char* login) { return new (store.get()) UserProfile(login, folders); }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (std::uint32_t i = 0; i < options->profileCount(); ++i) result.push_back(options->profileAt(i)->userName());
    return result;
  }

  Vexil::Testing::TempDir dir{"clientopts"};
  ProfileFolders folders{dir.root()};
  Store store{dir.path("tolmopt")};
  AppOptions* options = nullptr;
};

TEST_F(OptionDatabase, ANewOneHoldsTheDefaultsTable) {
  EXPECT_EQ(options->flags(), 0u);
  EXPECT_FALSE(options->integrityChecksDisabled());
  EXPECT_EQ(options->lastUser(), "");
  EXPECT_EQ(options->profileCount(), 0u);
  const NetworkOptions* n = options->networkOptions();
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->firstConnectDone());
  EXPECT_EQ(n->storedConnectionType(), NetworkOptions::ctTcp);
  EXPECT_EQ(n->netBiosName(), "");
  // The three ports below differ from this one and from each other, so a getter that read the
  // wrong field would show.
  EXPECT_EQ(n->netBiosPort(), 15);
  EXPECT_EQ(n->tcpHost(), "127.0.0.1");
  EXPECT_EQ(n->tcpPort(), 2000);
  EXPECT_EQ(n->httpHost(), "127.0.0.1");
  EXPECT_EQ(n->httpPort(), 2001);
  EXPECT_EQ(n->proxyHost(), "127.0.0.1");
  EXPECT_EQ(n->proxyPort(), 8080);
  EXPECT_FALSE(n->useProxy());
  EXPECT_FALSE(n->hasClientUuid());
  EXPECT_FALSE(n->hasServerUuid());
  EXPECT_EQ(n->certificateId(), 0u);
  const std::uint8_t zero[16] = {};
  EXPECT_EQ(std::memcmp(n->clientUuid(), zero, 16), 0);
  EXPECT_EQ(std::memcmp(n->serverUuid(), zero, 16), 0);
}

TEST_F(OptionDatabase, ProfilesSortByteWiseAndRefuseADuplicate) {
  // The logins go in unsorted. 'B' (0x42) comes before 'b' (0x62), and "bo" comes before "bob"
  // because a prefix sorts first.
  for (const char* login : {"bob", "Bob", "bo"}) ASSERT_TRUE(options->insertProfile(profile(login)));
  EXPECT_EQ(names(), (std::vector<std::string>{"Bob", "bo", "bob"}));

  UserProfile* twin = profile("bob");
  EXPECT_FALSE(options->insertProfile(twin));
  EXPECT_EQ(names(), (std::vector<std::string>{"Bob", "bo", "bob"}));
  // A refused profile is not taken over by the list, so the caller still has to delete it.
  delete twin;

  // A byte above 0x7F is a negative signed character: it sorts first.
  ASSERT_TRUE(options->insertProfile(profile("\xC3\xA9ve")));
  // As a signed character 0xC3 is -61, which is less than 'B' at 66.
  EXPECT_EQ(names().front(), "\xC3\xA9ve");

  ASSERT_NE(options->findProfile("bo"), nullptr);
  // "b" is a prefix of stored logins, so this shows that only a whole login matches.
  EXPECT_EQ(options->findProfile("b"), nullptr);
  options->removeProfile("bo", true);
  // Removing an unknown login changes nothing and doesn't throw.
  options->removeProfile("nobody", true);
  EXPECT_EQ(names(), (std::vector<std::string>{"\xC3\xA9ve", "Bob", "bob"}));
  // Three profiles are left, at indexes 0 to 2, so 3 is the first one out of range. It throws
  // instead of returning null.
  EXPECT_THROW(options->profileAt(3), Vexil::Debug::ExAssertFailed);
}

TEST_F(OptionDatabase, IdentitiesAreStoredOnceOnly) {
  NetworkOptions* n = options->networkOptions();
  const std::uint8_t first[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::uint8_t second[16] = {0xFF};
  n->setClientUuid(first);
  n->setServerUuid(second);
  EXPECT_TRUE(n->hasClientUuid() && n->hasServerUuid());
  // EXPECT_THROW would check only the type. The catch reads the message as well, to be sure that
  // the check on the client flag fired and not some other assertion.
  try {
    n->setClientUuid(second);
    ADD_FAILURE() << "a second client UUID was accepted";
  } catch (const Vexil::Debug::ExAssertFailed& e) {
    EXPECT_NE(std::string(e.what()).find("!fHasClientUUID"), std::string::npos) << e.what();
  }
  EXPECT_THROW(n->setServerUuid(first), Vexil::Debug::ExAssertFailed);
  // The refused calls must throw before they write, so both identities still hold their first
  // bytes.
  EXPECT_EQ(std::memcmp(n->clientUuid(), first, 16), 0);
  EXPECT_EQ(std::memcmp(n->serverUuid(), second, 16), 0);
}

TEST_F(OptionDatabase, AnUnknownConnectionTypeIsUsedAsTcp) {
  NetworkOptions* n = options->networkOptions();
  // All three known types come back unchanged, so the fallback below applies only outside 0 to 2.
  for (std::uint8_t type : {0, 1, 2}) {
    n->setConnectionType(NetworkOptions::ConnectionType(type));
    EXPECT_EQ(n->connectionType(), type);
  }
  // The setter stores 7 as it is. The fallback happens on reading, in connectionType().
  n->setConnectionType(NetworkOptions::ConnectionType(7));
  EXPECT_EQ(n->connectionType(), NetworkOptions::ctTcp);
  // The stored value stays for the options dialog to show and correct.
  EXPECT_EQ(n->storedConnectionType(), 7);
}

TEST_F(OptionDatabase, TheIntegritySwitchIsBitZero) {
  // The second argument is the open profile's storage, and null stands for no open profile.
  options->setIntegrityChecksDisabled(true, nullptr);
  EXPECT_TRUE(options->integrityChecksDisabled());
  // Comparing the whole word also shows that no other flag was set.
  EXPECT_EQ(options->flags(), AppOptions::kIntegrityChecksDisabled);
  // With a profile open the profile's checks follow the switch.
  folders.createProfileFolder("ann");
  Store profile(folders.databasePathOf("ann"));
  ASSERT_TRUE(profile.open());
  options->setIntegrityChecksDisabled(false, profile.get());
  EXPECT_FALSE(options->integrityChecksDisabled());
  EXPECT_EQ(options->flags(), 0u);
}

}  // namespace
