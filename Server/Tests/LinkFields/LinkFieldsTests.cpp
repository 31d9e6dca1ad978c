// Every reference field of every synchronised class the model registers
// has its rule in the server's link table, and every class its row in the
// class table: a field or class added without one fails here, not in a
// hostile put.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LinkFieldTable.h"
#include "ServerPeopleModel.h"
#include "Tests/Support/TempDir.h"
#include "WriteRuleTable.h"
#include "_OdbClassDef.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace {

using Vexil::Odb::OdbClassDescriptor;

bool isSynchronised(const OdbClassDescriptor* descriptor) {
  for (int depth = 0; descriptor && depth < 64; ++depth) {
    if (std::string(descriptor->name) == "SyncObject") return true;
    descriptor = descriptor->parentName ? Vexil::Odb::findClassDescriptor(descriptor->parentName) : nullptr;
  }
  return false;
}

class LinkFields : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    installServerModel();
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("tolm").c_str()), 0x1400000,
                                                       false, 20);
    Vexil::Sync::SyncServerManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    Vexil::Sync::SyncServerManager::instance().attachSessionContext();
  }
  void TearDown() override {
    if (!storage) return;
    Vexil::Sync::SyncServerManager::instance().detachSessionContext();
    storage->close();
    Vexil::Sync::SyncServerManager::instance().shutdown();
  }
  // The registered synchronised classes that have objects (an installer).
  static std::vector<const OdbClassDescriptor*> modelClasses() {
    std::vector<const OdbClassDescriptor*> classes;
    for (const OdbClassDescriptor* d = OdbClassDescriptor::first(); d; d = d->next())
      if (d->installer && d->haveId() && isSynchronised(d)) classes.push_back(d);
    return classes;
  }

  Vexil::Testing::TempDir dir;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
};

TEST_F(LinkFields, EveryReferenceFieldOfEveryClassHasARule) {
  const auto classes = modelClasses();
  ASSERT_GT(classes.size(), 50u);
  std::string missing;
  std::size_t fields = 0;
  for (const OdbClassDescriptor* descriptor : classes) {
    // The class's bytes as a new object has them, its table installed: its
    // members enumerate their id fields.
    std::vector<std::uint64_t> bytes((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(bytes.data());
    auto* object = reinterpret_cast<Vexil::Odb::OdbObject*>(bytes.data());
    for (const auto& [offset, id] : TolmServer::ownLinks(object, descriptor)) {
      ++fields;
      if (!TolmServer::linkField(descriptor->name, offset))
        missing += std::string("\n  ") + descriptor->name + " at " + std::to_string(offset);
    }
  }
  EXPECT_GT(fields, 40u);
  EXPECT_TRUE(missing.empty()) << "reference fields without a rule:" << missing;
}

// Abstract bases (the parent of another class) are never sent alone.
TEST_F(LinkFields, EveryClassHasARow) {
  const auto classes = modelClasses();
  std::set<std::string> bases;
  for (const OdbClassDescriptor* descriptor : classes)
    if (descriptor->parentName) bases.insert(descriptor->parentName);
  std::string missing;
  for (const OdbClassDescriptor* descriptor : classes)
    if (!TolmServer::classRule(descriptor->name) && !bases.count(descriptor->name))
      missing += std::string("\n  ") + descriptor->name;
  EXPECT_TRUE(missing.empty()) << "classes without a write rule:" << missing;
}

}  // namespace
