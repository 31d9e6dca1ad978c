// A master storage as the server keeps it: the synchronisation manager sees
// it open, the calling thread has its session context, and the database's
// content comes from the real master database.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "DbRoot.h"
#include "MasterDatabase.h"
#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncServerMngr.h"

namespace ServerModelTest {

inline constexpr std::uint32_t kBuild = 162;

class MasterStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    installServerModel();
    open();
  }
  void TearDown() override { close(); }

  void open() {
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path(name).c_str()), 0x1400000,
                                                       false, 20);
    Vexil::Sync::SyncServerManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    Vexil::Sync::SyncServerManager::instance().attachSessionContext();
    database = TolmServer::createMasterDatabase();
    database->attach(*storage, kBuild);
  }
  void close() {
    if (!storage) return;
    database.reset();
    Vexil::Sync::SyncServerManager::instance().detachSessionContext();
    storage->close();
    Vexil::Sync::SyncServerManager::instance().shutdown();
    storage.reset();
  }
  void reopen() {
    close();
    open();
  }
  // Marks the classes as stored by older versions and opens the storage
  // again, so their objects are upgraded as an older program's would be.
  void reopenAs(std::initializer_list<std::pair<const char*, std::uint32_t>> versions) {
    change([&] {
      auto& table = storage->imp()->classTable();
      for (const auto& [className, version] : versions) {
        auto* r = table.head();
        while (r && std::strcmp(r->name(), className) != 0) r = table.nextOf(r);
        ASSERT_NE(r, nullptr) << "no class record " << className;
        r->classVersion = version;
      }
    });
    reopen();
  }
  // Runs one change in its own transaction, as the server's threads do.
  template <class Change>
  void change(Change body) {
    ASSERT_TRUE(storage->beginTransaction());
    body();
    storage->commit();
  }
  ServerDatabaseRoot* root() { return database->root(); }
  CommonRoot* common() { return root()->common(); }
  template <class T>
  T* find(std::uint32_t id) {
    return dynamic_cast<T*>(storage->findObject(id));
  }

  Vexil::Testing::TempDir dir{"servermodel"};
  std::string name = "tolm";
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  std::unique_ptr<TolmServer::MasterDatabase> database;
};

template <class S>
std::string text(const S& s) {
  return s.c_str() ? s.c_str() : "";
}

}  // namespace ServerModelTest
