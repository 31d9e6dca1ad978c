/*
 * Defines the kinds of value a timesheet can book and the list that owns them and gives out their
 * ids. List and kinds point at each other, so deletion involves both: a kind's destructor calls
 * removeDescr, while the list's destructor cuts that link first. Lookup by id uses a map kept in
 * the storage's transient fields, built at first use and then updated on creation and removal.
 * Timesheets reach the list through an installed locator function, without which no value can be
 * encoded or decoded.
 */
#include "DbTimesheetDescr.h"

#include <cstddef>
#include <map>

#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

ODB_REGISTER_CLASS_EX(TimesheetValueDescr, "TimesheetValueDescr", "SyncObject", 1, nullptr,
                      &TimesheetValueDescr::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(TimesheetValueDescrList, "TimesheetValueDescrList", "SyncObject", 2, nullptr,
                      &TimesheetValueDescrList::postUpgrade, 100, 0)

// ---- kinds ----

TimesheetValueDescr::TimesheetValueDescr(std::uint16_t id, TimesheetValueDescrList* list) {
  fId = id;
  // Type 0 is vtTime, so a new kind is a time kind, unused and outside the totals, until the
  // setters change it.
  fOptions = Options{0, 0, 0};
  fList = list;
}

// Takes the kind out of the list's vector, id map and default. The link is null when the list
// itself is being destroyed.
TimesheetValueDescr::~TimesheetValueDescr() {
  TimesheetValueDescrList* list = fList.get();
  if (list) list->removeDescr(this);
}

void TimesheetValueDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TimesheetValueDescr*>(source);
  fId = s->fId;
  fName = s->fName;
  fOptions = s->fOptions;
  // The copy points at the same list as the source, but copying does not enter it there.
  fList = s->fList;
  fItems = s->fItems;
}

void TimesheetValueDescr::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TimesheetValueDescr*>(destination);
  d->fId = fId;
  d->fName = fName;
  d->fOptions = fOptions;
  d->fList = fList;
  d->fItems = fItems;
}

void TimesheetValueDescr::setName(const char* name) {
  beginModify();
  fName = name ? name : "";
  markModified();
}

void TimesheetValueDescr::setType(std::uint32_t type) {
  beginModify();
  fOptions.type = type;
  markModified();
}

void TimesheetValueDescr::setDecimals(std::uint8_t decimals) {
  beginModify();
  fOptions.decimals = decimals;
  markModified();
}

void TimesheetValueDescr::setItems(const char* items) {
  beginModify();
  fItems = items ? items : "";
  markModified();
}

void TimesheetValueDescr::setFlag(unsigned bit, bool on) {
  beginModify();
  // bit is a position, not a mask: bit 1 gives mask 2, which leaves bit 0 as it was.
  fOptions.flags = static_cast<std::uint8_t>(on ? fOptions.flags | (1u << bit) : fOptions.flags & ~(1u << bit));
  markModified();
}

void TimesheetValueDescr::setUsed(bool on) { setFlag(0, on); }

void TimesheetValueDescr::setIncludeInTotal(bool on) { setFlag(1, on); }

// Version 0 had no total flag: time kinds counted.
void TimesheetValueDescr::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* kind = static_cast<TimesheetValueDescr*>(object);
  // Tests the stored type, so only time kinds are changed; the others keep their flags.
  if (storedVersion == 0 && kind->type() == vtTime) kind->setIncludeInTotal(true);
}

// ---- the list ----

// Id -> kind id, built from the kinds vector on first use.
class TimesheetValueDescrList::TRANSIENT_FIELDS : public OdbObject::TRANSIENT_FIELDS {
public:
  // Holds object ids rather than pointers; findById looks the object up anew on each call.
  std::map<std::uint16_t, std::uint32_t> byId;
};

TimesheetValueDescrList::TimesheetValueDescrList(std::uint32_t g, std::uint16_t minId, std::uint16_t maxId)
    : SyncObject(g) {
  VEXIL_ASSERT(maxId>=minId, "_maxId>=_minId");
  fMinId = minId;
  fMaxId = maxId;
  fNextId = minId;
}

TimesheetValueDescrList::~TimesheetValueDescrList() {
  // Runs from the end, so removing entry i does not shift those still to come.
  for (std::uint32_t i = fKinds.size(); i-- > 0;) {
    TimesheetValueDescr* kind = fKinds.at(i);
    static_cast<Vexil::Odb::OdbPtrVector<TimesheetValueDescr, 1>&>(fKinds).remove(i, false);
    if (!kind) continue;
    // Without this the kind's destructor would call removeDescr on the list that is being
    // destroyed.
    kind->fList.setId(0);
    delete kind;
  }
}

void TimesheetValueDescrList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TimesheetValueDescrList*>(source);
  fMinId = s->fMinId;
  fMaxId = s->fMaxId;
  fNextId = s->fNextId;
  fKinds = s->fKinds;
  fDefault = s->fDefault;
  // The map still describes the kinds held before the copy; dropping it makes the next lookup
  // build a new one from fKinds.
  removeTransientFields();
}

void TimesheetValueDescrList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TimesheetValueDescrList*>(destination);
  d->fMinId = fMinId;
  d->fMaxId = fMaxId;
  d->fNextId = fNextId;
  d->fKinds = fKinds;
  d->fDefault = fDefault;
  d->removeTransientFields();
}

TimesheetValueDescrList::TRANSIENT_FIELDS& TimesheetValueDescrList::transientFields() {
  OdbStorage* store = storage();
  // Finds the map under this list's object id, so it is built once and shared by later calls until
  // removeTransientFields drops it.
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(store->getTransientFields(getId()))) return *fields;
  auto* fields = new TRANSIENT_FIELDS;
  for (std::uint32_t i = 0; i < fKinds.size(); ++i)
    if (TimesheetValueDescr* kind = fKinds.at(i)) fields->byId.emplace(kind->code(), kind->getId());
  store->setTransientFields(getId(), fields);
  return *fields;
}

TimesheetValueDescr* TimesheetValueDescrList::findById(std::uint16_t id) {
  TRANSIENT_FIELDS& fields = transientFields();
  auto it = fields.byId.find(id);
  return it == fields.byId.end() ? nullptr : static_cast<TimesheetValueDescr*>(storage()->findObject(it->second));
}

TimesheetValueDescr* TimesheetValueDescrList::createDescr() {
  std::uint16_t id = fNextId;
  if (findById(id)) {
    // Taken (the counter wrapped, or another copy used it): the lowest free.
    id = fMinId;
    // Searches upwards from fMinId. The break at fMaxId keeps a 16-bit id from wrapping to 0 when
    // fMaxId is 65535, which would make the loop endless; the test after the loop then tells a
    // free last id from a full list.
    while (id <= fMaxId && findById(id)) {
      if (id == fMaxId) break;
      ++id;
    }
    if (findById(id)) {
      VTRACE(1, "No free TimesheetValueDescr left!");
      return nullptr;
    }
  }
  // Modification starts only once an id is found, so a full list is left unchanged.
  beginModify();
  auto* kind = new (storage()) TimesheetValueDescr(id, this);
  // findById has already built the map, so the new kind must be entered by hand or it would not be
  // found.
  transientFields().byId.emplace(id, kind->getId());
  fKinds.append(kind, true);
  // After the highest id the counter starts again at fMinId: with ids 1 to 3, creating 3 sets it
  // to 1, and the next call looks for a gap if 1 is taken.
  fNextId = id < fMaxId ? static_cast<std::uint16_t>(id + 1) : fMinId;
  markModified();
  return kind;
}

// Called from the kind's destructor, so it must cope with a kind that is no longer in the vector.
void TimesheetValueDescrList::removeDescr(TimesheetValueDescr* kind) {
  beginModify();
  const std::uint32_t index = fKinds.indexOf(kind);
  if (index != 0xFFFFFFFFu) fKinds.removeAt(index, false);
  // Asks for the map without building it; a later build reads the already shortened vector.
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(storage()->getTransientFields(getId())))
    fields->byId.erase(kind->code());
  // A default left pointing at the removed kind would name an object that may be about to go.
  if (fDefault.getId() == kind->getId()) fDefault = nullptr;
  markModified();
}

void TimesheetValueDescrList::deleteDescr(TimesheetValueDescr* kind) {
  if (!kind) return;
  VEXIL_ASSERT(!kind->isUsed(), "!options.isUsed");
  // The destructor calls removeDescr, so the list needs no further step here.
  delete kind;
}

void TimesheetValueDescrList::setDefault(TimesheetValueDescr* kind) {
  beginModify();
  fDefault = kind;
  markModified();
}

TimesheetValueDescrList* TimesheetValueDescrList::createForDatabase(OdbStorage* storage, std::uint32_t g) {
  auto* list = new (storage) TimesheetValueDescrList(g, 1, 0x7FFF);
  // The first kind of an empty list gets fMinId, here 1. That has to equal kStandardHoursId, under
  // which the timesheet upgrade books old minutes.
  TimesheetValueDescr* hours = list->createDescr();
  hours->setName("Standard Hours");
  hours->setType(TimesheetValueDescr::vtTime);
  hours->setUsed(true);
  hours->setIncludeInTotal(true);
  list->setDefault(hours);
  return list;
}

// Versions 0 and 1 had no default kind: the first one is.
void TimesheetValueDescrList::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* list = static_cast<TimesheetValueDescrList*>(object);
  // An empty list keeps no default, as getAt(0) would have nothing to return.
  if (storedVersion <= 1 && list->getCount() > 0) list->setDefault(list->getAt(0));
}

// ---- where the list is ----

namespace {
// One locator for the whole process. While it is null the lookup gives no list, and requireDescr
// in the timesheet code asserts.
TimesheetValueDescrList* (*gLocator)(OdbStorage*) = nullptr;
}

TimesheetValueDescrList* timesheetValueDescrListOf(OdbStorage* storage) {
  return gLocator && storage ? gLocator(storage) : nullptr;
}

void setTimesheetValueDescrListLocator(TimesheetValueDescrList* (*locator)(OdbStorage*)) { gLocator = locator; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of both classes, so offsetof reaches their private fields; a moved field stops the
// build.
struct TimesheetDescrLayout {
  static_assert(offsetof(TimesheetValueDescr, fId) == 32 && offsetof(TimesheetValueDescr, fName) == 34 &&
                offsetof(TimesheetValueDescr, fOptions) == 38 && offsetof(TimesheetValueDescr, fList) == 44 &&
                offsetof(TimesheetValueDescr, fItems) == 48);
  static_assert(offsetof(TimesheetValueDescrList, fKinds) == 38 && offsetof(TimesheetValueDescrList, fDefault) == 50);
};
#pragma GCC diagnostic pop
