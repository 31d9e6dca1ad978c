// The user's desktop as the profile database keeps it: the main window's
// layout, the layouts of the views saved with the desktop, the recent
// projects, the list-view styles and the organisation-structure window's
// state; and the saved views of a project window with their tree-grid
// columns.
#pragma once

#include <cstdint>
#include <string>

#include "ClientSettingsPlatform.h"
#include "ProjectViews.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbVector.h"

class AccountExtraParamDescr;

#pragma pack(push, 1)

// The layout of one window: state and bounds.
class FormDisplayOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(FormDisplayOptions)

public:
  // Taken from the window (see setFromForm).
  explicit FormDisplayOptions(const FormBounds& form) { setFromForm(form); }
  explicit FormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~FormDisplayOptions() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // The window's state and bounds; a minimised window stores top 30, left
  // 30, height 300 and width 450 instead of its own bounds.
  void setFromForm(const FormBounds& form);
  FormBounds bounds() const { return FormBounds{fWindowState, fTop, fLeft, fHeight, fWidth}; }
  // The saved bounds with height and width less `shrink`, for a control.
  FormBounds boundsShrunk(std::int32_t shrink) const;

private:
  friend struct DesktopLayout;
  std::uint8_t fWindowState = 0;
  std::int32_t fTop = 0;
  std::int32_t fLeft = 0;
  std::int32_t fHeight = 0;
  std::int32_t fWidth = 0;
};

class MainFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(MainFormDisplayOptions)

public:
  static constexpr std::uint8_t kShowDocuments = 0x01;
  static constexpr std::uint8_t kShowAssignments = 0x02;

  explicit MainFormDisplayOptions(const FormBounds& form) : FormDisplayOptions(form) {}
  explicit MainFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : FormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Bit 0: ShowDocuments is checked; bit 1: ShowAssignments; bit 2 kept.
  std::uint8_t menuFlags() const { return fFlags; }
  void setMenuFlags(std::uint8_t flags) { fFlags = flags; }

private:
  friend struct DesktopLayout;
  std::uint8_t fFlags = 0;
  std::uint32_t fReserved = 0;
};

class ProjectFormView;

class ProjectFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(ProjectFormDisplayOptions)

public:
  // The project window's layout with an empty owning view list.
  ProjectFormDisplayOptions(const FormBounds& form, std::uint32_t projectId);
  explicit ProjectFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : FormDisplayOptions(tag), fViews(tag) {}
  ~ProjectFormDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t projectId() const { return fProjectId; }
  // Negative: the desktop restore skips the entry.
  std::int32_t restoreMode() const { return fRestoreMode; }
  void setRestoreMode(std::int32_t mode) { fRestoreMode = mode; }
  Vexil::Odb::OdbObjPtrVector<ProjectFormView>& views() { return fViews; }
  const Vexil::Odb::OdbObjPtrVector<ProjectFormView>& views() const { return fViews; }

private:
  friend struct DesktopLayout;
  std::uint32_t fProjectId = 0;
  std::int32_t fRestoreMode = 0;
  Vexil::Odb::OdbObjPtrVector<ProjectFormView> fViews;
};

// The user-accounts and organisation-structure windows keep their page.
class AccountsFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(AccountsFormDisplayOptions)

public:
  AccountsFormDisplayOptions(const FormBounds& form, std::int32_t activePage)
      : FormDisplayOptions(form), fActivePage(activePage) {}
  explicit AccountsFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : FormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  std::int32_t activePage() const { return fActivePage; }

private:
  friend struct DesktopLayout;
  std::int32_t fActivePage = 0;
};

class OrgStructFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(OrgStructFormDisplayOptions)

public:
  OrgStructFormDisplayOptions(const FormBounds& form, std::int32_t activePage)
      : FormDisplayOptions(form), fActivePage(activePage) {}
  explicit OrgStructFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : FormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  std::int32_t activePage() const { return fActivePage; }

private:
  friend struct DesktopLayout;
  std::int32_t fActivePage = 0;
};

// The to-do, timesheet and approval views' layouts (their views fill the
// fields they add).
class TodoAndTimesheetFormDisplayOptions : public FormDisplayOptions {
  ODB_DECLARE_CLASS(TodoAndTimesheetFormDisplayOptions)

public:
  static constexpr std::uint8_t kSortAscending = 0x01;

  // Both vectors empty.
  explicit TodoAndTimesheetFormDisplayOptions(const FormBounds& form) : FormDisplayOptions(form) {}
  explicit TodoAndTimesheetFormDisplayOptions(Vexil::Odb::OdbVtblTag tag)
      : FormDisplayOptions(tag), fExpanded(tag), fColumns(tag) {}
  ~TodoAndTimesheetFormDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t accountId() const { return fAccountId; }
  void setAccountId(std::uint32_t id) { fAccountId = id; }
  std::int16_t sortColumn() const { return fSortColumn; }
  void setSortColumn(std::int16_t column) { fSortColumn = column; }
  Vexil::Odb::OdbVector<std::uint32_t>& expandedRows() { return fExpanded; }
  Vexil::Odb::OdbVector<DBCombiGridColState>& columns() { return fColumns; }
  std::uint8_t flags() const { return fFlags; }
  void setFlags(std::uint8_t flags) { fFlags = flags; }

private:
  friend struct DesktopLayout;
  std::uint32_t fAccountId = 0;
  std::int16_t fSortColumn = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fExpanded;
  Vexil::Odb::OdbVector<DBCombiGridColState> fColumns;
  std::uint8_t fFlags = 0;
};

class TodoFormDisplayOptions2 : public TodoAndTimesheetFormDisplayOptions {
  ODB_DECLARE_CLASS(TodoFormDisplayOptions2)

public:
  explicit TodoFormDisplayOptions2(const FormBounds& form) : TodoAndTimesheetFormDisplayOptions(form) {}
  explicit TodoFormDisplayOptions2(Vexil::Odb::OdbVtblTag tag) : TodoAndTimesheetFormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  std::int16_t filterIndex() const { return fFilterIndex; }
  void setFilterIndex(std::int16_t index) { fFilterIndex = index; }

private:
  friend struct DesktopLayout;
  std::int16_t fFilterIndex = 0;
};

// The shown date of a timesheet or approvals view: day number, then
// milliseconds of the day.
class TimesheetFormDisplayOptions2 : public TodoAndTimesheetFormDisplayOptions {
  ODB_DECLARE_CLASS(TimesheetFormDisplayOptions2)

public:
  explicit TimesheetFormDisplayOptions2(const FormBounds& form) : TodoAndTimesheetFormDisplayOptions(form) {}
  explicit TimesheetFormDisplayOptions2(Vexil::Odb::OdbVtblTag tag) : TodoAndTimesheetFormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  std::int32_t shownDay() const { return fShownDay; }
  std::int32_t shownMs() const { return fShownMs; }
  void setShownDate(std::int32_t day, std::int32_t ms) {
    fShownDay = day;
    fShownMs = ms;
  }

private:
  friend struct DesktopLayout;
  std::int32_t fShownDay = 0;
  std::int32_t fShownMs = 0;
};

class ApprovalsFormDisplayOptions : public TodoAndTimesheetFormDisplayOptions {
  ODB_DECLARE_CLASS(ApprovalsFormDisplayOptions)

public:
  explicit ApprovalsFormDisplayOptions(const FormBounds& form) : TodoAndTimesheetFormDisplayOptions(form) {}
  explicit ApprovalsFormDisplayOptions(Vexil::Odb::OdbVtblTag tag) : TodoAndTimesheetFormDisplayOptions(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  std::uint32_t shownDay() const { return fShownDay; }
  std::uint32_t shownMs() const { return fShownMs; }
  void setShownDate(std::uint32_t day, std::uint32_t ms) {
    fShownDay = day;
    fShownMs = ms;
  }

private:
  friend struct DesktopLayout;
  std::uint32_t fShownDay = 0;
  std::uint32_t fShownMs = 0;
};

// One column of a saved project-window grid.
class TreeGridColDisplayOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(TreeGridColDisplayOptions)

public:
  static constexpr std::uint8_t kShown = 0x01;

  TreeGridColDisplayOptions(std::uint32_t columnId, std::uint32_t width, const char* caption, bool shown);
  explicit TreeGridColDisplayOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fCustomDetail(tag) {}
  ~TreeGridColDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t columnId() const { return fColumnId; }
  std::uint32_t width() const { return fWidth; }
  std::string caption() const { return fCaption.c_str() ? fCaption.c_str() : ""; }
  void setCaption(const char* text) { fCaption = text ? text : ""; }
  std::uint8_t flags() const { return fFlags; }
  void setFlags(std::uint8_t flags) { fFlags = flags; }
  // The custom detail a custom-detail column shows; 0 for a standard column.
  std::uint32_t customDetailId() const { return fCustomDetail.getId(); }
  void setCustomDetail(AccountExtraParamDescr* descr);
  // By the descriptor's object id, as the window's columns hold it.
  void setCustomDetailId(std::uint32_t id) { fCustomDetail.setId(id); }

private:
  friend struct DesktopLayout;
  std::uint32_t fColumnId = 0;
  std::uint32_t fWidth = 0;
  Vexil::Odb::OdbString fCaption;
  std::uint8_t fFlags = 0;
  Vexil::Odb::OdbObjPtr<AccountExtraParamDescr, 0> fCustomDetail;
};

// A saved project-window grid: its columns in display order, how many are
// shown, the expanded rows and the provider's two filter switches.
class TreeGridDisplayOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(TreeGridDisplayOptions)

public:
  TreeGridDisplayOptions() : fColumns(1) {}
  explicit TreeGridDisplayOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fColumns(tag), fExpanded(tag) {}
  ~TreeGridDisplayOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Odb::OdbObjPtrVector<TreeGridColDisplayOptions>& columns() { return fColumns; }
  const Vexil::Odb::OdbObjPtrVector<TreeGridColDisplayOptions>& columns() const { return fColumns; }
  std::uint32_t shownColumnCount() const { return fShownCount; }
  void setShownColumnCount(std::uint32_t count) { fShownCount = count; }
  Vexil::Odb::OdbVector<std::uint32_t>& expandedRows() { return fExpanded; }
  std::uint8_t filterFlags() const { return fFilterFlags; }
  void setFilterFlags(std::uint8_t flags) { fFilterFlags = flags; }

private:
  friend struct DesktopLayout;
  Vexil::Odb::OdbObjPtrVector<TreeGridColDisplayOptions> fColumns;
  std::uint32_t fShownCount = 0;
  Vexil::Odb::OdbVector<std::uint32_t> fExpanded;
  std::uint8_t fFilterFlags = 0;
};

// One saved view of a project window.
class ProjectFormView : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ProjectFormView)

public:
  static constexpr std::uint32_t kClassVersion = 1;
  static constexpr std::uint8_t kGanttShown = 0x01;
  static constexpr std::uint8_t kTreeShown = 0x02;
  static constexpr std::uint8_t kLogShown = 0x01;
  // The name of the view a project window saves with the desktop.
  static constexpr const char* kLastClosedState = "PROJLastClosedState!";

  // Named, with a new grid layout.
  explicit ProjectFormView(const char* name);
  explicit ProjectFormView(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fGrid(tag) {}
  ~ProjectFormView() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t treeWidth() const { return fTreeWidth; }
  void setTreeWidth(std::uint32_t width) { fTreeWidth = width; }
  std::uint8_t panelFlags() const { return fPanelFlags; }
  void setPanelFlags(std::uint8_t flags) { fPanelFlags = flags; }
  std::string name() const { return fName.c_str() ? fName.c_str() : ""; }
  TreeGridDisplayOptions* grid() const { return fGrid.get(); }
  std::uint8_t logFlags() const { return fLogFlags; }
  void setLogFlags(std::uint8_t flags) { fLogFlags = flags; }
  std::uint32_t zoomLevel() const { return fZoomLevel; }
  void setZoomLevel(std::uint32_t level) { fZoomLevel = level; }
  std::uint32_t scrollPosition() const { return fScrollPosition; }
  void setScrollPosition(std::uint32_t position) { fScrollPosition = position; }

  // Version 0: each column's shown flag from the shown count, captions by
  // column id.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct DesktopLayout;
  std::uint32_t fTreeWidth = 0;
  std::uint8_t fPanelFlags = 0;
  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbObjPtr<TreeGridDisplayOptions, 1> fGrid;
  std::uint8_t fLogFlags = 0;
  std::uint32_t fZoomLevel = 0;
  std::uint32_t fScrollPosition = 0;
};

// The organisation-structure window's expanded nodes, selection and page.
class OrgStructViewState : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(OrgStructViewState)

public:
  OrgStructViewState() = default;
  explicit OrgStructViewState(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fExpanded(tag) {}
  ~OrgStructViewState() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Odb::OdbVector<std::uint32_t>& expanded() { return fExpanded; }
  const Vexil::Odb::OdbVector<std::uint32_t>& expanded() const { return fExpanded; }
  std::uint32_t selectedId() const { return fSelectedId; }
  void setSelectedId(std::uint32_t id) { fSelectedId = id; }
  std::uint16_t activePage() const { return fActivePage; }
  void setActivePage(std::uint16_t page) { fActivePage = page; }

private:
  friend struct DesktopLayout;
  Vexil::Odb::OdbVector<std::uint32_t> fExpanded;
  std::uint32_t fSelectedId = 0;
  std::uint32_t fReserved[4] = {};
  std::uint16_t fActivePage = 0;
};

class ProfileDesktop : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ProfileDesktop)

public:
  static constexpr std::uint32_t kClassVersion = 2;
  static constexpr std::uint32_t kListViewStyleCount = 24;
  static constexpr std::uint16_t kStyleReport = 3;

  // No saved forms (owning), the main window's layout, no recent projects,
  // 24 list-view styles of 3 (report) and an empty organisation-structure
  // state.
  ProfileDesktop();
  explicit ProfileDesktop(Vexil::Odb::OdbVtblTag tag)
      : OdbObject(tag), fSavedForms(tag), fMainForm(tag), fRecentProjects(tag), fListViewStyles(tag),
        fOrgStructState(tag) {}
  ~ProfileDesktop() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Odb::OdbObjPtrVector<FormDisplayOptions>& savedForms() { return fSavedForms; }
  const Vexil::Odb::OdbObjPtrVector<FormDisplayOptions>& savedForms() const { return fSavedForms; }
  MainFormDisplayOptions* mainForm() const { return fMainForm.get(); }
  // Project ids, most recent first.
  Vexil::Odb::OdbVector<std::uint32_t>& recentProjects() { return fRecentProjects; }
  const Vexil::Odb::OdbVector<std::uint32_t>& recentProjects() const { return fRecentProjects; }
  // Indexed by a list view's tag.
  Vexil::Odb::OdbVector<std::uint16_t>& listViewStyles() { return fListViewStyles; }
  const Vexil::Odb::OdbVector<std::uint16_t>& listViewStyles() const { return fListViewStyles; }
  OrgStructViewState* orgStructState() const { return fOrgStructState.get(); }

  // 0: an empty owning saved-form list, a new main-window layout, 24
  // styles; 1: a new organisation-structure state.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct DesktopLayout;
  void appendDefaultStyles();

  Vexil::Odb::OdbObjPtrVector<FormDisplayOptions> fSavedForms;
  Vexil::Odb::OdbObjPtr<MainFormDisplayOptions, 1> fMainForm;
  Vexil::Odb::OdbVector<std::uint32_t> fRecentProjects;
  Vexil::Odb::OdbVector<std::uint16_t> fListViewStyles;
  Vexil::Odb::OdbObjPtr<OrgStructViewState, 1> fOrgStructState;
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(FormDisplayOptions) == 29);
static_assert(sizeof(MainFormDisplayOptions) == 34);
static_assert(sizeof(ProjectFormDisplayOptions) == 50);
static_assert(sizeof(AccountsFormDisplayOptions) == 33 && sizeof(OrgStructFormDisplayOptions) == 33);
static_assert(sizeof(TodoAndTimesheetFormDisplayOptions) == 60 && sizeof(TodoFormDisplayOptions2) == 62);
static_assert(sizeof(TimesheetFormDisplayOptions2) == 68 && sizeof(ApprovalsFormDisplayOptions) == 68);
static_assert(sizeof(TreeGridColDisplayOptions) == 29 && sizeof(TreeGridDisplayOptions) == 42);
static_assert(sizeof(ProjectFormView) == 34);
static_assert(sizeof(OrgStructViewState) == 46);
static_assert(sizeof(ProfileDesktop) == 57);
static_assert(sizeof(DBCombiGridColState) == 16);

// The caption of a version-0 project-view column by id ("" past the table).
const char* projectViewColumnCaption(std::uint32_t columnId);
