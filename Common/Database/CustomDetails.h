// Custom detail descriptors (user, project and task details), their lists
// and the decorations of the detail page designer. What the details mean is
// the people-and-records model's; here are their images, defaults and
// ownership.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

#pragma pack(push, 1)

class AccountExtraParamDescr : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(AccountExtraParamDescr)

public:
  // Edit control kinds.
  enum Type : std::uint8_t {
    ptString = 0,
    ptSimpleText = 1,
    ptPopupList = 2,
    ptCheckBox = 3,
    ptDateCalendar = 4,
    ptTimePicker = 5,
    ptNumeric = 6
  };

  // In group g, both texts empty.
  explicit AccountExtraParamDescr(std::uint32_t g) : SyncObject(g) {}
  explicit AccountExtraParamDescr(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~AccountExtraParamDescr() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);
  std::uint8_t type() const { return fType; }
  void setType(std::uint8_t type);
  Vexil::String::String listItems() const { return fListItems.c_str(); }
  void setListItems(const char* text);
  std::int32_t width() const { return fWidth; }
  void setWidth(std::int32_t width);
  std::int32_t height() const { return fHeight; }
  void setHeight(std::int32_t height);
  std::int32_t left() const { return fLeft; }
  void setLeft(std::int32_t left);
  std::int32_t top() const { return fTop; }
  void setTop(std::int32_t top);
  std::int32_t labelLeft() const { return fLabelLeft; }
  void setLabelLeft(std::int32_t left);
  bool isDeleted() const { return fDeleted != 0; }
  // The number the list gave it (1, 2, 3, ...; never given again).
  std::uint32_t detailId() const { return fDetailId; }

private:
  friend struct SharedListsLayout;
  friend class AccountExtraParamDescrList;

  Vexil::Odb::OdbString fName;
  std::int32_t fWidth;
  std::uint8_t fType;
  Vexil::Odb::OdbString fListItems;
  std::int32_t fHeight;
  std::int32_t fLeft;
  std::int32_t fTop;
  std::int32_t fLabelLeft;
  std::uint8_t fDeleted;
  std::uint32_t fDetailId;
};

class CustomDetailDecoration : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(CustomDetailDecoration)

public:
  enum Kind : std::uint8_t { dkLine = 0, dkLabel = 1 };

  // In group g, empty caption.
  explicit CustomDetailDecoration(std::uint32_t g) : SyncObject(g) {}
  explicit CustomDetailDecoration(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~CustomDetailDecoration() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint8_t kind() const { return fKind; }
  std::int32_t left() const { return fLeft; }
  std::int32_t top() const { return fTop; }
  std::int32_t width() const { return fWidth; }
  std::int32_t height() const { return fHeight; }
  Vexil::String::String caption() const { return fCaption.c_str(); }
  std::uint8_t flags() const { return fFlags; }
  bool isVertical() const { return (fFlags & 1) != 0; }

  // Each between the object's begin-modify and mark-modified.
  void setKind(std::uint8_t kind);
  void setLeft(std::int32_t left);
  void setTop(std::int32_t top);
  void setWidth(std::int32_t width);
  void setHeight(std::int32_t height);
  void setCaption(const char* text);
  // Bit 0 of the flags; the other bits stay.
  void setVertical(bool vertical);

private:
  friend struct SharedListsLayout;

  std::uint8_t fKind;
  std::int32_t fLeft;
  std::int32_t fTop;
  std::int32_t fWidth;
  std::int32_t fHeight;
  Vexil::Odb::OdbString fCaption;
  std::uint8_t fFlags;
};

// The descriptors (its element list, in page order) and the page's
// decorations. Descriptors, decorations and the list share the list's sync
// group. Destroying it deletes the decorations, then the descriptors.
class AccountExtraParamDescrList : public Vexil::Sync::SyncObjPtrVector<AccountExtraParamDescr> {
  ODB_DECLARE_CLASS(AccountExtraParamDescrList)

public:
  static constexpr std::int32_t kDefaultLayoutWidth = 420;
  static constexpr std::int32_t kDefaultLayoutHeight = 328;

  explicit AccountExtraParamDescrList(std::uint32_t g);
  // In the older list's group, taking over its descriptors in their order
  // (numbered afresh) and leaving it empty; the caller deletes it.
  AccountExtraParamDescrList(std::uint32_t g, Vexil::Sync::SyncObjPtrVectorBase* older);
  explicit AccountExtraParamDescrList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag), fDecorations(tag) {}
  ~AccountExtraParamDescrList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Sync::SyncPtrVector<CustomDetailDecoration, 1>& decorations() { return fDecorations; }
  const Vexil::Sync::SyncPtrVector<CustomDetailDecoration, 1>& decorations() const { return fDecorations; }
  std::int32_t layoutWidth() const { return fLayoutWidth; }
  std::int32_t layoutHeight() const { return fLayoutHeight; }
  void setLayoutWidth(std::int32_t width);
  void setLayoutHeight(std::int32_t height);
  // The last number given to a descriptor (0 in a new list).
  std::uint32_t lastId() const { return fValue; }

  // Numbers the descriptor and adds it at the end, in the list's group.
  void append(AccountExtraParamDescr* descr);
  // Marks the descriptor deleted and drops it from the list; it stays in
  // the storage for the values and report columns that name it.
  void removeAt(std::uint32_t index);
  AccountExtraParamDescr* findById(std::uint32_t id) const;
  // Labels at 10, controls at 150, rows 30 apart from 10, height 21.
  void setDefaultLayout();

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct SharedListsLayout;

  Vexil::Sync::SyncPtrVector<CustomDetailDecoration, 1> fDecorations;
  std::int32_t fLayoutWidth;
  std::int32_t fLayoutHeight;
  std::uint32_t fValue;
};

#pragma pack(pop)

static_assert(sizeof(AccountExtraParamDescr) == 66, "62-byte image + 4");
static_assert(sizeof(CustomDetailDecoration) == 54, "50-byte image + 4");
static_assert(sizeof(AccountExtraParamDescrList) == 69, "65-byte image + 4");
