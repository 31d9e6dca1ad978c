// The summary design dialogs' world: a profile storage (client root over a
// shared root, the transaction manager without a server), the logged-in
// System Administrator and a plain user, and three project custom details of
// which one was removed. Forms run offscreen.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "AccessRights.h"
#include "ClientDatabaseRoot.h"
#include "CustomDetails.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "ModelHost.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace SummaryDesignTest {

// Overrides the account id alone; the other questions get ModelHost's own answers.
class Host final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::uint32_t account = 0;
};

// GoogleTest makes a new object for each test, so changes to accounts or details in one test do
// not reach the next. Tests start with Admin logged in and two details left in the list: Client at
// index 0 and Budget at index 1.
class SummaryDesignFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    // Accounts and details are made in one block, before anyone is logged in. The block needs the
    // common root set above, since both lists are reached through it.
    inBlock([&] {
      auto* accounts = dynamic_cast<Accounts*>(root->common()->accounts());
      admin = Account::create(accounts, "Admin");
      accounts->addAccount(admin);
      admin->setSystemAdministrator(Account::rsYes);
      plain = Account::create(accounts, "plain");
      accounts->addAccount(plain);
      plain->setSystemAdministrator(Account::rsNo);
      AccountExtraParamDescrList* list = descrs();
      // Only the test's own details.
      while (list->size() > 0) list->removeAt(0);
      // Appended to an emptied list, the three get the indexes 0, 1 and 2 in this order, which the
      // lines below count on.
      for (const char* name : {"Client", "Retired", "Budget"}) {
        auto* d = new (storage.get()) AccountExtraParamDescr(list->groupId());
        d->setName(name);
        list->append(d);
      }
      auto* client = dynamic_cast<AccountExtraParamDescr*>(list->at(0));
      // The two details differ in every value, so a mix-up between them shows. They also do not
      // overlap: Client reaches from 10 down to 31 (10 + 21), and Budget starts at 40.
      client->setLeft(150), client->setTop(10), client->setWidth(180), client->setHeight(21), client->setLabelLeft(10);
      auto* budget = dynamic_cast<AccountExtraParamDescr*>(list->at(2));
      budget->setLeft(160), budget->setTop(40), budget->setWidth(90), budget->setHeight(22), budget->setLabelLeft(20);
      // Removed last, because Budget is fetched above at index 2; after this it is at index 1, and
      // descr(1) returns it.
      list->removeAt(1);
    });
    logIn(admin);
  }
  // Lets go in the reverse order of SetUp: the access rights drop their account pointer first,
  // while the object it points to still exists, and the storage is closed only after both sync
  // managers are shut down.
  void TearDown() override {
    AppLogic::AccessRights::instance().setAccount(nullptr);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->commit();
    storage->close();
    storage.reset();
    ModelHost::install(nullptr);
  }

  // Three places hold the current account: the host and the sync manager by id, the access rights
  // by pointer. Switch users through here, so that a test as the plain user does not keep Admin's
  // rights.
  void logIn(Account* account) {
    host.account = account->getId();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(account->getId());
    AppLogic::AccessRights::instance().setAccount(account);
  }
  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("SummaryDesignFixture.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }
  CommonRoot* common() const { return root->common(); }
  // Null if the common root's object is of another type, so a test should check it before use.
  SummaryReportDesignList* list() const {
    return dynamic_cast<SummaryReportDesignList*>(common()->summaryReportDesigns());
  }
  AccountExtraParamDescrList* descrs() const { return common()->projectExtraParamDescrs(); }
  // Takes a position in the list, not an id, so the same number means another detail once an
  // earlier one is removed.
  AccountExtraParamDescr* descr(std::uint32_t i) const { return dynamic_cast<AccountExtraParamDescr*>(descrs()->at(i)); }

  // Runs `body` once the modal form is up.
  static void whenShown(QObject* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }
  // Saves a picture of the widget only when the build defines an output directory; otherwise it
  // does nothing. A failed save is reported under the picture's name, but the test goes on.
  static void picture(QWidget* widget, const char* name) {
#ifdef TOLM_TEST_OUTPUT_DIR
    EXPECT_TRUE(widget->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/" + name)) << name;
#else
    (void)widget, (void)name;
#endif
  }

  // Declared before the storage so that the directory outlives it. The raw pointers below refer to
  // objects in the storage and must not be used after TearDown.
  Vexil::Testing::TempDir dir;
  Host host;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  ClientDatabaseRoot* root = nullptr;
  Account* admin = nullptr;
  Account* plain = nullptr;
};

}  // namespace SummaryDesignTest
