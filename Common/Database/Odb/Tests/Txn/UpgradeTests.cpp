// Converting objects of an older class layout at open. Class registration is
// static, so the two layouts are two sets of classes in this binary: the
// environment variable ODB_TXN_LAYOUT ("2" or not) decides which set
// registers under the real class names (the other registers under hidden
// names). The layout-1 writer and the layout-2 reader run as child
// processes of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Support/CapturingTracer.h"
#include "TxnTestSupport.h"
#include "_OdbUpgrade.h"

using namespace TxnTest;

namespace UpgradeTest {

// The variable is read once per process, and the first call comes from the class registrations
// below, before main. It therefore has to be set before the process starts; a later setenv changes
// the layout of children, not of the running process.
bool layoutTwo() {
  static const bool two = [] {
    const char* layout = std::getenv("ODB_TXN_LAYOUT");
    return layout && std::strcmp(layout, "2") == 0;
  }();
  return two;
}

// The real name for the running layout's classes, a hidden one otherwise.
const char* named(int layout, const char* name, const char* hidden) { return (layout == 2) == layoutTwo() ? name : hidden; }

// What the hooks and afterUpgrade did, in order.
std::vector<std::string>& journal() {
  // A function-local static exists from its first use, whatever the order of static
  // initialization. Nothing clears it, so entries add up over several opens in one process, and
  // readLayoutTwo compares sizes to see whether the second open converted anything.
  static std::vector<std::string> lines;
  return lines;
}

// The offset counts from the start of the object, whose first 12 bytes are OdbObject's part. The
// bytes are copied out because the old image is only a raw body, not a live object of a registered
// class.
std::uint32_t u32At(const void* body, std::uint32_t offset) {
  std::uint32_t value;
  std::memcpy(&value, static_cast<const char*>(body) + offset, sizeof value);
  return value;
}

#pragma pack(push, 1)
// ---- layout 1 ----
class UpBase1 : public OdbObject {
  ODB_DECLARE_CLASS(UpBase1)
public:
  UpBase1() = default;
  explicit UpBase1(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fBase = 0;
};
// Packed offsets: fBase at 12, fA at 16, fB at 20, 24 bytes in total. upgradeItem reads the old
// image at these numbers.
class UpItem1 : public UpBase1 {
  ODB_DECLARE_CLASS(UpItem1)
public:
  UpItem1() = default;
  explicit UpItem1(OdbVtblTag tag) : UpBase1(tag) {}
  std::uint32_t fA = 0;
  std::uint32_t fB = 0;
};
class UpOther1 : public OdbObject {
  ODB_DECLARE_CLASS(UpOther1)
public:
  UpOther1() = default;
  explicit UpOther1(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fX = 0;
};
class UpReplacer1 : public UpBase1 {
  ODB_DECLARE_CLASS(UpReplacer1)
public:
  UpReplacer1() = default;
  explicit UpReplacer1(OdbVtblTag tag) : UpBase1(tag) {}
  std::uint32_t fR = 0;
};

// ---- layout 2: the base grew, the item grew a lot (its objects move to
// big blocks), the other class only raised its version, the replacer's
// post-upgrade hook replaces its base's ----
class UpBase2 : public OdbObject {
  ODB_DECLARE_CLASS(UpBase2)
public:
  UpBase2() = default;
  explicit UpBase2(OdbVtblTag tag) : OdbObject(tag) {}
  // UpItem2 and UpReplacer2 inherit this override, so their "after:" entries come from here as
  // well.
  void afterUpgrade() override { journal().push_back("after:" + std::to_string(fid)); }
  std::uint32_t fBase = 0;
  // Sits at offset 16, where layout 1 had the first field of the derived classes, so those fields
  // shift by four bytes: fA from 16 to 20, fB from 20 to 24, fR from 16 to 20.
  std::uint32_t fBaseNew = 0;
};
class UpItem2 : public UpBase2 {
  ODB_DECLARE_CLASS(UpItem2)
public:
  UpItem2() = default;
  explicit UpItem2(OdbVtblTag tag) : UpBase2(tag) {}
  std::uint32_t fA = 0;
  std::uint32_t fB = 0;
  // Brings the object from 24 bytes to 328: 12 + 4 + 4 + 4 + 4 + 300. The reader checks that all
  // 300 bytes are zero after the conversion.
  char fExtra[300] = {};
};
// Same fields and size as UpOther1, so just the registered version differs. It shows that a raised
// version alone brings the objects into the post-upgrade pass, without a move.
class UpOther2 : public OdbObject {
  ODB_DECLARE_CLASS(UpOther2)
public:
  UpOther2() = default;
  explicit UpOther2(OdbVtblTag tag) : OdbObject(tag) {}
  void afterUpgrade() override { journal().push_back("after:" + std::to_string(fid)); }
  std::uint32_t fX = 0;
};
class UpReplacer2 : public UpBase2 {
  ODB_DECLARE_CLASS(UpReplacer2)
public:
  UpReplacer2() = default;
  explicit UpReplacer2(OdbVtblTag tag) : UpBase2(tag) {}
  std::uint32_t fR = 0;
};
#pragma pack(pop)

// The offsets 12, 16 and 20 in the upgrade hooks and the sizes s16 and s24 in the expected journal
// rest on these numbers. A change of packing or of OdbObject's size stops the build here instead
// of confusing the hooks.
static_assert(sizeof(UpBase1) == 16 && sizeof(UpItem1) == 24 && sizeof(UpReplacer1) == 20);
static_assert(sizeof(UpBase2) == 20 && sizeof(UpItem2) == 328 && sizeof(UpReplacer2) == 24);

// Decimal id of the object whose upgrade hook shall refuse. Without the variable it is 0, and the
// conversion is expected to go through.
std::uint32_t failingId() {
  const char* id = std::getenv("ODB_TXN_FAIL_ID");
  return id ? static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10)) : 0;
}

// Builds, for id 7, an entry such as "up:UpItem:7:v1:s24:moved". Entries must not contain a comma,
// since join() puts commas between them and the test splits the text there again.
std::string upgradeEntry(const char* level, OdbObject* object, std::uint32_t oldVersion, std::uint32_t oldSize,
                         bool inPlace) {
  return std::string("up:") + level + ":" + std::to_string(object->fid) + ":v" + std::to_string(oldVersion) + ":s" +
         std::to_string(oldSize) + (inPlace ? ":in-place" : ":moved");
}

// Runs for the UpBase level of derived objects too, so object may be an item or a replacer;
// oldSize is then still the 16 bytes of this level. A field that differs from the old image adds a
// suffix, and the test's search for the exact entry then fails.
bool upgradeBase(OdbObject* object, const void* oldBody, std::uint32_t oldVersion, std::uint32_t oldSize,
                 bool inPlace) {
  std::string entry = upgradeEntry("UpBase", object, oldVersion, oldSize, inPlace);
  // The old image still holds the field the hook may need.
  if (u32At(oldBody, 12) != static_cast<UpBase2*>(object)->fBase) entry += ":old-image-differs";
  journal().push_back(entry);
  return true;
}

bool upgradeItem(OdbObject* object, const void* oldBody, std::uint32_t oldVersion, std::uint32_t oldSize,
                 bool inPlace) {
  std::string entry = upgradeEntry("UpItem", object, oldVersion, oldSize, inPlace);
  auto* item = static_cast<UpItem2*>(object);
  // Old offsets on the left, new members on the right: the values have already been carried to
  // their new places when the hook runs, fA from 16 to 20 and fB from 20 to 24.
  if (u32At(oldBody, 16) != item->fA || u32At(oldBody, 20) != item->fB) entry += ":old-image-differs";
  journal().push_back(entry);
  // False refuses the conversion and makes open() throw. The entry is journaled before that, so a
  // refused object still shows up in the journal.
  return object->fid != failingId();
}

void postBase(OdbObject* object, std::uint32_t oldVersion) {
  journal().push_back("post:UpBase:" + std::to_string(object->fid) + ":v" + std::to_string(oldVersion));
}
void postItem(OdbObject* object, std::uint32_t oldVersion) {
  journal().push_back("post:UpItem:" + std::to_string(object->fid) + ":v" + std::to_string(oldVersion));
}
void postOther(OdbObject* object, std::uint32_t) {
  journal().push_back("post:UpOther:" + std::to_string(object->fid));
  // 13 is the value the layout-1 writer gives to "doomed". Deleting the object inside its own hook
  // is the case under test: the pass must then skip its afterUpgrade and go on with the next
  // object.
  if (static_cast<UpOther2*>(object)->fX == 13) delete object;
}
void postReplacer(OdbObject* object, std::uint32_t) {
  journal().push_back("post:UpReplacer:" + std::to_string(object->fid));
}

// named() picks the class name and the base name by the same rule, so a class and its base land in
// the same set, real or hidden. A hidden base under a real class would break the hierarchy the
// stored objects refer to.
ODB_REGISTER_CLASS_EX(UpBase1, named(1, "UpBase", "UpBase@1"), "OdbObject", 1, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(UpItem1, named(1, "UpItem", "UpItem@1"), named(1, "UpBase", "UpBase@1"), 1, nullptr, nullptr,
                      100, 0)
ODB_REGISTER_CLASS_EX(UpOther1, named(1, "UpOther", "UpOther@1"), "OdbObject", 1, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(UpReplacer1, named(1, "UpReplacer", "UpReplacer@1"), named(1, "UpBase", "UpBase@1"), 1, nullptr,
                      nullptr, 100, 0)

ODB_REGISTER_CLASS_EX(UpBase2, named(2, "UpBase", "UpBase@2"), "OdbObject", 2, nullptr, &postBase, 100, 0)
ODB_REGISTER_CLASS_EX(UpItem2, named(2, "UpItem", "UpItem@2"), named(2, "UpBase", "UpBase@2"), 2, nullptr, &postItem,
                      98, 0)
ODB_REGISTER_CLASS_EX(UpOther2, named(2, "UpOther", "UpOther@2"), "OdbObject", 2, nullptr, &postOther, 100, 0)
ODB_REGISTER_CLASS_EX(UpReplacer2, named(2, "UpReplacer", "UpReplacer@2"), named(2, "UpBase", "UpBase@2"), 2, nullptr,
                      &postReplacer, 100, OdbClassDescriptor::kReplacesAncestorHooks)

OdbUpgradeHookRegistration baseUpgrade(named(2, "UpBase", "UpBase@2"), &upgradeBase);
// Upgrade hooks are bound by class name, so in a layout-1 process they hang on the hidden names.
// UpOther and UpReplacer have none of their own; a replacer still gets the hook of its base level.
OdbUpgradeHookRegistration itemUpgrade(named(2, "UpItem", "UpItem@2"), &upgradeItem);

// ---- the children ----

std::string storePath(const std::string& folder) { return folder + "/store"; }

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : ",") + line;
  return text;
}

// Creates the store the other scenarios open. The exit code tells the parent what went wrong: 99
// for a process running the wrong layout, 2 for a failed open, 3 for a failed close.
int writeLayoutOne(const std::string& folder, const std::string&) {
  if (layoutTwo()) return 99;
  OdbStorage storage(Vexil::String::String(storePath(folder).c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  // The field values all differ, so a value that lands in the wrong field or object shows. The
  // expected pass also relies on the creation order within a class: item1 before item2, other
  // before doomed.
  auto* base = new (&storage) UpBase1;
  base->fBase = 11;
  auto* item1 = new (&storage) UpItem1;
  item1->fBase = 21;
  item1->fA = 22;
  item1->fB = 23;
  auto* item2 = new (&storage) UpItem1;
  item2->fBase = 31;
  item2->fA = 32;
  item2->fB = 33;
  auto* other = new (&storage) UpOther1;
  other->fX = 5;
  auto* doomed = new (&storage) UpOther1;
  doomed->fX = 13;
  auto* replacer = new (&storage) UpReplacer1;
  replacer->fBase = 41;
  replacer->fR = 42;
  // One root of each kind, on purpose on different objects: item1 moves during the conversion and
  // the replacer stays in place, and both roots must still lead to their object.
  storage.setRoot(item1);
  storage.setNamedRoot("replacer", replacer);
  storage.commit();
  OdbStorageHeap& heap = storage.imp()->heap();
  std::map<std::string, std::string> facts;
  // Notes the id under the name and the heap offset under name + "-at". Offsets can be compared
  // between processes, addresses cannot. It has to run before close(), while the objects are still
  // mapped.
  auto note = [&](const char* name, OdbObject* object) {
    facts[name] = std::to_string(object->getId());
    facts[std::string(name) + "-at"] = std::to_string(heap.offsetOf(object));
  };
  note("base", base);
  note("item1", item1);
  note("item2", item2);
  note("other", other);
  note("doomed", doomed);
  note("replacer", replacer);
  if (storage.close() != 1) return 3;
  writeFacts(folder + "/v1.txt", facts);
  return 0;
}
ChildScenarioRegistration writeLayoutOneScenario("upgrade-write-v1", &writeLayoutOne);

// Opens the layout-1 store, which converts it, and writes what it finds to v2.txt for the parent
// to judge. Exit code 4 means that open() threw, and then the file holds just the error and the
// journal; 5 means that the second open failed.
int readLayoutTwo(const std::string& folder, const std::string&) {
  if (!layoutTwo()) return 99;
  const auto ids = readFacts(folder + "/v1.txt");
  auto idOf = [&](const char* name) { return static_cast<std::uint32_t>(std::stoul(ids.at(name))); };
  std::map<std::string, std::string> facts;
  // Has to exist before open(), because the conversion writes its lines during that call.
  Vexil::Testing::CapturingTracer tracer({"_OdbMetaClass"});
  OdbStorage storage(Vexil::String::String(storePath(folder).c_str()), kMaxSize, true, kLockBudget);
  try {
    if (!storage.open()) return 2;
  } catch (const OdbExceptionBase& e) {
    facts["open-error"] = e.what();
    facts["journal"] = join(journal());
    writeFacts(folder + "/v2.txt", facts);
    return 4;
  }
  facts["journal"] = join(journal());
  // The key takes the current number of facts, which grows with each insertion, so keys do not
  // collide: with "journal" already stored the first line becomes "mcl1", the next "mcl2". The
  // parent searches by value.
  for (const std::string& line : tracer.lines)
    if (line.rfind("MCL: Fixuped", 0) == 0 || line.find("deleted by postUpgrade") != std::string::npos)
      facts["mcl" + std::to_string(facts.size())] = line;
  OdbStorageHeap& heap = storage.imp()->heap();
  // Looks the object up by its id, as its old offset may be stale, and lets the callback add the
  // fields of its class. An object that is not found becomes "gone" and gets no "-at" fact.
  auto describe = [&](const char* name, auto fields) {
    OdbObject* object = storage.findObject(idOf(name));
    if (!object) {
      facts[name] = "gone";
      return;
    }
    facts[name] = std::string(storage.classOf(object)->name) + " fid=" + std::to_string(object->getId()) + " " +
                  fields(object);
    facts[std::string(name) + "-at"] = std::to_string(heap.offsetOf(object));
  };
  auto baseFields = [](OdbObject* o) {
    auto* b = static_cast<UpBase2*>(o);
    return "base=" + std::to_string(b->fBase) + "," + std::to_string(b->fBaseNew);
  };
  auto itemFields = [&](OdbObject* o) {
    auto* i = static_cast<UpItem2*>(o);
    bool zero = true;
    for (char c : i->fExtra) zero = zero && c == 0;
    return baseFields(o) + " a=" + std::to_string(i->fA) + " b=" + std::to_string(i->fB) +
           (zero ? " extra=zero" : " extra=dirty");
  };
  describe("base", baseFields);
  describe("item1", itemFields);
  describe("item2", itemFields);
  describe("other", [](OdbObject* o) { return "x=" + std::to_string(static_cast<UpOther2*>(o)->fX); });
  describe("doomed", [](OdbObject* o) { return "x=" + std::to_string(static_cast<UpOther2*>(o)->fX); });
  describe("replacer", [&](OdbObject* o) { return baseFields(o) + " r=" + std::to_string(static_cast<UpReplacer2*>(o)->fR); });
  facts["root"] = std::to_string(storage.getRoot() ? storage.getRoot()->getId() : 0);
  OdbObject* namedRoot = storage.getNamedRoot("replacer");
  facts["named"] = std::to_string(namedRoot ? namedRoot->getId() : 0);
  // Taken before the change below, so it judges the heap and id maps as the conversion left them.
  facts["check"] = storage.imp()->checkStorageIntegrity(true) ? "clean" : "damaged";
  // Converted objects are ordinary objects now, and a second open converts
  // nothing.
  static_cast<UpItem2*>(storage.findObject(idOf("item1")))->fExtra[0] = 'x';
  // Puts the 'x' into the file. Reading it back after the reopen proves that the converted object
  // was stored with its new, larger body.
  storage.commit();
  storage.close();
  // The journal still holds the first open's entries, so it is compared by size, while the
  // tracer's lines can simply be cleared. The reopen counts as quiet only if neither gained a sign
  // of a conversion.
  const std::size_t converted = journal().size();
  tracer.lines.clear();
  if (!storage.open()) return 5;
  bool fixup = false;
  for (const std::string& line : tracer.lines) fixup = fixup || line.rfind("MCL: Fixuped", 0) == 0;
  facts["reopen"] = journal().size() == converted && !fixup ? "quiet" : "converted";
  facts["extra-after-reopen"] = std::string(1, static_cast<UpItem2*>(storage.findObject(idOf("item1")))->fExtra[0]);
  storage.close();
  writeFacts(folder + "/v2.txt", facts);
  return 0;
}
ChildScenarioRegistration readLayoutTwoScenario("upgrade-read-v2", &readLayoutTwo);

// The layout-1 program reads what it wrote (after a failed conversion).
int readLayoutOne(const std::string& folder, const std::string&) {
  if (layoutTwo()) return 99;
  const auto ids = readFacts(folder + "/v1.txt");
  OdbStorage storage(Vexil::String::String(storePath(folder).c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  // Looks at item2, whose hook refused, and at the base object, whose hook did not: the failed
  // open must have left neither of them changed.
  auto* item = static_cast<UpItem1*>(storage.findObject(static_cast<std::uint32_t>(std::stoul(ids.at("item2")))));
  auto* base = static_cast<UpBase1*>(storage.findObject(static_cast<std::uint32_t>(std::stoul(ids.at("base")))));
  const bool same = item && base && item->fBase == 31 && item->fA == 32 && item->fB == 33 && base->fBase == 11 &&
                    storage.imp()->heap().offsetOf(item) == std::stoul(ids.at("item2-at")) &&
                    storage.imp()->checkStorageIntegrity(true);
  storage.close();
  return same ? 0 : 1;
}
ChildScenarioRegistration readLayoutOneScenario("upgrade-read-v1", &readLayoutOne);

// Runs one scenario in a child that inherits the two variables. Each is set or removed explicitly,
// so a value from the parent's own environment cannot leak in, and both are removed afterwards for
// the next child.
int runInLayout(int layout, const std::string& scenario, const std::string& folder, const char* failId = nullptr) {
  if (layout == 2)
    ::setenv("ODB_TXN_LAYOUT", "2", 1);
  else
    ::unsetenv("ODB_TXN_LAYOUT");
  if (failId)
    ::setenv("ODB_TXN_FAIL_ID", failId, 1);
  else
    ::unsetenv("ODB_TXN_FAIL_ID");
  // The parent's own layout is not affected, as layoutTwo() got its answer when the classes were
  // registered.
  const int code = runChildScenario(scenario, folder);
  ::unsetenv("ODB_TXN_LAYOUT");
  ::unsetenv("ODB_TXN_FAIL_ID");
  return code;
}

// Writes with one layout and reads with the other in two child processes, since a process
// registers a single set under the real names, then compares the two fact files.
TEST(Upgrade, ObjectsOfAnOlderLayoutAreConvertedAtOpen) {
  TempDir dir;
  ASSERT_EQ(runInLayout(1, "upgrade-write-v1", dir.path()), 0);
  ASSERT_EQ(runInLayout(2, "upgrade-read-v2", dir.path()), 0);
  const auto v1 = readFacts(dir.file("v1.txt"));
  const auto v2 = readFacts(dir.file("v2.txt"));
  auto id = [&](const char* name) { return v1.at(name); };

  // Fields keep their values at their new offsets; new bytes read zero;
  // ids stay bound, roots too.
  EXPECT_EQ(v2.at("base"), "UpBase fid=" + id("base") + " base=11,0");
  EXPECT_EQ(v2.at("item1"), "UpItem fid=" + id("item1") + " base=21,0 a=22 b=23 extra=zero");
  EXPECT_EQ(v2.at("item2"), "UpItem fid=" + id("item2") + " base=31,0 a=32 b=33 extra=zero");
  EXPECT_EQ(v2.at("other"), "UpOther fid=" + id("other") + " x=5");
  EXPECT_EQ(v2.at("replacer"), "UpReplacer fid=" + id("replacer") + " base=41,0 r=42");
  EXPECT_EQ(v2.at("doomed"), "gone");
  EXPECT_EQ(v2.at("root"), id("item1"));
  EXPECT_EQ(v2.at("named"), id("replacer"));
  // Objects whose heap block size changed moved; the others stayed.
  EXPECT_NE(v2.at("base-at"), v1.at("base-at"));
  EXPECT_NE(v2.at("item1-at"), v1.at("item1-at"));
  EXPECT_NE(v2.at("item2-at"), v1.at("item2-at"));
  EXPECT_EQ(v2.at("other-at"), v1.at("other-at"));
  // The replacer grew too, from 20 to 24 bytes, yet stays, while the base grew from 16 to 20 and
  // moves: what decides is the size of the heap block, not growth as such.
  EXPECT_EQ(v2.at("replacer-at"), v1.at("replacer-at"));

  // Upgrade hooks: root-most level first, with each level's stored version
  // and size; the object's old image available to them.
  std::vector<std::string> journal;
  std::stringstream in(v2.at("journal"));
  for (std::string entry; std::getline(in, entry, ',');) journal.push_back(entry);
  std::vector<std::string> upgrades, pass;
  for (const std::string& entry : journal) (entry.rfind("up:", 0) == 0 ? upgrades : pass).push_back(entry);
  // A missing entry yields upgrades.size(), so the checks for "less than the size" below mean that
  // the entry exists. They must come before the comparison of neighbours, which would mean nothing
  // for a missing entry.
  auto position = [&](const std::string& entry) {
    return std::find(upgrades.begin(), upgrades.end(), entry) - upgrades.begin();
  };
  for (const char* item : {"item1", "item2"}) {
    // s16 is the stored size of the UpBase level alone, although the whole item had 24 bytes,
    // which the item level reports.
    const std::string baseHook = "up:UpBase:" + id(item) + ":v1:s16:moved";
    const std::string itemHook = "up:UpItem:" + id(item) + ":v1:s24:moved";
    ASSERT_LT(position(baseHook), std::ptrdiff_t(upgrades.size())) << v2.at("journal");
    ASSERT_LT(position(itemHook), std::ptrdiff_t(upgrades.size())) << v2.at("journal");
    EXPECT_EQ(position(baseHook) + 1, position(itemHook));
  }
  EXPECT_LT(position("up:UpBase:" + id("base") + ":v1:s16:moved"), std::ptrdiff_t(upgrades.size()));
  EXPECT_LT(position("up:UpBase:" + id("replacer") + ":v1:s16:in-place"), std::ptrdiff_t(upgrades.size()));
  // Two levels for each of the two items, one for the base object and one for the replacer: 2 * 2
  // + 1 + 1. The UpOther objects add none.
  EXPECT_EQ(upgrades.size(), 6u) << v2.at("journal");

  // The pass: classes by post-upgrade order, then name; each object's hooks
  // root-most first, then afterUpgrade, which the deleted object misses; the
  // replacer's hook replaces its base's.
  const std::vector<std::string> expectedPass = {
      "post:UpBase:" + id("item1") + ":v1", "post:UpItem:" + id("item1") + ":v1", "after:" + id("item1"),
      "post:UpBase:" + id("item2") + ":v1", "post:UpItem:" + id("item2") + ":v1", "after:" + id("item2"),
      "post:UpBase:" + id("base") + ":v1",  "after:" + id("base"),
      "post:UpOther:" + id("other"),        "after:" + id("other"),
      "post:UpOther:" + id("doomed"),
      "post:UpReplacer:" + id("replacer"),  "after:" + id("replacer"),
  };
  // Compares the whole order: UpItem is registered with 98 and comes before the classes with 100,
  // which follow by name as UpBase, UpOther, UpReplacer.
  EXPECT_EQ(pass, expectedPass);
  char deleted[80];
  // The facts keep ids in decimal and the trace line has them in upper-case hex, so id 26 has to
  // be looked for as "1A".
  std::snprintf(deleted, sizeof deleted, "MCL: Object:%X deleted by postUpgrade.", unsigned(std::stoul(id("doomed"))));
  bool logged = false;
  for (const auto& [key, value] : v2) logged = logged || value == deleted;
  EXPECT_TRUE(logged);
  bool counted = false;
  // Six objects were written. The count includes "other", where nothing but the version changed,
  // and "doomed", which its hook deleted.
  for (const auto& [key, value] : v2) counted = counted || value == "MCL: Fixuped 6 changed objects";
  EXPECT_TRUE(counted);

  EXPECT_EQ(v2.at("check"), "clean");
  EXPECT_EQ(v2.at("reopen"), "quiet");
  EXPECT_EQ(v2.at("extra-after-reopen"), "x");
}

// Lets the hook of item2 refuse, then opens the same store with the old layout and again with the
// new one, to show that the failed open left the file usable for both.
TEST(Upgrade, ARefusingUpgradeHookFailsTheOpenAndKeepsTheOldLayout) {
  TempDir dir;
  ASSERT_EQ(runInLayout(1, "upgrade-write-v1", dir.path()), 0);
  const auto v1 = readFacts(dir.file("v1.txt"));
  const std::string failing = v1.at("item2");
  // 4 is the reader's code for an exception from open(). Any other code would mean that the
  // refusal was ignored or that something else failed.
  ASSERT_EQ(runInLayout(2, "upgrade-read-v2", dir.path(), failing.c_str()), 4);
  const auto v2 = readFacts(dir.file("v2.txt"));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", unsigned(std::stoul(failing)));
  EXPECT_NE(v2.at("open-error").find(std::string("object ") + hex + " of class <UpItem>"), std::string::npos)
      << v2.at("open-error");
  // The post-upgrade pass never ran.
  EXPECT_EQ(v2.at("journal").find("post:"), std::string::npos);

  // Nothing of the failed open was kept: the old program reads its objects
  // where they were, and the new one converts them once the hook agrees.
  EXPECT_EQ(runInLayout(1, "upgrade-read-v1", dir.path()), 0);
  // Same store, now without the failing id. It has to be the last step, because a successful
  // conversion leaves nothing for the layout-1 reader to check.
  ASSERT_EQ(runInLayout(2, "upgrade-read-v2", dir.path()), 0);
  EXPECT_EQ(readFacts(dir.file("v2.txt")).at("item2"), "UpItem fid=" + failing + " base=31,0 a=32 b=33 extra=zero");
}

}  // namespace UpgradeTest
