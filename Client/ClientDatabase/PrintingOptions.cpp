/*
 * Holds the working code of the user's print set-up: it builds default page sets, copies them
 * between objects, and brings stored objects of older versions up to date. An upgrade enters at
 * PrintingOptions::postUpgrade; for the oldest version it goes through convertLegacyPages, which
 * looks up each legacy set by its id and has the set pass its header, footer and paper on to a new
 * model set. The copy methods run the base class first and then their own fields, in two mirrored
 * directions. The assertions at the end pin the field offsets, so a change of member order stops
 * the build.
 */
#include "PrintingOptions.h"

#include <cstddef>
#include <cstring>

#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

namespace {

// Does nothing when the page or its footer is missing, so callers pass pointers on without
// checking them first.
void creditLine(DBPageProperties* page) {
  if (page && page->footer()) page->footer()->setPrintProductLine(true);
}

// Finds the object by id and checks its real class, because the field's declared type is the model
// class while the stored id still refers to a legacy object. Id 0 means no object and is not
// looked up; an object of another class also gives null.
template <class T>
T* legacyObject(OdbObject* holder, std::uint32_t id) {
  return id ? dynamic_cast<T*>(holder->storage()->findObject(id)) : nullptr;
}

}  // namespace

// ---- PrintingOptions ----

PrintingOptions::PrintingOptions() {
  VTRACE(1, "PrintingOptions::PrintingOptions()");
  fProjectPage = new (storage()) DBProjectPageProperties(0);
  fTodoPage = new (storage()) DBTodoPageProperties(0);
  fTimesheetPage = new (storage()) DBTimesheetPageProperties(0);
  fReportPage = new (storage()) DBPageProperties(0);
  fApprovalsPage = new (storage()) DBPageProperties(0);
  // The casts give the list one element type: three of the pages have their own classes, and a
  // braced list in a range-for cannot mix pointer types.
  for (DBPageProperties* page : {static_cast<DBPageProperties*>(fProjectPage.get()),
                                 static_cast<DBPageProperties*>(fTodoPage.get()),
                                 static_cast<DBPageProperties*>(fTimesheetPage.get()), fReportPage.get(),
                                 fApprovalsPage.get()})
    creditLine(page);
}

// Works in a fixed order: look up the old sets, create the new ones, redirect the fields, convert,
// and only then delete. The old ids exist nowhere else here, so reading them after the fields are
// reassigned would find the new pages instead.
void PrintingOptions::convertLegacyPages() {
  // The three fields still name the legacy page sets.
  auto* oldProject = legacyObject<LegacyPageProperties>(this, fProjectPage.getId());
  auto* oldTodo = legacyObject<LegacyPageProperties>(this, fTodoPage.getId());
  auto* oldTimesheet = legacyObject<LegacyPageProperties>(this, fTimesheetPage.getId());
  auto* project = new (storage()) DBProjectPageProperties(0);
  auto* todo = new (storage()) DBTodoPageProperties(0);
  auto* timesheet = new (storage()) DBTimesheetPageProperties(0);
  fProjectPage = project;
  fTodoPage = todo;
  fTimesheetPage = timesheet;
  const std::pair<LegacyPageProperties*, DBPageProperties*> pairs[] = {
      {oldProject, project}, {oldTodo, todo}, {oldTimesheet, timesheet}};
  // A missing set is normal: with a to-do id of 0, oldTodo is null, the conversion is skipped, and
  // the new to-do page still gets its credit line.
  for (const auto& [legacy, page] : pairs) {
    // Without a legacy set the new one keeps its defaults.
    if (legacy) legacy->convertInto(*page);
    creditLine(page);
  }
  // Runs after the last conversion, since convertInto reads from the legacy objects. Deleting a
  // null entry has no effect.
  for (const auto& [legacy, page] : pairs) delete legacy;
}

// Each case adds what its version lacked and falls through to the next. Version 1 gets a report
// page and then an approvals page; version 2 gets only the approvals page; version 3, the current
// one, is left alone.
void PrintingOptions::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* o = static_cast<PrintingOptions*>(object);
  switch (storedVersion) {
    case 0:
      o->convertLegacyPages();
      [[fallthrough]];
    case 1:
      o->fReportPage = new (o->storage()) DBPageProperties(0);
      creditLine(o->fReportPage.get());
      // Objects stored at version 1 already hold model pages, and this is where their footers get
      // the credit line. Coming from version 0 it is already set, and setting it again changes
      // nothing.
      creditLine(o->fProjectPage.get());
      creditLine(o->fTodoPage.get());
      creditLine(o->fTimesheetPage.get());
      [[fallthrough]];
    case 2:
      o->fApprovalsPage = new (o->storage()) DBPageProperties(0);
      creditLine(o->fApprovalsPage.get());
      break;
    default:
      break;
  }
}

// The source must be a PrintingOptions, as the cast is not checked at run time. A new page field
// has to be added here and in copyTo, or one direction of copying loses it.
void PrintingOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<PrintingOptions*>(source);
  fProjectPage = s->fProjectPage;
  fTodoPage = s->fTodoPage;
  fTimesheetPage = s->fTimesheetPage;
  fReportPage = s->fReportPage;
  fApprovalsPage = s->fApprovalsPage;
}

void PrintingOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<PrintingOptions*>(destination);
  d->fProjectPage = fProjectPage;
  d->fTodoPage = fTodoPage;
  d->fTimesheetPage = fTimesheetPage;
  d->fReportPage = fReportPage;
  d->fApprovalsPage = fApprovalsPage;
}

// ---- PageHeaderFooter ----

void PageHeaderFooter::convertInto(DBPageHeaderFooter& target) const {
  // The stored flags are whole bytes, and any non-zero value counts as set.
  target.setPrintDateTime(fPrintDateTime != 0);
  target.setPrintUserName(fPrintUserName != 0);
  target.setPrintPageNumber(fPrintPageNumber != 0);
  // The byte is cast without a range check or mapping, so legacy values and the model's
  // enumeration have to use the same numbering.
  target.setAlignment(DBPageHeaderFooter::Alignment(fAlignment));
  // A string without a buffer gives a null c_str(), which is passed on as an empty text.
  target.setCustomText(fText.c_str() ? fText.c_str() : "");
  target.setFont(fFont.getLogFont());
  target.setColor(static_cast<std::int32_t>(fColour));
}

// Applies to versions 0 and 1. The font set here is the one convertInto hands to the model page.
void PageHeaderFooter::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion < 2) static_cast<PageHeaderFooter*>(object)->fFont.setDefaultGuiFont();
}

void PageHeaderFooter::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<PageHeaderFooter*>(source);
  fText = s->fText;
  fFont = s->fFont;
  fPrintDateTime = s->fPrintDateTime;
  fPrintUserName = s->fPrintUserName;
  fPrintPageNumber = s->fPrintPageNumber;
  fAlignment = s->fAlignment;
  fColour = s->fColour;
}

void PageHeaderFooter::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<PageHeaderFooter*>(destination);
  d->fText = fText;
  d->fFont = fFont;
  d->fPrintDateTime = fPrintDateTime;
  d->fPrintUserName = fPrintUserName;
  d->fPrintPageNumber = fPrintPageNumber;
  d->fAlignment = fAlignment;
  d->fColour = fColour;
}

// This overload hides the base one and is not virtual, so the static type at the call decides
// which runs. A call through a PageHeaderFooter pointer would leave out the two flags, which is
// why LegacyPageProperties::convertInto casts first.
void VariantPageHeaderFooter::convertInto(DBVariantPageHeaderFooter& target) const {
  PageHeaderFooter::convertInto(target);
  target.setPrintName(fFlag1 != 0);
  target.setPrintFilters(fFlag2 != 0);
}

void VariantPageHeaderFooter::copyFrom(OdbObject* source) {
  PageHeaderFooter::copyFrom(source);
  fFlag1 = static_cast<VariantPageHeaderFooter*>(source)->fFlag1;
  fFlag2 = static_cast<VariantPageHeaderFooter*>(source)->fFlag2;
}

void VariantPageHeaderFooter::copyTo(OdbObject* destination) {
  PageHeaderFooter::copyTo(destination);
  static_cast<VariantPageHeaderFooter*>(destination)->fFlag1 = fFlag1;
  static_cast<VariantPageHeaderFooter*>(destination)->fFlag2 = fFlag2;
}

// ---- PaperProperties ----

PaperProperties::PaperProperties() {
  // No default printer: A4; the margins are the platform's.
  const PaperDefaults paper = PrintPlatform::current().defaultPaper();
  // Zero or a negative code counts as no answer: 0 becomes 9, while 1 stays 1.
  fPaperSize = static_cast<std::uint16_t>(paper.paperSize > 0 ? paper.paperSize : 9);
  fOrientation = 2;
  for (int i = 0; i < 4; ++i) fMargins[i] = paper.margins[i];
  fFlags = paper.metricMargins ? 1 : 0;
}

void PaperProperties::convertInto(DBPaperProperties& target) const {
  target.setPaper(static_cast<std::int16_t>(fPaperSize), static_cast<std::int16_t>(fOrientation));
  // Margins are passed on unscaled, with bit 0 telling the target their unit. Other bits are
  // masked off, so flags of 3 still mean metric.
  target.setMargins(fMargins[0], fMargins[1], fMargins[2], fMargins[3], (fFlags & 1) != 0);
}

void PaperProperties::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<PaperProperties*>(source);
  fPaperSize = s->fPaperSize;
  fOrientation = s->fOrientation;
  // fMargins is an array member, so sizeof covers all four 32-bit values, 16 bytes.
  std::memcpy(fMargins, s->fMargins, sizeof fMargins);
  fFlags = s->fFlags;
}

void PaperProperties::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<PaperProperties*>(destination);
  d->fPaperSize = fPaperSize;
  d->fOrientation = fOrientation;
  std::memcpy(d->fMargins, fMargins, sizeof fMargins);
  d->fFlags = fFlags;
}

// ---- legacy page sets ----

VariantPageHeaderFooter* LegacyPageProperties::header() const {
  // Null both when there is no header and when the stored one is a plain PageHeaderFooter without
  // the two extra flags.
  return dynamic_cast<VariantPageHeaderFooter*>(fHeader.get());
}

VariantPageHeaderFooter* LegacyPageProperties::footer() const {
  return dynamic_cast<VariantPageHeaderFooter*>(fFooter.get());
}

// Changes only the target and leaves this set intact; convertLegacyPages sets the footer's credit
// line and deletes the legacy set afterwards.
void LegacyPageProperties::convertInto(DBPageProperties& target) const {
  auto convertPart = [](PageHeaderFooter* legacy, DBPageHeaderFooter* part) {
    if (!legacy || !part) return;
    auto* legacyVariant = dynamic_cast<VariantPageHeaderFooter*>(legacy);
    auto* variant = dynamic_cast<DBVariantPageHeaderFooter*>(part);
    // The flags can be carried over only if both sides have them. If either side is the plain
    // class, the shared fields are converted and a variant target keeps its own flag values.
    if (legacyVariant && variant)
      legacyVariant->convertInto(*variant);
    else
      legacy->convertInto(*part);
  };
  convertPart(fHeader.get(), target.header());
  convertPart(fFooter.get(), target.footer());
  if (PaperProperties* paper = fPaper.get(); paper && target.paper()) paper->convertInto(*target.paper());
}

void LegacyPageProperties::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* o = static_cast<LegacyPageProperties*>(object);
  // The id test keeps a paper that is already there; only a reference of 0 is filled.
  if (storedVersion == 0 && o->fPaper.getId() == 0) o->fPaper = new (o->storage()) PaperProperties();
}

void LegacyPageProperties::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<LegacyPageProperties*>(source);
  fHeader = s->fHeader;
  fFooter = s->fFooter;
  fPaper = s->fPaper;
}

void LegacyPageProperties::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<LegacyPageProperties*>(destination);
  d->fHeader = fHeader;
  d->fFooter = fFooter;
  d->fPaper = fPaper;
}

void ProjectPageProperties::copyFrom(OdbObject* source) {
  LegacyPageProperties::copyFrom(source);
  // fExtra lives on only in copies: the conversion to a model page set does not read it.
  fExtra = static_cast<ProjectPageProperties*>(source)->fExtra;
}

void ProjectPageProperties::copyTo(OdbObject* destination) {
  LegacyPageProperties::copyTo(destination);
  static_cast<ProjectPageProperties*>(destination)->fExtra = fExtra;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of the classes, so it can name their private fields. In PrintingOptions five four-byte
// references start at 12 and the last, at 28, ends at 32, the size asserted in the header. In
// PaperProperties two 16-bit values, 16 bytes of margins and one flag byte run from 12 to 33.
// Inserting, resizing or reordering a field moves these offsets away from the stored image.
struct PrintingLayout {
  static_assert(offsetof(PrintingOptions, fProjectPage) == 12 && offsetof(PrintingOptions, fTodoPage) == 16 &&
                offsetof(PrintingOptions, fTimesheetPage) == 20 && offsetof(PrintingOptions, fReportPage) == 24 &&
                offsetof(PrintingOptions, fApprovalsPage) == 28);
  static_assert(offsetof(PageHeaderFooter, fPrintDateTime) == 12 && offsetof(PageHeaderFooter, fAlignment) == 15 &&
                offsetof(PageHeaderFooter, fText) == 16 && offsetof(PageHeaderFooter, fFont) == 20 &&
                offsetof(PageHeaderFooter, fColour) == 52);
  static_assert(offsetof(VariantPageHeaderFooter, fFlag1) == 56 && offsetof(VariantPageHeaderFooter, fFlag2) == 57);
  static_assert(offsetof(PaperProperties, fPaperSize) == 12 && offsetof(PaperProperties, fOrientation) == 14 &&
                offsetof(PaperProperties, fMargins) == 16 && offsetof(PaperProperties, fFlags) == 32);
  static_assert(offsetof(LegacyPageProperties, fHeader) == 12 && offsetof(LegacyPageProperties, fFooter) == 16 &&
                offsetof(LegacyPageProperties, fPaper) == 20 && offsetof(ProjectPageProperties, fExtra) == 24);
};
#pragma GCC diagnostic pop
