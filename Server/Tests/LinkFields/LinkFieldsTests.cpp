// Every reference field and every list of every synchronised class the
// model registers has its rule in the server's tables (with the class it
// may name), and every class its row in the class table: a field, list or
// class added without one fails here, not in a hostile put.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LinkFieldTable.h"
#include "ListKindTable.h"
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

// Each of the "A|B" names is a registered class, or the storage's base.
bool namesRegisteredClasses(const char* holds) {
  if (!holds || !*holds) return false;
  std::string names(holds);
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t end = std::min(names.find('|', at), names.size());
    const std::string name = names.substr(at, end - at);
    if (name != "OdbObject" && !Vexil::Odb::findClassDescriptor(name.c_str())) return false;
    at = end + 1;
  }
  return true;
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
  std::printf("classes %zu, reference fields %zu\n", classes.size(), fields);
  EXPECT_GT(fields, 40u);
  EXPECT_TRUE(missing.empty()) << "reference fields without a rule:" << missing;
}

// The class each field may name is a registered class (or the storage's
// own base): a misspelt name would refuse every put of the field.
TEST_F(LinkFields, EveryFieldNamesARegisteredClass) {
  std::string wrong;
  for (const OdbClassDescriptor* descriptor : modelClasses()) {
    std::vector<std::uint64_t> bytes((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(bytes.data());
    auto* object = reinterpret_cast<Vexil::Odb::OdbObject*>(bytes.data());
    for (const auto& [offset, id] : TolmServer::ownLinks(object, descriptor))
      if (const TolmServer::LinkField* field = TolmServer::linkField(descriptor->name, offset))
        if (!namesRegisteredClasses(field->holds))
          wrong += std::string("\n  ") + descriptor->name + " " + field->name + ": " + (field->holds ? field->holds : "none");
  }
  EXPECT_TRUE(wrong.empty()) << "fields naming no registered class:" << wrong;
}

// Every list member (a block of entries outside the object's bytes) of
// every class has its rule; a list of references names the class it may
// list, a list of values none.
TEST_F(LinkFields, EveryListOfEveryClassHasARule) {
  const auto classes = modelClasses();
  std::string missing;
  std::size_t lists = 0, withReferences = 0;
  for (const OdbClassDescriptor* descriptor : classes) {
    std::vector<std::uint64_t> bytes((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(bytes.data());
    auto* object = reinterpret_cast<Vexil::Odb::OdbObject*>(bytes.data());
    for (std::uint32_t offset : TolmServer::listMembers(object, descriptor)) {
      ++lists;
      const TolmServer::ListKind* kind = TolmServer::listKind(descriptor->name, offset);
      if (!kind) {
        missing += std::string("\n  ") + descriptor->name + " at " + std::to_string(offset);
        continue;
      }
      const bool references = kind->rule != TolmServer::EntryRule::values;
      withReferences += references;
      if (references != (kind->holds != nullptr) || (references && !namesRegisteredClasses(kind->holds)))
        missing += std::string("\n  ") + descriptor->name + " " + kind->name + ": its class";
    }
  }
  std::printf("classes %zu, list members %zu (%zu of references)\n", classes.size(), lists, withReferences);
  EXPECT_GT(withReferences, 20u);
  EXPECT_TRUE(missing.empty()) << "lists without a rule:" << missing;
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
