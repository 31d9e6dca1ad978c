/*
 * Fills, copies and upgrades the stored layouts of windows, project views and the desktop. A
 * window's FormBounds is kept as packed fields and handed back as a FormBounds, while the copy
 * methods transfer a class's own fields after those of its base. The desktop's constructor and its
 * upgrade from version 0 both ask the current ClientSettingsPlatform for the main window, so the
 * client's platform has to be installed before either runs, or the fixed bounds are stored. The
 * offset checks at the end tie the field order to the stored image at compile time.
 */
#include "DesktopLayouts.h"

#include <cstddef>
#include <cstring>

#include "CustomDetails.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

namespace {

// Captions of version-0 project-view columns, by column id.
const char* const kProjectViewCaptions[] = {
    "Name",         "PBS/WBS", "Ref",          "Duration",   "Start Date", "End Date",    "Status",
    "User",         "Planned", "Actual",       "ETC",        "Estimated Effort", "EDC",   "Actual Start",
    "Actual End",   "Assignments", "Managers", "Predecessors", "Successors"};

}  // namespace

// The id is unsigned, so one comparison covers the whole range: 3 gives "Duration", 18 gives
// "Successors" and 19 gives "". The result points to a string literal, so it is not null and must
// not be freed.
const char* projectViewColumnCaption(std::uint32_t columnId) {
  // Ids beyond the table get an empty caption.
  return columnId < std::size(kProjectViewCaptions) ? kProjectViewCaptions[columnId] : "";
}

// ---- FormDisplayOptions and its family ----

void FormDisplayOptions::setFromForm(const FormBounds& form) {
  // The state is stored before the minimised case is split off, so a minimised window still reads
  // back as state 1, with bounds 30, 30, 300 and 450.
  fWindowState = form.windowState;
  if (form.windowState == 1) {
    fTop = 30;
    fLeft = 30;
    fHeight = 300;
    fWidth = 450;
    return;
  }
  fTop = form.top;
  fLeft = form.left;
  fHeight = form.height;
  fWidth = form.width;
}

// Works on a copy, so the stored layout keeps its size. State, top and left pass through
// unchanged: a saved 600 x 800 shrunk by 20 gives 580 x 780 at the same position.
FormBounds FormDisplayOptions::boundsShrunk(std::int32_t shrink) const {
  FormBounds b = bounds();
  b.height -= shrink;
  b.width -= shrink;
  return b;
}

// The cast is unchecked, so the source must be a FormDisplayOptions or a class derived from it.
// Subclasses call this first and then copy the fields they add.
void FormDisplayOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<FormDisplayOptions*>(source);
  fWindowState = s->fWindowState;
  fTop = s->fTop;
  fLeft = s->fLeft;
  fHeight = s->fHeight;
  fWidth = s->fWidth;
}

// The mirror of copyFrom, written out by hand: a field added to this class has to go into both
// methods, or one direction loses it.
void FormDisplayOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<FormDisplayOptions*>(destination);
  d->fWindowState = fWindowState;
  d->fTop = fTop;
  d->fLeft = fLeft;
  d->fHeight = fHeight;
  d->fWidth = fWidth;
}

// The subclasses' own fields, after the base's: d <- s.
#define CLIENTDB_FIELD_TRANSFER(Class, Base, ...)                  \
  void Class::copyFrom(OdbObject* source) {                        \
    Base::copyFrom(source);                                        \
    auto* s = static_cast<Class*>(source);                         \
    auto* d = this;                                                \
    __VA_ARGS__                                                    \
  }                                                                \
  void Class::copyTo(OdbObject* destination) {                     \
    Base::copyTo(destination);                                     \
    auto* s = this;                                                \
    auto* d = static_cast<Class*>(destination);                    \
    __VA_ARGS__                                                    \
  }

CLIENTDB_FIELD_TRANSFER(MainFormDisplayOptions, FormDisplayOptions, d->fFlags = s->fFlags;
                        d->fReserved = s->fReserved;)
// The view list before the two numbers.
CLIENTDB_FIELD_TRANSFER(ProjectFormDisplayOptions, FormDisplayOptions, d->fViews = s->fViews;
                        d->fProjectId = s->fProjectId; d->fRestoreMode = s->fRestoreMode;)
CLIENTDB_FIELD_TRANSFER(AccountsFormDisplayOptions, FormDisplayOptions, d->fActivePage = s->fActivePage;)
CLIENTDB_FIELD_TRANSFER(OrgStructFormDisplayOptions, FormDisplayOptions, d->fActivePage = s->fActivePage;)
// The vectors, then account, sort column and flags.
CLIENTDB_FIELD_TRANSFER(TodoAndTimesheetFormDisplayOptions, FormDisplayOptions, d->fExpanded = s->fExpanded;
                        d->fColumns = s->fColumns; d->fAccountId = s->fAccountId;
                        d->fSortColumn = s->fSortColumn; d->fFlags = s->fFlags;)
CLIENTDB_FIELD_TRANSFER(TodoFormDisplayOptions2, TodoAndTimesheetFormDisplayOptions,
                        d->fFilterIndex = s->fFilterIndex;)
CLIENTDB_FIELD_TRANSFER(TimesheetFormDisplayOptions2, TodoAndTimesheetFormDisplayOptions,
                        d->fShownDay = s->fShownDay; d->fShownMs = s->fShownMs;)
CLIENTDB_FIELD_TRANSFER(ApprovalsFormDisplayOptions, TodoAndTimesheetFormDisplayOptions,
                        d->fShownDay = s->fShownDay; d->fShownMs = s->fShownMs;)
CLIENTDB_FIELD_TRANSFER(TreeGridColDisplayOptions, OdbObject, d->fCaption = s->fCaption;
                        d->fCustomDetail = s->fCustomDetail; d->fColumnId = s->fColumnId;
                        d->fWidth = s->fWidth; d->fFlags = s->fFlags;)
CLIENTDB_FIELD_TRANSFER(TreeGridDisplayOptions, OdbObject, d->fColumns = s->fColumns;
                        d->fExpanded = s->fExpanded; d->fShownCount = s->fShownCount;
                        d->fFilterFlags = s->fFilterFlags;)
CLIENTDB_FIELD_TRANSFER(ProjectFormView, OdbObject, d->fName = s->fName; d->fGrid = s->fGrid;
                        d->fTreeWidth = s->fTreeWidth; d->fPanelFlags = s->fPanelFlags;
                        d->fLogFlags = s->fLogFlags; d->fZoomLevel = s->fZoomLevel;
                        d->fScrollPosition = s->fScrollPosition;)
CLIENTDB_FIELD_TRANSFER(OrgStructViewState, OdbObject, d->fExpanded = s->fExpanded;
                        d->fSelectedId = s->fSelectedId;
                        std::memcpy(d->fReserved, s->fReserved, sizeof d->fReserved);
                        d->fActivePage = s->fActivePage;)
CLIENTDB_FIELD_TRANSFER(ProfileDesktop, OdbObject, d->fSavedForms = s->fSavedForms; d->fMainForm = s->fMainForm;
                        d->fRecentProjects = s->fRecentProjects; d->fListViewStyles = s->fListViewStyles;
                        d->fOrgStructState = s->fOrgStructState;)

#undef CLIENTDB_FIELD_TRANSFER

ProjectFormDisplayOptions::ProjectFormDisplayOptions(const FormBounds& form, std::uint32_t projectId)
    : FormDisplayOptions(form), fProjectId(projectId), fViews(1) {}

// ---- project-window views ----

TreeGridColDisplayOptions::TreeGridColDisplayOptions(std::uint32_t columnId, std::uint32_t width,
                                                     const char* caption, bool shown)
    : fColumnId(columnId), fWidth(width), fFlags(shown ? kShown : 0) {
  // Goes through the setter because it turns a null caption into an empty one.
  setCaption(caption);
}

void TreeGridColDisplayOptions::setCustomDetail(AccountExtraParamDescr* descr) { fCustomDetail = descr; }

ProjectFormView::ProjectFormView(const char* name) {
  fName = name ? name : "";
  // The grid is allocated with the view's own storage, and the owning pointer takes it over. A
  // view built here therefore starts with a grid, with no columns and a shown count of 0.
  fGrid = new (storage()) TreeGridDisplayOptions();
}

// Version 0 kept which columns are shown as a count on the grid; this spreads that count over the
// columns' own flags. Objects of version 1 or later return at once, so their stored flags and
// captions are not overwritten.
void ProjectFormView::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  TreeGridDisplayOptions* grid = static_cast<ProjectFormView*>(object)->grid();
  if (!grid) return;
  for (std::uint32_t i = 0; i < grid->columns().size(); ++i) {
    TreeGridColDisplayOptions* column = grid->columns().at(i);
    // An empty slot is skipped but still uses up its index, so it counts towards the shown
    // columns.
    if (!column) continue;
    // Columns stand in display order with the shown ones in front: with five columns and a count
    // of 3, indexes 0 to 2 get kShown and 3 and 4 get 0. The whole flag byte is replaced.
    column->setFlags(i < grid->shownColumnCount() ? 1 : 0);
    // The caption follows the column's id and not its place in the grid, since the user's column
    // order may differ from the table's.
    column->setCaption(projectViewColumnCaption(column->columnId()));
  }
}

// ---- ProfileDesktop ----

ProfileDesktop::ProfileDesktop() : fSavedForms(1) {
  // The bounds are read once, at creation; later moves of the window reach the layout through
  // setFromForm.
  fMainForm = new (storage()) MainFormDisplayOptions(ClientSettingsPlatform::current().mainWindowBounds());
  appendDefaultStyles();
  fOrgStructState = new (storage()) OrgStructViewState();
}

// Appends without clearing, so the list has exactly kListViewStyleCount entries only if it was
// empty before. List views index it by tag, which makes the number of entries matter as well as
// their value.
void ProfileDesktop::appendDefaultStyles() {
  for (std::uint32_t i = 0; i < kListViewStyleCount; ++i) fListViewStyles.pushBack(kStyleReport);
}

// Upgrades step by step from the stored version: 0 runs both steps, 1 adds just the
// organisation-structure state, and 2 changes nothing.
void ProfileDesktop::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* desktop = static_cast<ProfileDesktop*>(object);
  switch (storedVersion) {
    case 0:
      // Whatever the old list held is dropped from it (it owned nothing).
      desktop->fSavedForms.setSizeDiscard(0);
      // Constructs a new vector over the old one so that it becomes owning. No destructor runs for
      // the old vector, which is why it is emptied first.
      new (&desktop->fSavedForms) Vexil::Odb::OdbObjPtrVector<FormDisplayOptions>(1);
      // This method is static, so the storage comes from the object being upgraded.
      desktop->fMainForm =
          new (desktop->storage()) MainFormDisplayOptions(ClientSettingsPlatform::current().mainWindowBounds());
      desktop->appendDefaultStyles();
      // Version 0 has no organisation-structure state either, so it needs the next step too.
      [[fallthrough]];
    case 1:
      desktop->fOrgStructState = new (desktop->storage()) OrgStructViewState();
      break;
    default:
      break;
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Holds nothing but compile-time checks; it is a struct because the layout classes name it as a
// friend, which lets offsetof reach their private fields. Moving, resizing or inserting a field
// breaks the build here instead of misreading existing profiles.
struct DesktopLayout {
  // The base object takes 12 bytes. Packing puts the 4-byte top right after the 1-byte state, at
  // 13, and width ends at 29, where the subclasses' own fields begin.
  static_assert(offsetof(FormDisplayOptions, fWindowState) == 12 && offsetof(FormDisplayOptions, fTop) == 13 &&
                offsetof(FormDisplayOptions, fLeft) == 17 && offsetof(FormDisplayOptions, fHeight) == 21 &&
                offsetof(FormDisplayOptions, fWidth) == 25);
  static_assert(offsetof(MainFormDisplayOptions, fFlags) == 29 && offsetof(MainFormDisplayOptions, fReserved) == 30);
  static_assert(offsetof(ProjectFormDisplayOptions, fProjectId) == 29 &&
                offsetof(ProjectFormDisplayOptions, fRestoreMode) == 33 &&
                offsetof(ProjectFormDisplayOptions, fViews) == 37);
  static_assert(offsetof(AccountsFormDisplayOptions, fActivePage) == 29 &&
                offsetof(OrgStructFormDisplayOptions, fActivePage) == 29);
  // The two vectors take 12 bytes each: 35 to 47 and 47 to 59. The flags byte at 59 brings the
  // class to 60, where the three derived views continue.
  static_assert(offsetof(TodoAndTimesheetFormDisplayOptions, fAccountId) == 29 &&
                offsetof(TodoAndTimesheetFormDisplayOptions, fSortColumn) == 33 &&
                offsetof(TodoAndTimesheetFormDisplayOptions, fExpanded) == 35 &&
                offsetof(TodoAndTimesheetFormDisplayOptions, fColumns) == 47 &&
                offsetof(TodoAndTimesheetFormDisplayOptions, fFlags) == 59);
  static_assert(offsetof(TodoFormDisplayOptions2, fFilterIndex) == 60 &&
                offsetof(TimesheetFormDisplayOptions2, fShownDay) == 60 &&
                offsetof(ApprovalsFormDisplayOptions, fShownMs) == 64);
  static_assert(offsetof(TreeGridColDisplayOptions, fColumnId) == 12 &&
                offsetof(TreeGridColDisplayOptions, fWidth) == 16 &&
                offsetof(TreeGridColDisplayOptions, fCaption) == 20 &&
                offsetof(TreeGridColDisplayOptions, fFlags) == 24 &&
                offsetof(TreeGridColDisplayOptions, fCustomDetail) == 25);
  // An owning pointer vector takes 13 bytes, one more than a plain vector, so the shown count
  // lands on 25.
  static_assert(offsetof(TreeGridDisplayOptions, fColumns) == 12 && offsetof(TreeGridDisplayOptions, fShownCount) == 25 &&
                offsetof(TreeGridDisplayOptions, fExpanded) == 29 && offsetof(TreeGridDisplayOptions, fFilterFlags) == 41);
  static_assert(offsetof(ProjectFormView, fTreeWidth) == 12 && offsetof(ProjectFormView, fPanelFlags) == 16 &&
                offsetof(ProjectFormView, fName) == 17 && offsetof(ProjectFormView, fGrid) == 21 &&
                offsetof(ProjectFormView, fLogFlags) == 25 && offsetof(ProjectFormView, fZoomLevel) == 26 &&
                offsetof(ProjectFormView, fScrollPosition) == 30);
  static_assert(offsetof(OrgStructViewState, fExpanded) == 12 && offsetof(OrgStructViewState, fSelectedId) == 24 &&
                offsetof(OrgStructViewState, fReserved) == 28 && offsetof(OrgStructViewState, fActivePage) == 44);
  // The order is 13 bytes of saved forms, a 4-byte pointer, two 12-byte vectors and a last pointer
  // at 53, which ends at the asserted size of 57.
  static_assert(offsetof(ProfileDesktop, fSavedForms) == 12 && offsetof(ProfileDesktop, fMainForm) == 25 &&
                offsetof(ProfileDesktop, fRecentProjects) == 29 && offsetof(ProfileDesktop, fListViewStyles) == 41 &&
                offsetof(ProfileDesktop, fOrgStructState) == 53);
};
#pragma GCC diagnostic pop
