/*
 * Descriptions of custom detail fields, decorations and the list that holds the descriptions, all
 * kept as stored objects. A setter calls beginModify, assigns and then calls markModified, in that
 * order. The list numbers descriptions from its own counter as they are appended, and removing one
 * marks it deleted without lowering the counter, so its number is not given out again. copyFrom
 * and copyTo mirror each other field by field; a new field has to go into both.
 */
#include "CustomDetails.h"

#include "_debug.h"

VEXIL_TRACE_GROUP()

ODB_REGISTER_CLASS(AccountExtraParamDescr, SyncObject, 2)
ODB_REGISTER_CLASS(CustomDetailDecoration, SyncObject, 0)
ODB_REGISTER_CLASS_EX(AccountExtraParamDescrList, "AccountExtraParamDescrList", "SyncObjPtrVectorBase", 6, nullptr,
                      &AccountExtraParamDescrList::postUpgrade, 100, 0)

// Texts travel first, then the plain fields.
void AccountExtraParamDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  // The cast is unchecked: the source must be an AccountExtraParamDescr, or the reads below are
  // undefined.
  auto* s = static_cast<AccountExtraParamDescr*>(source);
  fName = s->fName;
  fListItems = s->fListItems;
  fWidth = s->fWidth;
  fType = s->fType;
  fHeight = s->fHeight;
  fLeft = s->fLeft;
  fTop = s->fTop;
  fLabelLeft = s->fLabelLeft;
  fDeleted = s->fDeleted;
  // The copy keeps the number that findById looks for, so it stands for the same detail as its
  // source.
  fDetailId = s->fDetailId;
}

void AccountExtraParamDescr::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<AccountExtraParamDescr*>(destination);
  d->fName = fName;
  d->fListItems = fListItems;
  d->fWidth = fWidth;
  d->fType = fType;
  d->fHeight = fHeight;
  d->fLeft = fLeft;
  d->fTop = fTop;
  d->fLabelLeft = fLabelLeft;
  d->fDeleted = fDeleted;
  d->fDetailId = fDetailId;
}

void AccountExtraParamDescr::setName(const char* text) {
  beginModify();
  // Null is stored as an empty text, here and in the other text setters.
  fName = text ? text : "";
  markModified();
}

void AccountExtraParamDescr::setType(std::uint8_t type) {
  beginModify();
  fType = type;
  markModified();
}

void AccountExtraParamDescr::setListItems(const char* text) {
  beginModify();
  fListItems = text ? text : "";
  markModified();
}

void AccountExtraParamDescr::setWidth(std::int32_t width) {
  beginModify();
  fWidth = width;
  markModified();
}

void AccountExtraParamDescr::setHeight(std::int32_t height) {
  beginModify();
  fHeight = height;
  markModified();
}

void AccountExtraParamDescr::setLeft(std::int32_t left) {
  beginModify();
  fLeft = left;
  markModified();
}

void AccountExtraParamDescr::setTop(std::int32_t top) {
  beginModify();
  fTop = top;
  markModified();
}

void AccountExtraParamDescr::setLabelLeft(std::int32_t left) {
  beginModify();
  fLabelLeft = left;
  markModified();
}

void CustomDetailDecoration::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  // Unchecked as well: the caller must pass a CustomDetailDecoration.
  auto* s = static_cast<CustomDetailDecoration*>(source);
  fCaption = s->fCaption;
  fKind = s->fKind;
  fLeft = s->fLeft;
  fTop = s->fTop;
  fWidth = s->fWidth;
  fHeight = s->fHeight;
  fFlags = s->fFlags;
}

void CustomDetailDecoration::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<CustomDetailDecoration*>(destination);
  d->fCaption = fCaption;
  d->fKind = fKind;
  d->fLeft = fLeft;
  d->fTop = fTop;
  d->fWidth = fWidth;
  d->fHeight = fHeight;
  d->fFlags = fFlags;
}

void CustomDetailDecoration::setKind(std::uint8_t kind) {
  beginModify();
  fKind = kind;
  markModified();
}

void CustomDetailDecoration::setLeft(std::int32_t left) {
  beginModify();
  fLeft = left;
  markModified();
}

void CustomDetailDecoration::setTop(std::int32_t top) {
  beginModify();
  fTop = top;
  markModified();
}

void CustomDetailDecoration::setWidth(std::int32_t width) {
  beginModify();
  fWidth = width;
  markModified();
}

void CustomDetailDecoration::setHeight(std::int32_t height) {
  beginModify();
  fHeight = height;
  markModified();
}

void CustomDetailDecoration::setCaption(const char* text) {
  beginModify();
  fCaption = text ? text : "";
  markModified();
}

void CustomDetailDecoration::setVertical(bool vertical) {
  beginModify();
  // Changes bit 0 alone, so other flags survive: 6 becomes 7 when vertical, and 7 goes back to 6
  // when not.
  fFlags = static_cast<std::uint8_t>(vertical ? (fFlags | 1u) : (fFlags & ~1u));
  markModified();
}

// The counter starts at 0, so the first description appended gets number 1.
AccountExtraParamDescrList::AccountExtraParamDescrList(std::uint32_t g)
    : SyncObjPtrVector(g), fLayoutWidth(kDefaultLayoutWidth), fLayoutHeight(kDefaultLayoutHeight), fValue(0) {}

// Takes over the entries of an older list. Null entries and those of another type are left out,
// and the rest are numbered anew by append: a description, a foreign object and another
// description give numbers 1 and 2. The same objects go into this list, not copies, and the older
// list is cleared only after the loop has read it.
AccountExtraParamDescrList::AccountExtraParamDescrList(std::uint32_t g, Vexil::Sync::SyncObjPtrVectorBase* older)
    : AccountExtraParamDescrList(g) {
  for (std::uint32_t i = 0; i < older->size(); ++i)
    if (auto* descr = dynamic_cast<AccountExtraParamDescr*>(older->at(i))) append(descr);
  older->clear();
}

void AccountExtraParamDescrList::append(AccountExtraParamDescr* descr) {
  DTRACE_SCOPE();
  DTRACE("AccountExtraParamDescrList::append(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  // Raised before use and stored with the list. A number the description already had is
  // overwritten below.
  ++fValue;
  // The description is a stored object of its own, so it needs its own modify bracket inside the
  // list's.
  descr->beginModify();
  descr->fDetailId = fValue;
  descr->markModified();
  SyncObjPtrVector::append(descr, true);
  markModified();
}

void AccountExtraParamDescrList::removeAt(std::uint32_t index) {
  DTRACE_SCOPE();
  DTRACE("AccountExtraParamDescrList::removeAt(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  // Fetched and marked before the removal, because afterwards this index no longer leads to it. A
  // null entry is simply removed.
  AccountExtraParamDescr* descr = at(index);
  if (descr) {
    descr->beginModify();
    descr->fDeleted = 1;
    descr->markModified();
  }
  SyncObjPtrVector::removeAt(index, false);
}

void AccountExtraParamDescrList::setLayoutWidth(std::int32_t width) {
  beginModify();
  fLayoutWidth = width;
  markModified();
}

void AccountExtraParamDescrList::setLayoutHeight(std::int32_t height) {
  beginModify();
  fLayoutHeight = height;
  markModified();
}

// Searches by number, not by position: once the first of three descriptions is removed, number 2
// sits at index 0. Null entries are passed over, and the result is null when nothing matches.
AccountExtraParamDescr* AccountExtraParamDescrList::findById(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < size(); ++i)
    if (AccountExtraParamDescr* descr = at(i); descr && descr->detailId() == id) return descr;
  return nullptr;
}

void AccountExtraParamDescrList::setDefaultLayout() {
  for (std::uint32_t i = 0; i < size(); ++i) {
    AccountExtraParamDescr* descr = at(i);
    if (!descr) continue;
    descr->setLabelLeft(10);
    descr->setLeft(150);
    // Rows are 30 apart, so index 0 lies at 10 and index 3 at 100; with a height of 21 that leaves
    // a gap of 9. The top comes from the index, so a null entry leaves its row blank. Widths stay
    // as they are.
    descr->setTop(static_cast<std::int32_t>(10 + 30 * i));
    descr->setHeight(21);
  }
}

// The list part, then the decorations and the layout values in image order.
void AccountExtraParamDescrList::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<AccountExtraParamDescrList*>(source);
  fDecorations = s->fDecorations;
  fLayoutWidth = s->fLayoutWidth;
  fLayoutHeight = s->fLayoutHeight;
  // The counter goes along with the entries; a copy that began at 0 again would give new
  // descriptions numbers already in use.
  fValue = s->fValue;
}

void AccountExtraParamDescrList::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<AccountExtraParamDescrList*>(destination);
  d->fDecorations = fDecorations;
  d->fLayoutWidth = fLayoutWidth;
  d->fLayoutHeight = fLayoutHeight;
  // Carried over for the same reason as in copyFrom.
  d->fValue = fValue;
}
