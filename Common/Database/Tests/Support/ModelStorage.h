// A storage in a private folder for the model's tests, with one sync group
// to create objects in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace ModelTest {

class ModelStorage {
public:
  ModelStorage() {
    fStorage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(fDir.path("store").c_str()), 5000000,
                                                        true, 8);
    if (!fStorage->open()) ADD_FAILURE() << "storage did not open";
    // Changes are made inside a transaction (the server build records them).
    else
      fStorage->beginTransaction();
  }
  ~ModelStorage() {
    if (fStorage->isOpen()) fStorage->close();
  }
  ModelStorage(const ModelStorage&) = delete;
  ModelStorage& operator=(const ModelStorage&) = delete;

  Vexil::Odb::OdbStorage* get() { return fStorage.get(); }
  Vexil::Odb::OdbStorage* operator->() { return fStorage.get(); }

  // A new group; its id is what objects are created in.
  std::uint32_t newGroup() { return (new (get()) Vexil::Sync::SyncGroupId())->getId(); }

private:
  Vexil::Testing::TempDir fDir{"model"};
  std::unique_ptr<Vexil::Odb::OdbStorage> fStorage;
};

}  // namespace ModelTest
