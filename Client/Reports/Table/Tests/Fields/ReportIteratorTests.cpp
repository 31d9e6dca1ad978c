// The three walks of a level (manual list, natural order filtered by the
// manual set, natural order) and the table of stored iterator numbers.
#include <gtest/gtest.h>

#include <vector>

#include "ReportFieldValue.h"
#include "ReportIterator.h"
#include "_assert.h"
#include "_exceptions.h"

namespace {

using Object = RepIterClass::Object;

// Stand-ins for model objects: only their addresses are compared.
char gObjects[8];
Object* obj(int i) { return reinterpret_cast<Object*>(&gObjects[i]); }

// A level whose natural order is a fixed list; an entry may carry a key.
class ListLevel : public BaseRepIter {
public:
  struct Entry {
    Object* object;
    Object* key;
  };
  ListLevel(std::int32_t kind, std::vector<Entry> natural) : fKind(kind), fNatural(std::move(natural)) {}

  struct Ip : IterPos {
    std::size_t at = 0;
  };
  IterPos* createIterPos(Object*, std::int32_t) override { return new Ip; }
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t&) override {
    auto* ip = static_cast<Ip*>(pos);
    if (ip->at >= fNatural.size()) return false;
    const Entry& e = fNatural[ip->at++];
    ip->fObject = out = e.object;
    ip->fKey = e.key;
    return true;
  }
  bool getFieldValue(Object*, const ValueDescr&, PrintableValue&) override { return false; }
  void getImage(Object*, TblCellValue&) override {}
  std::string getName() const override { return "List"; }
  void drawIcon(QImage&) const override {}
  std::int32_t getObjectKind() const override { return fKind; }
  void getAvailableFields(std::set<IterRepAttrib>& fields) const override { fields.insert(fKind == 1 ? 0 : 22); }

  std::vector<Object*> walk() {
    std::vector<Object*> seen;
    std::unique_ptr<IterPos> pos(createIterPos(nullptr, 0));
    Object* o = nullptr;
    std::int32_t level = 0;
    while (next(o, pos.get(), level)) seen.push_back(o);
    return seen;
  }

private:
  std::int32_t fKind;
  std::vector<Entry> fNatural;
};

TEST(ReportIterator, FirstLevelWalksTheManualListAsListed) {
  ListLevel projects(1, {{obj(1), nullptr}, {obj(2), nullptr}});
  const std::vector<Object*> manual = {obj(3), obj(1)};
  projects.configure(true, &manual);
  EXPECT_EQ(projects.fMode, BaseRepIter::ManualList);
  // obj(3) is never reached naturally, and still listed.
  EXPECT_EQ(projects.walk(), (std::vector<Object*>{obj(3), obj(1)}));
  // Each configuration starts the list again.
  projects.configure(true, &manual);
  EXPECT_EQ(projects.walk(), (std::vector<Object*>{obj(3), obj(1)}));
}

TEST(ReportIterator, NestedLevelKeepsNaturalOrderOfSelectedObjects) {
  ListLevel projects(1, {{obj(1), nullptr}, {obj(2), nullptr}, {obj(3), nullptr}});
  const std::vector<Object*> manual = {obj(3), obj(1), obj(5)};
  projects.configure(false, &manual);
  EXPECT_EQ(projects.fMode, BaseRepIter::NaturalFiltered);
  EXPECT_EQ(projects.walk(), (std::vector<Object*>{obj(1), obj(3)}));
  // Under the next context the set is rebuilt from the (possibly new) list.
  const std::vector<Object*> other = {obj(2)};
  projects.configure(false, &other);
  EXPECT_EQ(projects.walk(), (std::vector<Object*>{obj(2)}));
}

TEST(ReportIterator, KeyedObjectsMatchByTheirKey) {
  // A per-project group of to-do entries matches its project.
  ListLevel groups(1, {{obj(4), obj(1)}, {obj(5), obj(2)}});
  const std::vector<Object*> manual = {obj(2)};
  groups.configure(false, &manual);
  EXPECT_EQ(groups.walk(), (std::vector<Object*>{obj(5)}));
}

TEST(ReportIterator, NaturalOrderWithoutAManualList) {
  const std::vector<Object*> empty;
  const std::vector<Object*> manual = {obj(2)};
  ListLevel accounts(2, {{obj(1), nullptr}, {obj(2), nullptr}});
  accounts.configure(true, &empty);
  EXPECT_EQ(accounts.fMode, BaseRepIter::Natural);
  EXPECT_EQ(accounts.walk(), (std::vector<Object*>{obj(1), obj(2)}));
  // Kinds without manual selections ignore a list.
  ListLevel tasks(3, {{obj(1), nullptr}, {obj(2), nullptr}});
  tasks.configure(true, &manual);
  EXPECT_EQ(tasks.fMode, BaseRepIter::Natural);
  EXPECT_EQ(tasks.walk(), (std::vector<Object*>{obj(1), obj(2)}));
  tasks.fMode = 7;
  EXPECT_THROW(tasks.walk(), Vexil::Debug::ExAssertFailed);
}

TEST(ReportIterator, AvailableFieldsOfTwoLevelsAreTheirUnion) {
  ListLevel projects(1, {}), tasks(3, {});
  std::set<IterRepAttrib> fields;
  projects.getAvailableFields(fields);
  tasks.getAvailableFields(fields);
  EXPECT_EQ(fields, (std::set<IterRepAttrib>{0, 22}));
}

TEST(ReportIterator, StoredIndexesNameTheRegisteredLevels) {
  ListLevel a(0, {}), b(2, {});
  registerIterClass(ReportIterIndex::OrgStructIter, &a);
  registerIterClass(ReportIterIndex::TodosOfAccountByProjectIter, &b);
  EXPECT_EQ(iterClassIndex(&b), 12);
  EXPECT_EQ(iterClassAt(0), &a);
  EXPECT_EQ(iterClassOfStoredIndex(12), &b);
  ListLevel stranger(1, {});
  EXPECT_THROW(iterClassIndex(&stranger), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(iterClassAt(13), Vexil::Debug::ExAssertFailed);
  for (std::int32_t bad : {13, 200, -1, 5})
    EXPECT_THROW(iterClassOfStoredIndex(bad), Vexil::Exceptions::UserException) << bad;
  registerIterClass(ReportIterIndex::OrgStructIter, nullptr);
  registerIterClass(ReportIterIndex::TodosOfAccountByProjectIter, nullptr);
}

}  // namespace
