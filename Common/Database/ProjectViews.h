// Saved window layouts: project views with their task-tree column
// descriptors, the shared list of named project views, and to-do list views
// with their grid column states. All are synchronised objects; every change
// runs between the object's beginModify and markModified.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

class AccountExtraParamDescr;

#pragma pack(push, 1)
// A to-do grid column as a view keeps it (a plain 16-byte element).
struct DBCombiGridColState {
  static constexpr std::uint8_t kVisible = 0x01;
  static constexpr std::uint8_t kSelectable = 0x02;

  std::uint16_t columnId = 0;
  std::uint16_t width = 0;
  // 0 none; 1 and 2 the grid's two sort directions.
  std::uint8_t sortMark = 0;
  Vexil::Odb::OdbString caption;
  std::uint8_t readOnly = 0;
  std::uint8_t options = 0;
  std::uint8_t reserved[5] = {};

  Vexil::String::String captionText() const { return caption.c_str(); }
};

#pragma pack(pop)

// Its caption is an offset into the storage: the element moves bitwise.
template <>
struct Vexil::is_bitwise_movable<DBCombiGridColState> : std::true_type {};

#pragma pack(push, 1)


// One task-tree column of a project view.
class DBTGColumnDescr : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(DBTGColumnDescr)

public:
  static constexpr std::uint8_t kShown = 0x01;

  // No group, empty caption, no custom detail, shown.
  DBTGColumnDescr();
  explicit DBTGColumnDescr(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fCustomDetail(tag) {}
  ~DBTGColumnDescr() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::int32_t columnId() const { return fColumnId; }
  void setColumnId(std::int32_t id);
  std::int32_t width() const { return fWidth; }
  void setWidth(std::int32_t width);
  Vexil::String::String getCaption() const { return fCaption.c_str(); }
  void setCaption(const char* text);
  std::uint8_t flags() const { return fFlags; }
  void setFlags(std::uint8_t flags);
  bool isShown() const { return (fFlags & kShown) != 0; }
  // The custom detail the column shows; 0 for a built-in column.
  std::uint32_t customDetailId() const { return fCustomDetail.getId(); }
  void setCustomDetail(AccountExtraParamDescr* descr);

private:
  friend struct ProjectViewsLayout;
  friend class ProjectView;

  std::int32_t fColumnId;
  std::int32_t fWidth;
  Vexil::Odb::OdbString fCaption;
  std::uint8_t fFlags;
  Vexil::Sync::SyncObjPtr<AccountExtraParamDescr, 0> fCustomDetail;
};

// The plain settings of a project view, as older client profiles kept them
// outside the database.
struct ProjectViewSettings {
  Vexil::String::String name;
  bool showProjectTasks = true;
  std::uint32_t treeGridFlags = 0;
  bool showGantt = true;
  std::uint32_t ganttFlags = 0;
  std::uint32_t columnCount = 0;
  std::uint8_t viewType = 0;
  std::uint32_t reserved = 0;
};

class ProjectView : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(ProjectView)

public:
  enum ViewType : std::uint8_t { vtProject = 0, vtTodo = 1 };
  // Tree-grid option bits.
  static constexpr std::uint32_t kTreeShowsDocuments = 0x01;
  static constexpr std::uint32_t kTreeShowsAssignments = 0x02;
  // Gantt option bits.
  static constexpr std::uint32_t kBarsShowAssignments = 0x02;
  static constexpr std::uint32_t kBarsShowTaskNames = 0x04;

  // No group, empty name, no columns, both panes shown, no options.
  ProjectView();
  // A copy of `source` in group g, with copies of its columns in that group.
  ProjectView(const ProjectView& source, std::uint32_t g);
  // From an older client profile's record: no group, no columns.
  explicit ProjectView(const ProjectViewSettings& settings);
  explicit ProjectView(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fColumns(tag) {}
  ~ProjectView() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);
  std::uint8_t viewType() const { return fViewType; }
  void setViewType(std::uint8_t type);
  bool showProjectTasks() const { return fShowProjectTasks != 0; }
  void setShowProjectTasks(bool show);
  std::uint32_t treeGridFlags() const { return fTreeGridFlags; }
  void setTreeGridFlags(std::uint32_t flags);
  bool showGantt() const { return fShowGantt != 0; }
  void setShowGantt(bool show);
  std::uint32_t ganttFlags() const { return fGanttFlags; }
  void setGanttFlags(std::uint32_t flags);
  // The grid's column count when the view was saved (restoring ignores it).
  std::uint32_t savedColumnCount() const { return fColumnCount; }
  void setSavedColumnCount(std::uint32_t count);
  std::uint32_t reserved() const { return fReserved; }

  // The column descriptors, in display order.
  std::uint32_t columnCount() const { return fColumns.size(); }
  // Assertion "index<fSize" past the end.
  DBTGColumnDescr* column(std::uint32_t index) const;
  // Appends a descriptor, moving it into this view's group.
  void addColumn(DBTGColumnDescr* column);
  // Deletes every descriptor.
  void clearColumns();

  // Stored version 0: the columns are rebuilt from the default tables.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ProjectViewsLayout;

  void applySettings(const ProjectViewSettings& settings);

  Vexil::Odb::OdbString fName;
  std::uint8_t fShowProjectTasks;
  std::uint32_t fTreeGridFlags;
  std::uint8_t fShowGantt;
  std::uint32_t fGanttFlags;
  std::uint32_t fColumnCount;
  Vexil::Sync::SyncPtrVector<DBTGColumnDescr, 1> fColumns;
  std::uint8_t fViewType;
  std::uint32_t fReserved;
};

// The shared named project views.
class CustomViewList : public Vexil::Sync::SyncObjPtrVector<ProjectView> {
  ODB_DECLARE_CLASS(CustomViewList)

public:
  explicit CustomViewList(std::uint32_t g);
  explicit CustomViewList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~CustomViewList() override = default;

  void copyFrom(OdbObject* source) override { SyncObjPtrVector::copyFrom(source); }
  void copyTo(OdbObject* destination) override { SyncObjPtrVector::copyTo(destination); }
};

class TodoCustomView : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TodoCustomView)

public:
  enum TaskFilter : std::int16_t {
    tfAll = 0,
    tfCurrent = 1,
    tfThisWeek = 2,
    tfNextWeek = 3,
    tfThisMonth = 4,
    tfNextMonth = 5,
    tfArchive = 6
  };
  // Option bits.
  static constexpr std::uint8_t kSortDescending = 0x01;
  static constexpr std::uint8_t kShowTreeLines = 0x02;
  static constexpr std::uint8_t kShowLineNumbers = 0x04;
  static constexpr std::uint8_t kShowImages = 0x08;
  static constexpr std::uint8_t kBoldSelectedHeader = 0x10;

  // No group: the 17 default columns, unsorted, "Current", images shown.
  TodoCustomView();
  // From a legacy to-do view (a project view of type vtTodo).
  explicit TodoCustomView(const ProjectView* legacy);
  explicit TodoCustomView(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fColumns(tag) {}
  ~TodoCustomView() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The id of the column sorted by; -1 for none.
  std::int16_t sortColumn() const { return fSortColumn; }
  void setSortColumn(std::int16_t column);
  std::int16_t taskFilter() const { return fTaskFilter; }
  void setTaskFilter(std::int16_t filter);
  Vexil::String::String getName() const { return fName.c_str(); }
  void setName(const char* text);
  std::uint8_t options() const { return fOptions; }
  void setOptions(std::uint8_t options);

  std::uint32_t columnCount() const { return fColumns.size(); }
  const DBCombiGridColState& column(std::uint32_t index) const { return fColumns.get(index); }
  // Replaces a column state (the "Columns" dialog's OK).
  void setColumn(std::uint32_t index, std::uint16_t columnId, std::uint16_t width, std::uint8_t sortMark,
                 const char* caption, bool readOnly, std::uint8_t options);

private:
  friend struct ProjectViewsLayout;

  void appendColumn(std::uint16_t columnId, std::uint16_t width, const char* caption, bool readOnly,
                    std::uint8_t options);

  std::int16_t fSortColumn;
  std::int16_t fTaskFilter;
  Vexil::Sync::SyncVector<DBCombiGridColState> fColumns;
  Vexil::Odb::OdbString fName;
  std::uint8_t fOptions;
};

// The shared to-do list views.
class TodoCustomViewList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TodoCustomViewList)

public:
  explicit TodoCustomViewList(std::uint32_t g);
  explicit TodoCustomViewList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fViews(tag) {}
  // Deletes the views.
  ~TodoCustomViewList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fViews.size(); }
  TodoCustomView* at(std::uint32_t index) const { return fViews.at(index); }
  // Appends the view; with `adoptGroup` the view joins the list's group.
  void append(TodoCustomView* view, bool adoptGroup);
  // Takes view `index` out of the list and deletes it (the list owns its views).
  void removeAt(std::uint32_t index);

private:
  friend struct ProjectViewsLayout;
  Vexil::Odb::OdbPtrVector<TodoCustomView, 1> fViews;
};

#pragma pack(pop)

// The default to-do columns (17) and task-tree column captions (19).
namespace DefaultColumns {
constexpr int kTodoColumnCount = 17;
constexpr int kTaskTreeColumnCount = 19;
const char* todoCaption(int id);
std::uint16_t todoWidth(int id);
// Columns without a row in the table are read-only.
bool todoReadOnly(int id);
const char* taskTreeCaption(int id);
}  // namespace DefaultColumns

// Every size is the wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(DBTGColumnDescr) == 49);
static_assert(sizeof(ProjectView) == 67);
static_assert(sizeof(CustomViewList) == 45);
static_assert(sizeof(DBCombiGridColState) == 16 && alignof(DBCombiGridColState) == 1);
static_assert(sizeof(TodoCustomView) == 53);
static_assert(sizeof(TodoCustomViewList) == 44);
