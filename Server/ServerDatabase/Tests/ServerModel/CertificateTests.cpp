// Client certificates: an account's lives in the account's group, a web one
// in a group of its own; a connection is issued at most one; the list keeps
// issue order across a reopen and loses the entry of an issue rolled back.
#include "ServerModelFixture.h"

#include "ClientCertificates.h"

#include <cstring>
#include "DbAccounts.h"

using namespace ServerModelTest;

namespace {

class Certificates : public MasterStoreTest {
protected:
  // The account is looked up anew on each call, so a test can go on using it after a reopen or a
  // rollback without holding an old pointer.
  Account* admin() { return dynamic_cast<Accounts*>(common()->accounts())->findAccountByLogin("Admin"); }
};

TEST_F(Certificates, AccountCertificateJoinsTheAccountsGroupAndWebOnesGetTheirOwn) {
  ConnectionCertificate accountConnection, web1, web2;
  ClientCertificate *forAdmin = nullptr, *first = nullptr, *second = nullptr;
  change([&] {
    forAdmin = accountConnection.issue(*root(), admin(), "10.0.0.7");
    first = web1.issue(*root(), nullptr, "10.0.0.8");
    second = web2.issue(*root(), nullptr, "");
  });
  EXPECT_EQ(forAdmin->groupId(), admin()->groupId());
  EXPECT_EQ(forAdmin->accountId(), admin()->getId());
  EXPECT_EQ(text(forAdmin->address()), "10.0.0.7");
  // A null account is stored as account id 0, which tells a web certificate from an account's.
  EXPECT_EQ(first->accountId(), 0u);
  EXPECT_NE(first->groupId(), 0u);
  EXPECT_NE(first->groupId(), admin()->groupId());
  EXPECT_NE(first->groupId(), second->groupId());
  EXPECT_EQ(text(second->address()), "");

  // The certificate hands out its id as 16 raw bytes, so they are copied into a Guid before they
  // can be compared with the connection's.
  std::uint8_t bytes[16];
  forAdmin->getUuid(bytes);
  Vexil::Platforms::Guid stored;
  std::memcpy(&stored, bytes, sizeof bytes);
  EXPECT_TRUE(stored == accountConnection.uuid());
  EXPECT_FALSE(stored.isNull());
  EXPECT_FALSE(accountConnection.uuid() == web1.uuid());
}

TEST_F(Certificates, AConnectionIsIssuedAtMostOne) {
  ConnectionCertificate connection;
  ClientCertificate *first = nullptr, *again = nullptr, *asWeb = nullptr;
  change([&] {
    first = connection.issue(*root(), admin(), "10.0.0.7");
    again = connection.issue(*root(), admin(), "10.0.0.7");
    // This call asks for a web certificate, yet it gets the admin's: once the connection has one,
    // the account passed no longer matters.
    asWeb = connection.issue(*root(), nullptr, "10.0.0.7");
  });
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, asWeb);
  EXPECT_EQ(root()->certificateList()->size(), 1u);
}

TEST_F(Certificates, TheListKeepsIssueOrderAcrossAReopen) {
  ConnectionCertificate a, b;
  // Ids are kept instead of pointers, because after the reopen the list and its entries are
  // fetched again from the root.
  std::uint32_t ids[2] = {};
  change([&] {
    ids[0] = a.issue(*root(), admin(), "a")->getId();
    ids[1] = b.issue(*root(), nullptr, "b")->getId();
  });
  reopen();
  ClientCertificateList* list = root()->certificateList();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->at(0)->getId(), ids[0]);
  EXPECT_EQ(list->at(1)->getId(), ids[1]);
  EXPECT_EQ(text(list->at(1)->address()), "b");
}

TEST_F(Certificates, AnIssueThatRollsBackLeavesTheListAsItWas) {
  ConnectionCertificate kept, dropped;
  std::uint32_t keptId = 0, droppedId = 0;
  change([&] { keptId = kept.issue(*root(), admin(), "a")->getId(); });
  // The transaction is opened by hand rather than through change(), so that the test can end it
  // with a rollback.
  ASSERT_TRUE(storage->beginTransaction());
  droppedId = dropped.issue(*root(), nullptr, "b")->getId();
  // The new entry already counts inside the transaction, so the size of 1 after the rollback shows
  // that it was taken out again.
  ASSERT_EQ(root()->certificateList()->size(), 2u);
  storage->rollback();
  ClientCertificateList* list = root()->certificateList();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->idAt(0), keptId);
  // A shorter list is not enough: the storage must also have given up the id of the dropped
  // certificate.
  EXPECT_NE(storage->checkId(droppedId), Vexil::Odb::OdbStorage::isAllocatedId);
  reopen();
  EXPECT_EQ(root()->certificateList()->size(), 1u);
}

// A change the server's model makes is undone by a rollback like any other.
TEST_F(Certificates, AModelChangeOnTheServerIsUndoneByARollback) {
  // The name is set in a change of its own, so the rollback has a value to return to; the e-mail
  // was not set before and must go back to empty.
  change([&] { admin()->setFullName("Before"); });
  ASSERT_TRUE(storage->beginTransaction());
  admin()->setFullName("After");
  admin()->setEmail("admin@example.org");
  storage->rollback();
  EXPECT_EQ(text(admin()->fullName()), "Before");
  EXPECT_EQ(text(admin()->email()), "");
  reopen();
  EXPECT_EQ(text(admin()->fullName()), "Before");
}

}  // namespace
