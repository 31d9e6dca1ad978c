/*
 * Keeps older window layouts and custom views readable, copyable and convertible. Each class pairs
 * copyFrom with copyTo through a common field list, or through the same assignments written out.
 * The upgrades act only on stored version 0: to-do columns get flags and captions, a custom view
 * gets a view type, and the list of custom views produces project views by way of
 * CustomView::settings. The closing asserts fix the offsets of the stored fields.
 */
#include "LegacyViews.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

using Vexil::Odb::OdbObject;

namespace {

// The position is the column id, so id 8 is "Status". Inserting or removing an entry would give
// later ids the wrong caption.
const char* const kTodoCaptions[] = {"Project",      "PBS",        "Task",         "Start Date",  "End Date",
                                     "",             "User",       "Assigned To",  "Status",      "Planned",
                                     "To Date",      "Booked",     "ETC",          "EDC",         "Actual Start",
                                     "Actual End",   "Assigned By"};

}  // namespace

// The result points to a string literal, so it is never null and the caller must not free it. Id
// 16 is the last one in the table.
const char* todoViewColumnCaption(std::uint32_t columnId) {
  // Ids beyond the table get an empty caption.
  return columnId < std::size(kTodoCaptions) ? kTodoCaptions[columnId] : "";
}

// ---- TodoFormDisplayOptions ----

void TodoFormDisplayOptions::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // Later versions already hold their own flags and captions, which a second run would overwrite.
  if (storedVersion != 0) return;
  auto* o = static_cast<TodoFormDisplayOptions*>(object);
  const bool byId = (o->fCaptionFlags & kCaptionsById) != 0;
  for (std::uint32_t i = 0; i < o->fColumns.size(); ++i) {
    TreeGridColDisplayOptions* column = o->fColumns.at(i);
    // A null entry is skipped but still uses up its position, so the columns after it keep their
    // own index for the shown test and the numbered caption.
    if (!column) continue;
    // The first fShownCount positions are shown: with a count of 3 and five columns, 0 to 2 get 1,
    // and 3 and 4 get 0.
    column->setFlags(i < o->fShownCount ? 1 : 0);
    // Column 2 with id 8 becomes "Status" by id, or "2" by position. The temporary string behind
    // c_str() lives until the setCaption call has returned.
    column->setCaption(byId ? todoViewColumnCaption(column->columnId()) : std::to_string(i).c_str());
  }
}

// The window fields, the two vectors, the count, the flag bits, the u32 and
// bit 0 of the last byte; the eight bytes after the window fields stay.
#define CLIENTDB_TODO_FIELDS(d, s)                                                      \
  d->fColumns = s->fColumns;                                                            \
  d->fValues = s->fValues;                                                              \
  d->fShownCount = s->fShownCount;                                                      \
  d->fFlags = s->fFlags;                                                                \
  d->fValue = s->fValue;                                                                \
  d->fCaptionFlags = std::uint8_t((d->fCaptionFlags & ~kCaptionsById) | (s->fCaptionFlags & kCaptionsById));

void TodoFormDisplayOptions::copyFrom(OdbObject* source) {
  FormDisplayOptions::copyFrom(source);
  auto* s = static_cast<TodoFormDisplayOptions*>(source);
  auto* d = this;
  CLIENTDB_TODO_FIELDS(d, s)
}

// The same list with the roles swapped, so here it is the destination that keeps its upper seven
// caption bits and its fUnused bytes.
void TodoFormDisplayOptions::copyTo(OdbObject* destination) {
  FormDisplayOptions::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<TodoFormDisplayOptions*>(destination);
  CLIENTDB_TODO_FIELDS(d, s)
}

#undef CLIENTDB_TODO_FIELDS

// Used by both copy methods below. Unlike the to-do list above, fFlags is copied whole, with no
// bits of the destination kept.
#define CLIENTDB_NEW_TODO_FIELDS(d, s) \
  d->fValues = s->fValues;             \
  d->fColumns = s->fColumns;           \
  d->fValue1 = s->fValue1;             \
  d->fValue2 = s->fValue2;             \
  d->fValue3 = s->fValue3;             \
  d->fFlags = s->fFlags;

// The base call handles the part inherited from FormDisplayOptions; the list covers only the
// fields this class adds.
void NewTodoFormDisplayOptions::copyFrom(OdbObject* source) {
  FormDisplayOptions::copyFrom(source);
  auto* s = static_cast<NewTodoFormDisplayOptions*>(source);
  auto* d = this;
  CLIENTDB_NEW_TODO_FIELDS(d, s)
}

void NewTodoFormDisplayOptions::copyTo(OdbObject* destination) {
  FormDisplayOptions::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<NewTodoFormDisplayOptions*>(destination);
  CLIENTDB_NEW_TODO_FIELDS(d, s)
}

#undef CLIENTDB_NEW_TODO_FIELDS

// Kept apart from the list above because this class has a fourth value, and its third lies after
// the vectors.
#define CLIENTDB_TIMESHEET_FIELDS(d, s) \
  d->fValues = s->fValues;              \
  d->fColumns = s->fColumns;            \
  d->fValue1 = s->fValue1;              \
  d->fValue2 = s->fValue2;              \
  d->fValue3 = s->fValue3;              \
  d->fValue4 = s->fValue4;              \
  d->fFlags = s->fFlags;

void TimesheetFormDisplayOptions::copyFrom(OdbObject* source) {
  FormDisplayOptions::copyFrom(source);
  auto* s = static_cast<TimesheetFormDisplayOptions*>(source);
  auto* d = this;
  CLIENTDB_TIMESHEET_FIELDS(d, s)
}

// The destination must be a TimesheetFormDisplayOptions, as the list writes straight to its
// private fields.
void TimesheetFormDisplayOptions::copyTo(OdbObject* destination) {
  FormDisplayOptions::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<TimesheetFormDisplayOptions*>(destination);
  CLIENTDB_TIMESHEET_FIELDS(d, s)
}

#undef CLIENTDB_TIMESHEET_FIELDS

// ---- custom views ----

ProjectViewSettings CustomView::settings() const {
  ProjectViewSettings s;
  // Building a std::string from a null pointer is undefined, so a null name becomes an empty one.
  s.name = fName.c_str() ? fName.c_str() : "";
  // Any nonzero stored byte counts as true, for this switch and for showGantt. fValues has no
  // counterpart in the result and is not passed on.
  s.showProjectTasks = fShowProjectTasks != 0;
  s.treeGridFlags = fTreeGridFlags;
  s.showGantt = fShowGantt != 0;
  s.ganttFlags = fGanttFlags;
  s.columnCount = fColumnCount;
  s.viewType = fViewType;
  s.reserved = fReserved;
  return s;
}

void CustomView::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // settings() hands this field on to the project view, so it needs a defined value.
  if (storedVersion == 0) static_cast<CustomView*>(object)->fViewType = 0;
}

// Includes fValues, which settings() leaves out, so a copied view keeps more than a converted one.
#define CLIENTDB_CUSTOM_VIEW_FIELDS(d, s)   \
  d->fName = s->fName;                      \
  d->fValues = s->fValues;                  \
  d->fShowProjectTasks = s->fShowProjectTasks; \
  d->fTreeGridFlags = s->fTreeGridFlags;    \
  d->fShowGantt = s->fShowGantt;            \
  d->fGanttFlags = s->fGanttFlags;          \
  d->fColumnCount = s->fColumnCount;        \
  d->fViewType = s->fViewType;              \
  d->fReserved = s->fReserved;

void CustomView::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<CustomView*>(source);
  auto* d = this;
  CLIENTDB_CUSTOM_VIEW_FIELDS(d, s)
}

void CustomView::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* s = this;
  auto* d = static_cast<CustomView*>(destination);
  CLIENTDB_CUSTOM_VIEW_FIELDS(d, s)
}

#undef CLIENTDB_CUSTOM_VIEW_FIELDS

void CustomViews::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // The loop appends, so running it again on an upgraded object would add every project view a
  // second time.
  if (storedVersion != 0) return;
  auto* o = static_cast<CustomViews*>(object);
  // Null entries produce nothing, so indexes in the two lists can differ: A, null, B gives two
  // project views, with B's at index 1. New views are created in the owner's own storage, and the
  // old list is left in place.
  for (std::uint32_t i = 0; i < o->fViews.size(); ++i)
    if (CustomView* view = o->fViews.at(i)) o->fProjectViews.append(new (o->storage()) ProjectView(view->settings()));
}

// Both lists are copied as they stand; no project views are built from the custom views here.
void CustomViews::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<CustomViews*>(source);
  fViews = s->fViews;
  fProjectViews = s->fProjectViews;
}

void CustomViews::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<CustomViews*>(destination);
  d->fViews = fViews;
  d->fProjectViews = fProjectViews;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of all five classes, so that offsetof can reach their private fields at compile time.
struct LegacyViewsLayout {
  // The form base ends at 29. Eight unused bytes lead to 37, and the 13-byte pointer vector to 50;
  // a plain vector takes 12, from 54 to 66.
  static_assert(offsetof(TodoFormDisplayOptions, fUnused) == 29 && offsetof(TodoFormDisplayOptions, fColumns) == 37 &&
                offsetof(TodoFormDisplayOptions, fShownCount) == 50 && offsetof(TodoFormDisplayOptions, fValues) == 54 &&
                offsetof(TodoFormDisplayOptions, fFlags) == 66 && offsetof(TodoFormDisplayOptions, fValue) == 67 &&
                offsetof(TodoFormDisplayOptions, fCaptionFlags) == 71);
  static_assert(offsetof(NewTodoFormDisplayOptions, fValue1) == 29 && offsetof(NewTodoFormDisplayOptions, fValue2) == 33 &&
                offsetof(NewTodoFormDisplayOptions, fValue3) == 35 && offsetof(NewTodoFormDisplayOptions, fValues) == 37 &&
                offsetof(NewTodoFormDisplayOptions, fColumns) == 49 && offsetof(NewTodoFormDisplayOptions, fFlags) == 61);
  static_assert(offsetof(TimesheetFormDisplayOptions, fValue1) == 29 &&
                offsetof(TimesheetFormDisplayOptions, fValue2) == 33 &&
                offsetof(TimesheetFormDisplayOptions, fValues) == 35 &&
                offsetof(TimesheetFormDisplayOptions, fColumns) == 47 &&
                offsetof(TimesheetFormDisplayOptions, fValue3) == 59 &&
                offsetof(TimesheetFormDisplayOptions, fValue4) == 63 && offsetof(TimesheetFormDisplayOptions, fFlags) == 67);
  // The name takes 4 bytes, 12 to 16, and the one-byte switches leave the following 32-bit fields
  // unaligned at 17 and 22.
  static_assert(offsetof(CustomView, fName) == 12 && offsetof(CustomView, fShowProjectTasks) == 16 &&
                offsetof(CustomView, fTreeGridFlags) == 17 && offsetof(CustomView, fShowGantt) == 21 &&
                offsetof(CustomView, fGanttFlags) == 22 && offsetof(CustomView, fColumnCount) == 26 &&
                offsetof(CustomView, fValues) == 30 && offsetof(CustomView, fViewType) == 42 &&
                offsetof(CustomView, fReserved) == 43);
  // The second list starts right after the first: 12 + 13 = 25.
  static_assert(offsetof(CustomViews, fViews) == 12 && offsetof(CustomViews, fProjectViews) == 25);
};
#pragma GCC diagnostic pop
