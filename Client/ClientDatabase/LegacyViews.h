// Window layouts and project custom views of earlier builds. The program no
// longer creates them; they stay registered so that old profiles open, and
// their upgrades bring the columns' captions up to date and turn the custom
// views into shared project views.
#pragma once

#include <cstdint>
#include <string>

#include "DesktopLayouts.h"
#include "ProjectViews.h"
#include "_OdbContainers.h"
#include "_OdbVector.h"

#pragma pack(push, 1)

class TodoFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(TodoFormDisplayOptions)

public:
  static constexpr std::uint32_t kClassVersion = 1;
  static constexpr std::uint8_t kCaptionsById = 0x01;

  explicit TodoFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : FormDisplayOptions(tag), fColumns(tag), fValues(tag) {}
  ~TodoFormDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  const Vexil::Odb::OdbObjPtrVector<TreeGridColDisplayOptions>& columns() const { return fColumns; }
  std::uint32_t shownColumnCount() const { return fShownCount; }

  // Version 0: each column's shown flag from the shown count; captions by
  // column id when bit 0 of the last byte is set, else by position.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct LegacyViewsLayout;
  std::uint8_t fUnused[8] = {};
  Vexil::Odb::OdbObjPtrVector<TreeGridColDisplayOptions> fColumns;
  std::uint32_t fShownCount = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fValues;
  std::uint8_t fFlags = 0;
  std::uint32_t fValue = 0;
  std::uint8_t fCaptionFlags = 0;
};

class NewTodoFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(NewTodoFormDisplayOptions)

public:
  explicit NewTodoFormDisplayOptions(Vexil::Odb::OdbVtblTag tag)
      : FormDisplayOptions(tag), fValues(tag), fColumns(tag) {}
  ~NewTodoFormDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

private:
  friend struct LegacyViewsLayout;
  std::uint32_t fValue1 = 0;
  std::uint16_t fValue2 = 0;
  std::uint16_t fValue3 = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fValues;
  Vexil::Odb::OdbVector<DBCombiGridColState> fColumns;
  std::uint8_t fFlags = 0;
};

class TimesheetFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(TimesheetFormDisplayOptions)

public:
  explicit TimesheetFormDisplayOptions(Vexil::Odb::OdbVtblTag tag)
      : FormDisplayOptions(tag), fValues(tag), fColumns(tag) {}
  ~TimesheetFormDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

private:
  friend struct LegacyViewsLayout;
  std::uint32_t fValue1 = 0;
  std::uint16_t fValue2 = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fValues;
  Vexil::Odb::OdbVector<DBCombiGridColState> fColumns;
  std::uint32_t fValue3 = 0;
  std::uint32_t fValue4 = 0;
  std::uint8_t fFlags = 0;
};

// One project custom view of the user.
class CustomView : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(CustomView)

public:
  static constexpr std::uint32_t kClassVersion = 1;

  explicit CustomView(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fValues(tag) {}
  ~CustomView() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The view's fields as a shared project view takes them.
  ProjectViewSettings settings() const;

  // Version 0: view type 0.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct LegacyViewsLayout;
  Vexil::Odb::OdbString fName;
  std::uint8_t fShowProjectTasks = 0;
  std::uint32_t fTreeGridFlags = 0;
  std::uint8_t fShowGantt = 0;
  std::uint32_t fGanttFlags = 0;
  std::uint32_t fColumnCount = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fValues;
  std::uint8_t fViewType = 0;
  std::uint32_t fReserved = 0;
};

class CustomViews : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(CustomViews)

public:
  explicit CustomViews(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fViews(tag), fProjectViews(tag) {}
  ~CustomViews() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  const Vexil::Odb::OdbObjPtrVector<CustomView>& views() const { return fViews; }
  const Vexil::Odb::OdbObjPtrVector<ProjectView>& projectViews() const { return fProjectViews; }

  // Objects stored before the second list existed: one new project view
  // per custom view, in order.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct LegacyViewsLayout;
  Vexil::Odb::OdbObjPtrVector<CustomView> fViews;
  Vexil::Odb::OdbObjPtrVector<ProjectView> fProjectViews;
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(TodoFormDisplayOptions) == 72);
static_assert(sizeof(NewTodoFormDisplayOptions) == 62);
static_assert(sizeof(TimesheetFormDisplayOptions) == 68);
static_assert(sizeof(CustomView) == 47);
static_assert(sizeof(CustomViews) == 38);

// The caption of a version-0 to-do column by id ("" past the table).
const char* todoViewColumnCaption(std::uint32_t columnId);
