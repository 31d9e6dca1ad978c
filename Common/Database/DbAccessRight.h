// Access-right lists: the (account, right) entries that a project's options
// or a task's extra data own. A list exists only while it has an entry;
// each account keeps the reverse index of the holders naming it. 2 is
// write; 4 is never stored: as an argument it removes the entry, as an
// answer it means none.
#pragma once

#include <cstdint>

#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncObject.h"

#pragma pack(push, 1)

class AccessRightList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(AccessRightList)

public:
  static constexpr std::uint32_t kNoEntry = 4;

  struct TaskAccessItem {
    std::uint32_t account;  // object id of an Account
    std::uint32_t right;    // bits 0-1
  };

  explicit AccessRightList(std::uint32_t g) : SyncObject(g) {}
  explicit AccessRightList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fEntries(tag) {}
  ~AccessRightList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t getCount() const { return fEntries.size(); }
  // (0, 4) past the end.
  void getAt(std::uint32_t index, std::uint32_t& accountId, std::uint32_t& right) const;
  std::int32_t findAccount(std::uint32_t accountId) const;
  void setRight(std::uint32_t accountId, std::uint32_t right, Vexil::Sync::SyncObject* holder);
  void removeAll(Vexil::Sync::SyncObject* holder);

  // What the holders use between their own begin-modify and mark-modified:
  // creates the list on the first entry and deletes it with the last.
  static void setRightIn(Vexil::Odb::OdbObjPtr<AccessRightList, 1>& listRef, Vexil::Sync::SyncObject* holder,
                         std::uint32_t accountId, std::uint32_t right);
  // A to-do of the project whose needs-approval flag turned on (off): every
  // account the project's list names gets (loses) it among its to-dos to
  // approve, from the last entry to the first (TodoElem::checkApprovalList).
  static void updateApprovals(const AccessRightList* projectList, Vexil::Sync::SyncObject* todo, bool needsApproval);

private:
  Vexil::Odb::OdbIdStructVector<TaskAccessItem> fEntries;
};

#pragma pack(pop)

static_assert(sizeof(AccessRightList::TaskAccessItem) == 8);
static_assert(sizeof(AccessRightList) == 44, "40-byte image + 4");
