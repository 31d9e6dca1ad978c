// Timesheet value kinds: what a booked number means (a time, a number, an
// amount, a choice from a list, a check box). Every booked value names its
// kind by a 16-bit id; the kinds of a database live in the one list of the
// common root, which gives the ids out and finds a kind by id.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

class TimesheetValueDescrList;

#pragma pack(push, 1)

class TimesheetValueDescr : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TimesheetValueDescr)

public:
  enum Type : std::uint32_t { vtTime = 0, vtNumeric = 1, vtCurrency = 2, vtPopupList = 3, vtCheckBox = 4 };
  struct Options {
    std::uint32_t type;
    std::uint8_t decimals;
    std::uint8_t flags;  // bit 0 used, bit 1 include in total
  };

  // Only through TimesheetValueDescrList::createDescr.
  TimesheetValueDescr(std::uint16_t id, TimesheetValueDescrList* list);
  explicit TimesheetValueDescr(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fList(tag) {}
  // Leaves its list. Kinds are deleted through
  // TimesheetValueDescrList::deleteDescr, which refuses used ones.
  ~TimesheetValueDescr() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint16_t code() const { return fId; }
  Vexil::String::String getName() const { return fName.c_str(); }
  Options options() const { return fOptions; }
  std::uint32_t type() const { return fOptions.type; }
  std::uint8_t decimals() const { return fOptions.decimals; }
  bool isUsed() const { return fOptions.flags & 1u; }
  bool includeInTotal() const { return (fOptions.flags >> 1) & 1u; }
  Vexil::String::String items() const { return fItems.c_str(); }
  TimesheetValueDescrList* list() const { return fList.get(); }

  void setName(const char* name);
  void setType(std::uint32_t type);
  void setDecimals(std::uint8_t decimals);
  void setItems(const char* items);
  void setUsed(bool on);
  void setIncludeInTotal(bool on);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend class TimesheetValueDescrList;
  friend struct TimesheetDescrLayout;
  void setFlag(unsigned bit, bool on);

  std::uint16_t fId;
  Vexil::Odb::OdbString fName;
  Options fOptions;
  Vexil::Odb::OdbObjPtr<TimesheetValueDescrList, 0> fList;
  Vexil::Odb::OdbString fItems;
};

class TimesheetValueDescrList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TimesheetValueDescrList)

public:
  static constexpr std::uint16_t kStandardHoursId = 1;

  // Ids minId..maxId (assertion "_maxId>=_minId").
  TimesheetValueDescrList(std::uint32_t g, std::uint16_t minId, std::uint16_t maxId);
  explicit TimesheetValueDescrList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fKinds(tag), fDefault(tag) {}
  // Deletes the kinds, the last first.
  ~TimesheetValueDescrList() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The database's list: ids 1 to 32767, with the built-in "Standard Hours"
  // (id 1, Time, used, in totals, the default).
  static TimesheetValueDescrList* createForDatabase(Vexil::Odb::OdbStorage* storage, std::uint32_t g);

  // A kind with the next free id, or null when every id is taken.
  TimesheetValueDescr* createDescr();
  TimesheetValueDescr* findById(std::uint16_t id);
  std::uint32_t getCount() const { return fKinds.size(); }
  TimesheetValueDescr* getAt(int index) const { return fKinds.at(static_cast<std::uint32_t>(index)); }
  // Deletes an unused kind (assertion "!options.isUsed": stored values
  // would lose their meaning).
  void deleteDescr(TimesheetValueDescr* kind);
  // Drops the kind from the list (not deleting it).
  void removeDescr(TimesheetValueDescr* kind);
  void setDefault(TimesheetValueDescr* kind);
  TimesheetValueDescr* defaultDescr() const { return fDefault.get(); }
  std::uint16_t minId() const { return fMinId; }
  std::uint16_t maxId() const { return fMaxId; }
  std::uint16_t nextId() const { return fNextId; }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TimesheetDescrLayout;
  class TRANSIENT_FIELDS;
  TRANSIENT_FIELDS& transientFields();

  std::uint16_t fMinId;
  std::uint16_t fMaxId;
  std::uint16_t fNextId;
  Vexil::Sync::SyncPtrVector<TimesheetValueDescr, 1> fKinds;
  Vexil::Odb::OdbObjPtr<TimesheetValueDescr, 0> fDefault;
};

#pragma pack(pop)

static_assert(sizeof(TimesheetValueDescr::Options) == 6);
static_assert(sizeof(TimesheetValueDescr) == 52);
static_assert(sizeof(TimesheetValueDescrList) == 54);

// The kind list of the storage that holds `object` (the database root's),
// null when there is none.
TimesheetValueDescrList* timesheetValueDescrListOf(Vexil::Odb::OdbStorage* storage);
// Lets the database root tell where its list is (the common root installs
// it; tests install their own).
void setTimesheetValueDescrListLocator(TimesheetValueDescrList* (*locator)(Vexil::Odb::OdbStorage*));
