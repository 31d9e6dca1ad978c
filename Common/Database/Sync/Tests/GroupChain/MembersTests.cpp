// Synchronised member containers: every change is bracketed by the hooks of
// the object holding the member, found from the member's address.
#include <gtest/gtest.h>

#include <string>

#include "../Support/SyncTestSupport.h"
#include "_SyncMembers.h"

namespace SyncTest {

#pragma pack(push, 1)
// Counts its hooks; refuses changes while `refuse` is set.
class Holder : public SyncObject {
  ODB_DECLARE_CLASS(Holder)

public:
  Holder() = default;
  explicit Holder(std::uint32_t group) : SyncObject(group) {}
  // The tag goes to the base and to all four members. A member added later needs its own entry
  // here, or it is default-constructed instead.
  explicit Holder(OdbVtblTag tag)
      : SyncObject(tag), fRef(tag), fOwned(tag), fNumbers(tag), fDocuments(tag) {}
  // The cast is unchecked, so source must be a Holder. A new member has to be added both here and
  // in copyTo, or copies lose it.
  void copyFrom(OdbObject* source) override {
    SyncObject::copyFrom(source);
    auto* s = static_cast<Holder*>(source);
    fRef = s->fRef;
    fOwned = s->fOwned;
    fNumbers = s->fNumbers;
    fDocuments = s->fDocuments;
  }
  void copyTo(OdbObject* destination) override {
    SyncObject::copyTo(destination);
    auto* d = static_cast<Holder*>(destination);
    d->fRef = fRef;
    d->fOwned = fOwned;
    d->fNumbers = fNumbers;
    d->fDocuments = fDocuments;
  }
  // The count goes up before the refusal, so a refused attempt still counts, and the throw comes
  // before the base class hears of the change.
  void beginModify() override {
    ++begins;
    if (refuse) throw Vexil::Exceptions::UserException("refused");
    SyncObject::beginModify();
  }
  void markModified() override {
    ++marks;
    SyncObject::markModified();
  }

  // Static, so all Holders share them and they take no room in the stored object. They also
  // outlive a test, which is why SetUp resets them.
  static inline int begins = 0;
  static inline int marks = 0;
  static inline bool refuse = false;

  SyncObjPtr<Thing, 0> fRef;
  SyncPtrVector<Thing, 1> fOwned;
  SyncVector<std::uint32_t> fNumbers;
  Vexil::Odb::OdbObjPtr<SyncObjPtrVectorBase, 1> fDocuments;
};
#pragma pack(pop)

ODB_REGISTER_CLASS_NAMED(Holder, "SyncTestHolder", "SyncObject", 1)

}  // namespace SyncTest

using namespace SyncTest;

namespace {

class Members : public SyncStorageTest {
protected:
  void SetUp() override {
    SyncStorageTest::SetUp();
    Holder::begins = Holder::marks = 0;
    Holder::refuse = false;
  }
  // Clears the refusal before the base teardown, so a test that ended early with it set cannot
  // make later Holder changes throw.
  void TearDown() override {
    Holder::refuse = false;
    SyncStorageTest::TearDown();
  }
  // Runs body with the hook counts reset; answers {begins, marks}.
  template <class Body>
  std::pair<int, int> hooksOf(Body&& body) {
    Holder::begins = Holder::marks = 0;
    body();
    return {Holder::begins, Holder::marks};
  }
};

TEST_F(Members, MemberChangesBracketThemselvesWithTheOwnersHooks) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    auto* h = new (storage.get()) Holder(g->getId());
    auto* t = new (storage.get()) Thing;
    // The pair is one beginModify and one markModified for a single assignment.
    EXPECT_EQ(hooksOf([&] { h->fRef = t; }), std::make_pair(1, 1));
    EXPECT_EQ(h->fRef.getId(), t->getId());
    // Appending with moveToGroup puts the object at the head of the
    // holder's group chain.
    EXPECT_EQ(hooksOf([&] { h->fOwned.append(t, true); }), std::make_pair(1, 1));
    EXPECT_EQ(t->groupId(), g->getId());
    EXPECT_EQ(g->chain()->firstObjectId(), t->getId());
    h->fNumbers.resize(2);
    // Mutable access marks the owner even when nothing is written.
    EXPECT_EQ(hooksOf([&] { h->fNumbers.modifyAt(1); }), std::make_pair(1, 1));
    *h->fNumbers.modifyAt(0) = 7;
    EXPECT_EQ(h->fNumbers.get(0), 7u);
    // After resize(2) the valid indexes are 0 and 1, so 2 is the first one that fails.
    EXPECT_NE(assertionOf([&] { h->fNumbers.modifyAt(2); }).find("index<fSize"), std::string::npos);
    // With true the removed object is deleted as well, so its id is no longer allocated.
    EXPECT_EQ(hooksOf([&] { h->fOwned.removeAt(0, true); }), std::make_pair(1, 1));
    EXPECT_NE(storage->checkId(t->getId()), OdbStorage::isAllocatedId);
  });
}

TEST_F(Members, ARefusedChangeLeavesTheMemberAlone) {
  inBlock([&] {
    auto* h = new (storage.get()) Holder;
    auto* t = new (storage.get()) Thing;
    Holder::refuse = true;
    // The throw leaves beginModify before the member is written, so the id stays 0 and the list
    // stays empty.
    EXPECT_THROW(h->fRef = t, Vexil::Exceptions::UserException);
    EXPECT_THROW(h->fOwned.append(t, false), Vexil::Exceptions::UserException);
    EXPECT_EQ(h->fRef.getId(), 0u);
    EXPECT_EQ(h->fOwned.size(), 0u);
    Holder::refuse = false;
  });
}

TEST_F(Members, AMemberOutsideEveryStoredObjectFails) {
  SyncObjPtr<Thing, 0> loose;
  // The pointer is on the stack, so the search from its address finds no owner, and even assigning
  // null fails.
  EXPECT_NE(assertionOf([&] { loose = nullptr; }).find("object"), std::string::npos);
  EXPECT_NE(assertionOf([&] { *loose; }).find("fid!=0"), std::string::npos);
}

TEST_F(Members, ListEditing) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    auto* list = new (storage.get()) SyncObjPtrVector<Thing>(g->getId());
    EXPECT_TRUE(list->ownsElements());
    auto* a = new (storage.get()) Thing;
    auto* b = new (storage.get()) Thing;
    auto* c = new (storage.get()) Thing;
    list->append(a, true);
    EXPECT_EQ(a->groupId(), g->getId());
    EXPECT_EQ(g->chain()->firstObjectId(), a->getId());
    list->insertAt(1, b);  // at the count: appends
    // The list goes from [a] to [a, b] and then to [c, a, b].
    list->insertAt(0, c);
    EXPECT_EQ(list->at(0), c);
    EXPECT_EQ(list->at(2), b);
    // Inserting accepts the count itself, here 3, so 4 is the first bad index. setAt below needs
    // an existing slot and already fails at 3.
    EXPECT_NE(assertionOf([&] { list->insertAt(4, c); }).find("index<=fSize"), std::string::npos);
    list->swap(1, 1);
    EXPECT_EQ(list->at(1), a);
    // Exchanges the ends, giving [b, a, c]; the self-swap before it changed nothing.
    list->swap(0, 2);
    EXPECT_EQ(list->at(0), b);
    EXPECT_EQ(list->at(2), c);
    list->setAt(1, nullptr);
    EXPECT_EQ(list->idAt(1), 0u);
    EXPECT_NE(assertionOf([&] { list->setAt(3, a); }).find("index<fSize"), std::string::npos);
    auto* stranger = new (storage.get()) Thing;
    // An object that is not in the list is left alone, even with the delete flag set.
    list->remove(stranger, true);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(storage->checkId(stranger->getId()), OdbStorage::isAllocatedId);
    // The list was [b, null, c] and becomes [b, null]. The emptied slot still counts, hence size
    // 2.
    list->remove(c, true);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_NE(storage->checkId(c->getId()), OdbStorage::isAllocatedId);
    // clear hands the elements on: they stay alive.
    list->clear();
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(storage->checkId(b->getId()), OdbStorage::isAllocatedId);
    // The owning list deletes what it still holds when it goes.
    list->append(a, false);
    delete list;
    EXPECT_NE(storage->checkId(a->getId()), OdbStorage::isAllocatedId);
  });
}

TEST_F(Members, OwnedListIsMadeOnFirstUseInTheOwnersGroup) {
  inBlock([&] {
    auto* g = new (storage.get()) SyncGroupId;
    auto* h = new (storage.get()) Holder(g->getId());
    auto* first = new (storage.get()) Thing;
    auto* second = new (storage.get()) Thing;
    // The first call creates the list in the holder's group; the second finds it in fDocuments and
    // appends to the same one.
    appendToOwnedList(first, h->fDocuments, h);
    SyncObjPtrVectorBase* list = h->fDocuments.get();
    // ASSERT_NE returns from the lambda only, which is enough to keep the null list from being
    // used below.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->groupId(), g->getId());
    appendToOwnedList(second, h->fDocuments, h);
    EXPECT_EQ(h->fDocuments.get(), list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(second->groupId(), g->getId());
    g->chain()->checkIntegrity(true);
  });
}

}  // namespace
