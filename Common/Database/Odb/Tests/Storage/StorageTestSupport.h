// Shared pieces of the storage tests: the persistent test classes, a private
// folder per test, a small file system over it, and children that run a scenario in a fresh image of the
// test binary (fork + exec), so a reopened storage meets other dispatch
// table addresses than the process that wrote it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "Tests/Support/TempDir.h"

namespace StorageTest {

using namespace Vexil::Odb;

#pragma pack(push, 1)
class TestItem : public OdbObject {
  ODB_DECLARE_CLASS(TestItem)

public:
  TestItem() = default;
  explicit TestItem(OdbVtblTag tag) : OdbObject(tag), fNext(tag), fOwned(tag) {}
  virtual std::uint32_t kind() const { return 1; }

  std::uint32_t fValue = 0;
  std::int64_t fWide = 0;
  OdbObjPtr<TestItem> fNext;
  OdbOwnedObjPtr<TestItem> fOwned;
};

class TestSpecialItem : public TestItem {
  ODB_DECLARE_CLASS(TestSpecialItem)

public:
  TestSpecialItem() = default;
  explicit TestSpecialItem(OdbVtblTag tag) : TestItem(tag) {}
  std::uint32_t kind() const override { return 2; }

  char fLabel[20] = {};
};

// Counts its destructions (owning pointers delete their targets).
class CountedItem : public OdbObject {
  ODB_DECLARE_CLASS(CountedItem)

public:
  CountedItem() = default;
  explicit CountedItem(OdbVtblTag tag) : OdbObject(tag) {}
  ~CountedItem() override { ++destroyed; }
  static inline int destroyed = 0;
  std::uint32_t fValue = 0;
};
#pragma pack(pop)

static_assert(sizeof(TestItem) == 12 + 4 + 8 + 4 + 4);
static_assert(sizeof(TestSpecialItem) == sizeof(TestItem) + 20);

// A private folder, removed with everything in it.
class TempDir : public Vexil::Testing::TempDir {
public:
  TempDir() : Vexil::Testing::TempDir("odbstore") {
    if (!ok()) ADD_FAILURE() << "mkdtemp failed";
  }
  const std::string& path() const { return root(); }
  std::string file(const std::string& name) const { return Vexil::Testing::TempDir::path(name); }
  Vexil::String::String storagePath(const std::string& name = "store") const {
    return Vexil::String::String(file(name).c_str());
  }
};

// The sizes the client program uses.
constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;

// Scenarios a child process runs; each answers its exit code.
using ChildScenario = std::function<int(const std::string& folder, const std::string& argument)>;
// Registers a scenario by name (static initialisation of the test files).
struct ChildScenarioRegistration {
  ChildScenarioRegistration(const char* name, ChildScenario scenario);
};
// Runs the scenario in a fresh process; its exit code, or 128 + signal.
int runChildScenario(const std::string& name, const std::string& folder, const std::string& argument = {});

// A file of "key value" lines shared between parent and child.
void writeFacts(const std::string& path, const std::map<std::string, std::string>& facts);
std::map<std::string, std::string> readFacts(const std::string& path);

std::vector<unsigned char> readFileBytes(const std::string& path);

// The last round a crash test's child saw committed, in the folder's file
// "round": one 4-byte write, whole or absent when the process is killed.
void recordRound(const std::string& folder, std::uint32_t round);
std::uint32_t recordedRound(const std::string& folder);

// A tmpfs mounted over a test's folder, unmounted at the end: a disk that
// fills, or turns read-only. Mounting needs root: why() says why it could
// not be mounted, for the test's skip line.
class MountedTmpfs {
public:
  MountedTmpfs(std::string folder, const char* options);
  ~MountedTmpfs();
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;
  const std::string& why() const { return fWhy; }
  // Mounted again with other flags (MS_RDONLY) or options (a new size);
  // empty when done, else why not.
  std::string remount(unsigned long flags, const char* options);

private:
  std::string fFolder;
  std::string fWhy;
};

// Opens a storage the open must refuse as damaged: the refusal's text.
// Empty when it opened; a refusal of another kind fails the test.
std::string damageRefusal(OdbStorage& storage);

}  // namespace StorageTest
