// Custom-detail values and descriptor lists, and the synchronised part of
// every object, as an older program stored them, opened by the server.
#include "ServerModelFixture.h"

#include <vector>

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "ProjectModel.h"
#include "DbStateModel.h"
#include "_OdbVector.h"

using namespace ServerModelTest;
using Vexil::Sync::SyncServerManager;

namespace {

#pragma pack(push, 1)
// A value of the first layout: its text and 8 value bytes, no descriptor.
struct FirstLayoutValue {
  Vexil::Odb::OdbString text;
  std::int64_t value;
};
#pragma pack(pop)

struct OldValue {
  const char* text;
  std::int64_t value;
};

class ServerDetailUpgrade : public MasterStoreTest {
protected:
  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  // Every stored value set of the older version has its layout: the
  // account's own values go.
  void emptyAccountValues() { directory()->findAccountByLogin("Admin")->customDetails()->details().setSizeDiscard(0); }
  // Values in the layout of the first version.
  static void writeFirstLayout(AccountParams* params, const std::vector<OldValue>& values) {
    DbCustomDetails& details = params->details();
    auto& layout = Vexil::Odb::OdbVectorDetail::layoutOf<AccountExtraParam>(details);
    void* raw = Vexil::Odb::Transfer::allocateRaw(&details, values.size() * sizeof(FirstLayoutValue));
    ASSERT_NE(raw, nullptr);
    auto* old = static_cast<FirstLayoutValue*>(raw);
    for (std::size_t i = 0; i < values.size(); ++i) {
      old[i].text = values[i].text;
      old[i].value = values[i].value;
    }
    layout.fData.setRaw(raw);
    layout.fCapacity = layout.fSize = std::uint32_t(values.size());
  }
};

// Version 1 kept no descriptor: each value takes the user-detail
// descriptor at its position; one beyond the list has none and goes, and
// the hourly rate, an integer then, becomes a floating-point number.
TEST_F(ServerDetailUpgrade, FirstLayoutValuesGetTheirDescriptors) {
  AccountExtraParamDescrList* descrs = directory()->extraParamDescrs();
  ASSERT_EQ(descrs->size(), 6u);
  ASSERT_EQ(descrs->at(2)->type(), AccountExtraParamDescr::ptNumeric);
  const std::vector<OldValue> values = {{"", 0},   {"555-0100", 0}, {"", 35}, {"", 1},
                                        {"E-17", 0}, {"", 2},         {"extra", 9}};
  std::uint32_t id = 0;
  change([&] {
    emptyAccountValues();
    auto* params = new (storage.get()) AccountParams(directory()->groupId());
    writeFirstLayout(params, values);
    id = params->getId();
  });
  reopenAs({{"AccountParams", 1}});

  auto* params = find<AccountParams>(id);
  ASSERT_NE(params, nullptr);
  const DbCustomDetails& details = params->details();
  ASSERT_EQ(details.size(), 6u);
  descrs = directory()->extraParamDescrs();
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(details.at(i).descriptor.getId(), descrs->at(i)->getId());
    EXPECT_EQ(text(details.at(i).text), values[i].text);
  }
  EXPECT_EQ(details.at(2).doubleValue(), 35.0);
  EXPECT_EQ(details.at(3).intValue(), 1);
  EXPECT_EQ(params->getValue(descrs->at(1)).toString(), "555-0100");
}

// Version 2 named its descriptors already: values of descriptors that are
// gone go, numbers become floating point.
TEST_F(ServerDetailUpgrade, SecondLayoutValuesAreCleanedAndConverted) {
  std::uint32_t id = 0, rateId = 0;
  change([&] {
    emptyAccountValues();
    auto* params = new (storage.get()) AccountParams(directory()->groupId());
    auto* gone = new (storage.get()) AccountExtraParamDescr(directory()->groupId());
    AccountExtraParamDescr* rate = directory()->extraParamDescrs()->at(2);
    rateId = rate->getId();
    for (AccountExtraParamDescr* d : {gone, rate}) {
      AccountExtraParam* entry = params->findValue(d);
      entry->setIntValue(12);
    }
    delete gone;
    id = params->getId();
  });
  reopenAs({{"AccountParams", 2}});

  const DbCustomDetails& details = find<AccountParams>(id)->details();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details.at(0).descriptor.getId(), rateId);
  EXPECT_EQ(details.at(0).doubleValue(), 12.0);
}

// Lists stored under versions up to 2 get the default layout, up to 3 lose
// their decorations, up to 4 get the default page size, up to 5 number
// their descriptors again after the last number given.
TEST_F(ServerDetailUpgrade, DescriptorListsGetTheLayoutOfCurrentOnes) {
  struct Case {
    std::uint32_t version;
    bool defaultLayout;
    bool decorationsGo;
    bool defaultPage;
    bool renumbered;
  };
  const Case cases[] = {
      {2, true, true, true, true},     {3, false, true, true, true},   {4, false, false, true, true},
      {5, false, false, false, true},  {6, false, false, false, false},
  };
  // The page size's place in the object.
  constexpr std::size_t kPageWidth = 57, kPageHeight = 61;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::uint32_t id = 0;
    change([&] {
      const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
      auto* list = new (storage.get()) AccountExtraParamDescrList(g);
      for (int i = 0; i < 2; ++i) {
        auto* d = new (storage.get()) AccountExtraParamDescr(g);
        d->setLabelLeft(3);
        d->setLeft(5);
        d->setTop(7);
        d->setHeight(9);
        list->append(d);
      }
      list->decorations().append(new (storage.get()) CustomDetailDecoration(g), true);
      const std::int32_t width = 111, height = 222;
      std::memcpy(reinterpret_cast<char*>(list) + kPageWidth, &width, 4);
      std::memcpy(reinterpret_cast<char*>(list) + kPageHeight, &height, 4);
      ASSERT_EQ(list->layoutWidth(), 111);
      id = list->getId();
    });
    reopenAs({{"AccountExtraParamDescrList", c.version}});

    auto* list = find<AccountExtraParamDescrList>(id);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
      AccountExtraParamDescr* d = list->at(i);
      EXPECT_EQ(d->labelLeft(), c.defaultLayout ? 10 : 3);
      EXPECT_EQ(d->left(), c.defaultLayout ? 150 : 5);
      EXPECT_EQ(d->top(), c.defaultLayout ? std::int32_t(10 + 30 * i) : 7);
      EXPECT_EQ(d->height(), c.defaultLayout ? 21 : 9);
      EXPECT_EQ(d->detailId(), (c.renumbered ? 3u : 1u) + i);
    }
    EXPECT_EQ(list->decorations().size(), c.decorationsGo ? 0u : 1u);
    EXPECT_EQ(list->layoutWidth(), c.defaultPage ? 420 : 111);
    EXPECT_EQ(list->layoutHeight(), c.defaultPage ? 328 : 222);
    EXPECT_EQ(list->lastId(), c.renumbered ? 4u : 2u);
  }
}

// The older project-detail list runs the current list's hook once, with
// its own stored version, also when both class levels are older.
TEST_F(ServerDetailUpgrade, AnOlderProjectDetailListIsUpgradedOnce) {
  std::uint32_t id = 0;
  change([&] {
    const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    auto* list = new (storage.get()) ProjectExtraParamDescrList(g);
    for (int i = 0; i < 2; ++i) list->append(new (storage.get()) AccountExtraParamDescr(g));
    id = list->getId();
  });
  reopenAs({{"AccountExtraParamDescrList", 5}, {"ProjectExtraParamDescrList", 0}});

  auto* list = find<ProjectExtraParamDescrList>(id);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->at(0)->detailId(), 3u);
  EXPECT_EQ(list->at(1)->detailId(), 4u);
  EXPECT_EQ(list->at(1)->top(), 40);
}

// The server keeps the synchronised part of objects stored under the first
// versions as it is: every object stays in its group and the chains hold.
TEST_F(ServerDetailUpgrade, TheSynchronisedPartIsKeptAsItIs) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
  const std::vector<Vexil::Sync::SyncObject*> objects = {common(), directory(), directory()->at(0),
                                                         common()->taskStateModels(),
                                                         common()->projectExtraParamDescrs()->at(1)};
  for (Vexil::Sync::SyncObject* o : objects) groups.emplace_back(o->getId(), o->groupId());
  for (std::uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    reopenAs({{"SyncObject", version}});
    for (const auto& [id, group] : groups) {
      auto* o = find<Vexil::Sync::SyncObject>(id);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->groupId(), group);
    }
    EXPECT_TRUE(SyncServerManager::instance().checkGroupsIntegrity(true, false));
  }
}

}  // namespace
