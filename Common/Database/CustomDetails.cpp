#include "CustomDetails.h"

ODB_REGISTER_CLASS(AccountExtraParamDescr, SyncObject, 0)
ODB_REGISTER_CLASS(CustomDetailDecoration, SyncObject, 0)
ODB_REGISTER_CLASS(AccountExtraParamDescrList, SyncObjPtrVectorBase, 0)

// Texts travel first, then the plain fields.
void AccountExtraParamDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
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

void AccountExtraParamDescr::setLayout(std::int32_t labelLeft, std::int32_t left, std::int32_t top,
                                       std::int32_t height) {
  beginModify();
  fLabelLeft = labelLeft;
  fLeft = left;
  fTop = top;
  fHeight = height;
  markModified();
}

void CustomDetailDecoration::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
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

AccountExtraParamDescrList::AccountExtraParamDescrList(std::uint32_t g)
    : SyncObjPtrVector(g), fLayoutWidth(kDefaultLayoutWidth), fLayoutHeight(kDefaultLayoutHeight), fValue(0) {}

// The list part, then the decorations and the layout values in image order.
void AccountExtraParamDescrList::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<AccountExtraParamDescrList*>(source);
  fDecorations = s->fDecorations;
  fLayoutWidth = s->fLayoutWidth;
  fLayoutHeight = s->fLayoutHeight;
  fValue = s->fValue;
}

void AccountExtraParamDescrList::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<AccountExtraParamDescrList*>(destination);
  d->fDecorations = fDecorations;
  d->fLayoutWidth = fLayoutWidth;
  d->fLayoutHeight = fLayoutHeight;
  d->fValue = fValue;
}
