/*
 * Stores and converts custom detail values, each an entry of text or eight raw bytes whose meaning
 * depends on the type of the descriptor it refers to. Reading resolves the descriptor first and
 * then converts to a PolyVar; writing finds or appends the descriptor's entry and converts the
 * other way. AccountParams wraps such a collection in a synchronized object and reads it more
 * leniently than the collection does itself. Changes belong between begin-modify and
 * mark-modified, which some methods here do themselves and others leave to the caller.
 */
#include "DbCustomDetails.h"

#include <cstring>

#include "CommaText.h"
#include "_Arena.h"
#include "_OdbStorage.h"
#include "_SyncMembers.h"
#include "_assert.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS_EX(AccountParams, "AccountParams", "SyncObject", 3, nullptr, &AccountParams::postUpgrade, 100, 0)

namespace {

const char kDetailsInternalError[] = "Internal error. Contact developer.";

// The caller passes its own __LINE__, so the assertion reports the place that failed and not this
// helper.
[[noreturn]] void internalError(int line) { ::Vexil::Debug::failAssertion(__FILE__, line, "0", kDetailsInternalError); }

// The entry's descriptor, null when its id no longer names one (a lookup
// that does not raise the storage's error for a dead id).
const AccountExtraParamDescr* descrOf(const AccountExtraParam& entry) {
  // Id 0 means no descriptor and skips the lookup. The storage is found from the entry's own
  // address, so the entry must lie in storage. The dynamic_cast also gives null when the id names
  // an object of another class.
  const std::uint32_t id = entry.descriptor.getId();
  Vexil::Odb::OdbStorage* store = id ? Vexil::Odb::StorageMap::findStorage(&entry) : nullptr;
  return store ? dynamic_cast<AccountExtraParamDescr*>(store->findObject(id)) : nullptr;
}

}  // namespace

// ---- one value ----

std::int64_t AccountExtraParam::intValue() const {
  // The value is a byte array in a packed struct, so it is copied out with memcpy instead of being
  // read through a cast pointer that might be misaligned.
  std::int64_t v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

void AccountExtraParam::setIntValue(std::int64_t v) { std::memcpy(value, &v, sizeof v); }

double AccountExtraParam::doubleValue() const {
  double v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

void AccountExtraParam::setDoubleValue(double v) { std::memcpy(value, &v, sizeof v); }

GDateTime AccountExtraParam::dateValue() const {
  // The eight bytes hold the day number and then the milliseconds of the day: noon on day 5 is
  // stored as 5 and 43200000. The setter must keep this order.
  std::int32_t parts[2];
  std::memcpy(parts, value, sizeof parts);
  return GDateTime::fromParts(parts[0], parts[1]);
}

void AccountExtraParam::setDateValue(const GDateTime& v) {
  const std::int32_t parts[2] = {v.dayNumber(), v.msOfDay()};
  std::memcpy(value, parts, sizeof parts);
}

// ---- the collection ----

PolyVar DbCustomDetails::read(const AccountExtraParam& entry, bool checkBoxAsBool) {
  const AccountExtraParamDescr* descr = descrOf(entry);
  if (!descr) return PolyVar();
  switch (descr->type()) {
    case AccountExtraParamDescr::ptString:
    case AccountExtraParamDescr::ptSimpleText:
      return PolyVar(entry.text.c_str());
    case AccountExtraParamDescr::ptPopupList: {
      // The entry stores a position, and the text comes from the descriptor's present list: with
      // the items Low,Mid,High, 1 reads as Mid and 3 as an empty string. Reordering the items
      // therefore changes what stored entries read as.
      const std::int64_t index = entry.intValue();
      const std::vector<std::string> items = splitCommaText(descr->listItems().c_str());
      const auto i = static_cast<std::int32_t>(index);
      // Nothing chosen, or an index beyond the items as they are now.
      if (index == -1 || i < 0 || std::size_t(i) >= items.size()) return PolyVar("");
      return PolyVar(items[std::size_t(i)].c_str());
    }
    case AccountExtraParamDescr::ptCheckBox:
      if (checkBoxAsBool) return PolyVar(entry.intValue() != 0);
      return PolyVar(static_cast<long long>(entry.intValue()));
    case AccountExtraParamDescr::ptDateCalendar:
    case AccountExtraParamDescr::ptTimePicker:
      return PolyVar(entry.dateValue());
    case AccountExtraParamDescr::ptNumeric:
      return PolyVar(entry.doubleValue());
    default:
      // The flag also selects how an unknown type is handled: empty for AccountParams, an
      // assertion for the collection's own getValue.
      if (checkBoxAsBool) return PolyVar();
      internalError(__LINE__);
  }
}

PolyVar DbCustomDetails::getValue(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < size(); ++i) {
    const AccountExtraParam& entry = at(i);
    const AccountExtraParamDescr* descr = descrOf(entry);
    if (descr && descr->detailId() == id) return read(entry, false);
  }
  return PolyVar();
}

// Matches by object id without resolving each descriptor. A null descriptor gives an empty value.
PolyVar DbCustomDetails::getValue(const AccountExtraParamDescr* descr) const {
  for (std::uint32_t i = 0; i < size(); ++i)
    if (descr && at(i).descriptor.getId() == descr->getId()) return read(at(i), false);
  return PolyVar();
}

// The result points into the vector, so it must not be kept across a call that adds or removes
// entries.
AccountExtraParam* DbCustomDetails::findEntry(const AccountExtraParamDescr* descr) {
  for (std::uint32_t i = 0; i < size(); ++i)
    if (descr && at(i).descriptor.getId() == descr->getId()) return &at(i);
  return nullptr;
}

// The descriptor must not be null. For a popup list the value is the item's index, although
// reading gives the item's text, so a value read cannot simply be written back.
void DbCustomDetails::setValue(AccountExtraParamDescr* descr, const PolyVar& value) {
  Vexil::Sync::syncFieldBeginModify(this);
  // Checked before the search so that an unsupported type never leaves a new entry behind.
  if (descr->type() > AccountExtraParamDescr::ptNumeric) internalError(__LINE__);
  AccountExtraParam* entry = findEntry(descr);
  if (!entry) {
    pushBack(AccountExtraParam{});
    entry = &at(size() - 1);
    entry->descriptor = descr;
  }
  switch (descr->type()) {
    case AccountExtraParamDescr::ptString:
    case AccountExtraParamDescr::ptSimpleText:
      entry->text = value.toString().c_str();
      break;
    case AccountExtraParamDescr::ptPopupList:
    case AccountExtraParamDescr::ptCheckBox:
      entry->setIntValue(value.toInt64());
      break;
    case AccountExtraParamDescr::ptDateCalendar:
    case AccountExtraParamDescr::ptTimePicker:
      entry->setDateValue(value.toGDateTime());
      break;
    // Larger types were refused above, so this branch serves ptNumeric.
    default:
      entry->setDoubleValue(value.toDouble());
      break;
  }
  Vexil::Sync::syncFieldMarkModified(this);
}

void DbCustomDetails::removeEntriesIf(bool deletedToo) {
  // Goes from the end because removeAt shifts the entries behind it. Entries with an unresolved
  // descriptor go in either mode.
  for (std::uint32_t i = size(); i-- > 0;) {
    const AccountExtraParamDescr* descr = descrOf(at(i));
    if (!descr || (deletedToo && descr->isDeleted())) removeAt(i);
  }
}

void DbCustomDetails::removeUnboundValues() { removeEntriesIf(false); }

void DbCustomDetails::removeDeletedValues() { removeEntriesIf(true); }

// Rewrites the same eight bytes in place, so it must run once per collection: integer 5 becomes
// 5.0, whose bits a second run would read as 4617315517961601024. Values of deleted descriptors
// stay integers.
void DbCustomDetails::convertNumericValues() {
  for (std::uint32_t i = 0; i < size(); ++i) {
    AccountExtraParam& entry = at(i);
    const AccountExtraParamDescr* descr = descrOf(entry);
    if (descr && !descr->isDeleted() && descr->type() == AccountExtraParamDescr::ptNumeric)
      entry.setDoubleValue(static_cast<double>(entry.intValue()));
  }
}

// ---- AccountParams ----

void AccountParams::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  // The cast is unchecked, so the source must be an AccountParams. Assignment replaces the whole
  // collection.
  fDetails = static_cast<AccountParams*>(source)->fDetails;
}

void AccountParams::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<AccountParams*>(destination)->fDetails = fDetails;
}

PolyVar AccountParams::getValue(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < fDetails.size(); ++i) {
    const AccountExtraParamDescr* descr = descrOf(fDetails.at(i));
    if (descr && descr->detailId() == id) return DbCustomDetails::read(fDetails.at(i), true);
  }
  return PolyVar();
}

PolyVar AccountParams::getValue(const AccountExtraParamDescr* descr) const {
  for (std::uint32_t i = 0; i < fDetails.size(); ++i)
    if (descr && fDetails.at(i).descriptor.getId() == descr->getId()) return DbCustomDetails::read(fDetails.at(i), true);
  return PolyVar();
}

// An existing entry is returned without marking the object modified, so a caller that writes
// through the pointer has to do that itself. Only the append is bracketed here.
AccountExtraParam* AccountParams::findValue(AccountExtraParamDescr* descr) {
  if (AccountExtraParam* entry = fDetails.findEntry(descr)) return entry;
  beginModify();
  fDetails.pushBack(AccountExtraParam{});
  AccountExtraParam* entry = &fDetails.at(fDetails.size() - 1);
  entry->descriptor = descr;
  markModified();
  return entry;
}

// The collection's removal does no marking of its own, so it is bracketed here, even when nothing
// ends up removed.
void AccountParams::removeDeletedValues() {
  beginModify();
  fDetails.removeDeletedValues();
  markModified();
}
