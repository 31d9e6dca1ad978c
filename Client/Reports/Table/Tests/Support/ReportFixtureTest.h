// A profile storage as the client opens it (a client database root over a
// common root, the transaction manager without a server) holding the report
// fixture, built and booked by Admin; the report levels registered over it,
// the shared images made and the locale's dates pinned to English. Formula
// messages are recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientDatabaseRoot.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "IconsEditor.h"
#include "ModelHost.h"
#include "ReportColumns.h"
#include "ReportFieldValue.h"
#include "ReportFixture.h"
#include "ReportLevels.h"
#include "TimesheetAccessManager.h"
#include "TimesheetModelAccess.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "Ui/DateFormat.h"
#include "Ui/Prompts.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace ReportTest {

// Every message box is recorded and answered with OK.
class RecordedPrompts final : public Ui::Prompts {
public:
  // The text is copied into a string of its own, so an entry stays valid after the caller's buffer
  // is gone. Kind, buttons and title are dropped, so a test can check only the wording and the
  // order of the messages.
  Ui::ModalResult message(std::string_view text, Ui::MessageKind, Ui::MessageButtons, std::string_view) override {
    messages.emplace_back(text);
    return Ui::ModalResult::Ok;
  }
  // False, like the empty optionals below, is the answer of a user who cancels; the caller's
  // string is left as it was.
  bool inputText(std::string_view, std::string_view, std::string&) override { return false; }
  std::optional<std::string> openFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> saveFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<Ui::Color> chooseColor(Ui::Color) override { return std::nullopt; }

  std::vector<std::string> messages;
};

// Answers from plain fields that the fixture fills in. It is installed before the storage exists,
// so until SetUp sets them the account is 0 and both pointers are null.
class Host final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::string userName() const override { return "Admin"; }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return storage; }
  std::uint32_t account = 0;
  Vexil::Odb::OdbObject* root = nullptr;
  Vexil::Odb::OdbStorage* storage = nullptr;
};

class ReportFixtureTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  // The order matters: the storage must be open before the roots are created in it, the roots must
  // exist before the first transaction block, and Admin must exist before the log-in that the
  // fixture's build relies on.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    // IconsEdit outlives a single test: the first one in the process creates it, and later ones
    // find it set and skip this. The cast gives the null argument a definite pointer type.
    if (!IconsEdit) {
      IconsEdit = new TIconsEdit();
      IconsEdit->applyLevelColours(static_cast<const DisplayOptions*>(nullptr));
    }
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 40000000,
                                                        true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    // The roots are allocated in the storage and belong to it, so the raw pointer is good only
    // until TearDown closes the storage.
    root = new (storage.get()) ClientDatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    storage->commit();
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    host.root = root;
    host.storage = storage.get();
    // This block runs with account id 0, because the account to log in as is only being made here.
    inBlock([&] {
      auto* accounts = dynamic_cast<Accounts*>(root->common()->accounts());
      admin = Account::create(accounts, "Admin");
      accounts->addAccount(admin);
      admin->setSystemAdministrator(Account::rsYes);
      admin->setCanManageProjects(Account::rsYes);
    });
    logIn(admin->getId());
    // The first block fills f and the second reads it. Booking first would be handed a fixture
    // whose pointers are all still null.
    inBlock([&] { f = ReportFixture::build(*root, *admin); });
    inBlock([&] { ReportFixture::bookTimesheetValues(f); });
    registerReportLevels();
    // Both accessors return references to state that outlives the test object, so they are set
    // afresh here and reset in TearDown.
    reportStorage() = storage.get();
    reportSelections().clear();
  }
  void TearDown() override {
    // Cleared while the storage is still open, so that the shared pointer does not dangle once it
    // is destroyed.
    reportStorage() = nullptr;
    reportSelections().clear();
    AppLogic::TimesheetAccessManager::closeAll();
    // GoogleTest runs TearDown even after a failed assertion in SetUp. If the temporary directory
    // was not made, there is no storage to shut down.
    if (storage) {
      Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
      Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
      Vexil::Sync::SyncClientManager::instance().shutdown();
      storage->commit();
      storage->close();
      storage.reset();
    }
    TimesheetAccess::install(nullptr);
    ModelHost::install(nullptr);
  }

  // Keeps the host's account id and the sync manager's in step; changing only one would let them
  // disagree about who is logged in. A test can call it again to switch to another account of the
  // fixture.
  void logIn(std::uint32_t accountId) {
    host.account = accountId;
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(accountId);
  }
  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("ReportFixtureTest.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }

  // Members are destroyed in reverse order, so the directory goes last, after whatever used files
  // in it. For the same reason prompts stands before scopedPrompts, which refers to it.
  Vexil::Testing::TempDir dir{"reports"};
  Ui::ScopedLocaleFacts locale{Ui::LocaleFacts::english()};
  RecordedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  Host host;
  AppLogic::TimesheetModelAccess timesheet;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  ClientDatabaseRoot* root = nullptr;
  Account* admin = nullptr;
  ReportFixture::Fixture f;
};

}  // namespace ReportTest
