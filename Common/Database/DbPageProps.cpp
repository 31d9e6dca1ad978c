/*
 * Holds the stored print settings of a page (paper, header and footer) and turns a header or
 * footer into the text to print. A page object creates its paper and its header and footer in its
 * own storage and group; the project, to-do and timesheet pages supply header and footer classes
 * of their own, which word the name and filter differently. buildPrintString reads one header or
 * footer together with the caller's info strings, the user name, the clock and the page number.
 * What depends on the system comes from an installable PrintPlatform, with a built-in fallback,
 * and from optional setup dialogs. The paper defaults are fetched once and cached until another
 * platform is installed.
 */
#include "DbPageProps.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>

#include "ModelHost.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

// The three special header-footer classes are registered directly under DBPageHeaderFooter;
// DBVariantPageHeaderFooter, which holds their shared code, has no entry here.
ODB_REGISTER_CLASS(DBPageHeaderFooter, SyncObject, 0)
ODB_REGISTER_CLASS(DBProjectPageHeaderFooter, DBPageHeaderFooter, 0)
ODB_REGISTER_CLASS(DBTodoPageHeaderFooter, DBPageHeaderFooter, 0)
ODB_REGISTER_CLASS(DBTimesheetPageHeaderFooter, DBPageHeaderFooter, 0)
ODB_REGISTER_CLASS(DBPaperProperties, SyncObject, 0)
ODB_REGISTER_CLASS(DBPageProperties, SyncObject, 0)
ODB_REGISTER_CLASS(DBProjectPageProperties, DBPageProperties, 0)
ODB_REGISTER_CLASS(DBTodoPageProperties, DBPageProperties, 0)
ODB_REGISTER_CLASS(DBTimesheetPageProperties, DBPageProperties, 0)

namespace {

// Null means that the built-in platform in PrintPlatform::current is used.
PrintPlatform* gPlatform = nullptr;
PageSetupDialogs* gDialogs = nullptr;
// Held while the cached paper defaults are read, filled or dropped.
std::mutex gPaperMutex;
// Empty until the first new DBPaperProperties asks the platform, and again after each install.
std::optional<PaperDefaults> gPaper;

// Starts with Monday because day number 0 was a Monday, so the day number modulo 7 is the index.
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Pads a single digit with a zero, so 7 gives "07" and 12 stays "12".
std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// ---- platform ----

LogFontDescription PrintPlatform::defaultGuiFont() const {
  LogFontDescription font;
  // As in a LOGFONT, a negative height asks for a character height rather than a cell height, and
  // weight 400 is normal.
  font.height = -11;
  font.weight = 400;
  font.faceName = "Sans Serif";
  return font;
}

PaperDefaults PrintPlatform::defaultPaper() const { return PaperDefaults(); }

// Builds an English text whatever the system's language, with a 24-hour time and no seconds. Day
// number 0 at midnight gives "Monday, 1 January 1, 00:00".
std::string PrintPlatform::formatPrintTime(const GDateTime& time) const {
  int year = 0, month = 0, day = 0;
  time.decodeDate(year, month, day);
  // Day 0, 1 January of year 1, was a Monday.
  int weekday = time.dayNumber() % 7;
  // The remainder of a negative number is zero or negative in C++: day -1 gives -1, which becomes
  // 6, Sunday.
  if (weekday < 0) weekday += 7;
  // Whole minutes since midnight, with the seconds cut off: 48,630,000 ms gives 810, printed as
  // 13:30.
  const int minutes = time.msOfDay() / 60000;
  // Adding 11 modulo 12 turns month 1 into index 0 and month 12 into index 11; a month of 0 would
  // give 11 and so still stay inside the table.
  return std::string(kDayNames[weekday]) + ", " + std::to_string(day) + " " + kMonthNames[(month + 11) % 12] + " " +
         std::to_string(year) + ", " + twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60);
}

PrintPlatform& PrintPlatform::current() {
  static PrintPlatform fixed;
  return gPlatform ? *gPlatform : fixed;
}

// Stores only the pointer, so the platform must live as long as it is installed; null brings back
// the built-in one. Dropping the cache makes the next new paper object ask the new platform, while
// existing paper objects keep their values.
void PrintPlatform::install(PrintPlatform* platform) {
  std::lock_guard<std::mutex> lock(gPaperMutex);
  gPlatform = platform;
  gPaper.reset();
}

PageSetupDialogs* PageSetupDialogs::current() { return gDialogs; }
void PageSetupDialogs::install(PageSetupDialogs* dialogs) { gDialogs = dialogs; }

// ---- DbLogFont ----

DbLogFont& DbLogFont::operator=(const DbLogFont& source) {
  fHeight = source.fHeight;
  fWidth = source.fWidth;
  fEscapement = source.fEscapement;
  fOrientation = source.fOrientation;
  fWeight = source.fWeight;
  std::memcpy(fBytes, source.fBytes, sizeof fBytes);
  fFaceName = source.fFaceName;
  return *this;
}

LogFontDescription DbLogFont::getLogFont() const {
  LogFontDescription font;
  font.height = fHeight;
  font.width = fWidth;
  font.escapement = fEscapement;
  font.orientation = fOrientation;
  font.weight = fWeight;
  // The positions in fBytes are fixed by the array in setLogFont; the two lists must keep the same
  // order, or stored fonts come back with their attributes mixed up.
  font.italic = fBytes[0];
  font.underline = fBytes[1];
  font.strikeOut = fBytes[2];
  font.charSet = fBytes[3];
  font.outPrecision = fBytes[4];
  font.clipPrecision = fBytes[5];
  font.quality = fBytes[6];
  font.pitchAndFamily = fBytes[7];
  // A null face name is turned into "", because a std::string must not be built from a null
  // pointer.
  font.faceName = fFaceName.c_str() ? fFaceName.c_str() : "";
  return font;
}

void DbLogFont::setLogFont(const LogFontDescription& font) {
  fHeight = font.height;
  fWidth = font.width;
  fEscapement = font.escapement;
  fOrientation = font.orientation;
  fWeight = font.weight;
  const std::uint8_t bytes[8] = {font.italic,       font.underline,     font.strikeOut, font.charSet,
                                 font.outPrecision, font.clipPrecision, font.quality,   font.pitchAndFamily};
  std::memcpy(fBytes, bytes, sizeof fBytes);
  // A LOGFONT holds at most 31 characters of face name.
  fFaceName = font.faceName.substr(0, 31);
}

// ---- DBPageHeaderFooter ----

DBPageHeaderFooter::DBPageHeaderFooter(std::uint32_t g) : SyncObject(g) {
  beginModify();
  // A new header or footer has every print option off; the page constructors switch on the ones
  // they want.
  fPrintDateTime = fPrintUserName = fPrintPageNumber = 0;
  fAlignment = alLeft;
  fFont.setDefaultGuiFont();
  fColor = 0;
  fPrintProductLine = 0;
  markModified();
}

// Serves both copyFrom and copyTo, so the two directions cannot drift apart; a new field of this
// class has to be added here.
void DBPageHeaderFooter::copyFields(DBPageHeaderFooter* d, DBPageHeaderFooter* s) {
  d->fPrintDateTime = s->fPrintDateTime;
  d->fPrintUserName = s->fPrintUserName;
  d->fPrintPageNumber = s->fPrintPageNumber;
  d->fAlignment = s->fAlignment;
  d->fCustomText = s->fCustomText;
  d->fFont = s->fFont;
  d->fColor = s->fColor;
  d->fPrintProductLine = s->fPrintProductLine;
}

void DBPageHeaderFooter::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  // The cast is unchecked: the source must be a DBPageHeaderFooter or derived from it.
  copyFields(this, static_cast<DBPageHeaderFooter*>(source));
}

void DBPageHeaderFooter::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  copyFields(static_cast<DBPageHeaderFooter*>(destination), this);
}

namespace {
// Changes one field between beginModify and markModified. The field must belong to the given
// object, since that is the one marked as changed. Callers convert bools and enums to a single
// byte first.
template <class Object, class Field, class Value>
void setField(Object* object, Field& field, Value value) {
  object->beginModify();
  field = value;
  object->markModified();
}
}  // namespace

void DBPageHeaderFooter::setPrintDateTime(bool on) { setField(this, fPrintDateTime, std::uint8_t(on)); }
void DBPageHeaderFooter::setPrintUserName(bool on) { setField(this, fPrintUserName, std::uint8_t(on)); }
void DBPageHeaderFooter::setPrintPageNumber(bool on) { setField(this, fPrintPageNumber, std::uint8_t(on)); }
void DBPageHeaderFooter::setAlignment(Alignment alignment) { setField(this, fAlignment, std::uint8_t(alignment)); }
void DBVariantPageHeaderFooter::setPrintName(bool on) { setField(this, fPrintName, std::uint8_t(on)); }
void DBVariantPageHeaderFooter::setPrintFilters(bool on) { setField(this, fPrintFilters, std::uint8_t(on)); }

void DBPageHeaderFooter::setCustomText(const char* text) {
  beginModify();
  // Null is stored as an empty text.
  fCustomText = text ? text : "";
  markModified();
}

void DBPageHeaderFooter::setFont(const LogFontDescription& font) {
  beginModify();
  // DbLogFont does no marking of its own, so the object that contains it must do so around the
  // call.
  fFont.setLogFont(font);
  markModified();
}

void DBPageHeaderFooter::setColor(std::int32_t color) {
  beginModify();
  fColor = color;
  markModified();
}

void DBPageHeaderFooter::setPrintProductLine(bool on) {
  beginModify();
  fPrintProductLine = on ? 1 : 0;
  markModified();
}

// The plain form joins all the strings without separators; the project, to-do and timesheet
// classes pick out the name and the filter instead.
std::string DBPageHeaderFooter::infoText(const std::vector<std::string>& info) const {
  std::string text;
  for (const std::string& s : info) text += s;
  return text;
}

void DBVariantPageHeaderFooter::copyFrom(OdbObject* source) {
  DBPageHeaderFooter::copyFrom(source);
  auto* s = static_cast<DBVariantPageHeaderFooter*>(source);
  fPrintName = s->fPrintName;
  fPrintFilters = s->fPrintFilters;
}

void DBVariantPageHeaderFooter::copyTo(OdbObject* destination) {
  DBPageHeaderFooter::copyTo(destination);
  auto* d = static_cast<DBVariantPageHeaderFooter*>(destination);
  d->fPrintName = fPrintName;
  d->fPrintFilters = fPrintFilters;
}

namespace {
// Expects the filter text in info[0] and the name in info[1]; with fewer than two strings the
// result is empty. The name comes first in the output although it is second in the list. For a
// project with both options on, {"Open", "Bridge"} gives "Project: Bridge [Filter : Open] ".
std::string variantInfo(const DBVariantPageHeaderFooter& hf, const std::vector<std::string>& info,
                        const char* namePrefix, const char* open, const char* close) {
  if (info.size() < 2) return std::string();
  std::string text;
  if (hf.printName()) text += namePrefix + info[1];
  // An empty filter leaves out the brackets too, whereas an empty name still prints its prefix.
  if (hf.printFilters() && !info[0].empty()) text += open + info[0] + close;
  return text;
}
}  // namespace

std::string DBProjectPageHeaderFooter::infoText(const std::vector<std::string>& info) const {
  return variantInfo(*this, info, "Project: ", " [Filter : ", "] ");
}

std::string DBTodoPageHeaderFooter::infoText(const std::vector<std::string>& info) const {
  return variantInfo(*this, info, "", " [Filter: ", "] ");
}

// Has neither a prefix nor the word "Filter": {"March", "Ann"} gives "Ann [March]".
std::string DBTimesheetPageHeaderFooter::infoText(const std::vector<std::string>& info) const {
  return variantInfo(*this, info, "", " [", "]");
}

// ---- buildPrintString ----

namespace {
// Ends the current line only if there is one to end. Calling it after every part, printed or not,
// therefore adds no blank lines.
void endLine(std::string& text) {
  if (text.empty()) return;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) return;
  text += "\r\n";
}
}  // namespace

// Puts the parts in a fixed order: custom text, info, the "Printed" line, page number. With custom
// text "Draft", no info, user Ann, no time and page 3, the text is "Draft\r\nPrinted by
// Ann\r\nPage 3\r\n".
PrintStrValue buildPrintString(const DBPageHeaderFooter& hf, const std::vector<std::string>& info, int pageNumber) {
  PrintStrValue value;
  std::string& text = value.text;
  text = hf.customText().c_str() ? hf.customText().c_str() : "";
  endLine(text);
  text += hf.infoText(info);
  endLine(text);
  // Picks the words that the user name and time are added to. The product line takes precedence
  // and already ends its line, so with it they go on the next line; with all three options off
  // nothing is added.
  if (hf.printsProductLine())
    text += "Printed using Tolm Ostrel\r\n";
  else if (hf.printUserName() || hf.printDateTime())
    text += "Printed";
  if (hf.printUserName()) text += " by " + ModelHost::current().userName();
  // The clock is read on each call, so strings built at different moments can show different
  // minutes.
  if (hf.printDateTime()) text += " at " + PrintPlatform::current().formatPrintTime(GDateTime::now());
  endLine(text);
  if (hf.printPageNumber()) text += "Page " + std::to_string(pageNumber);
  // With the product line on, a page number stays the last thing in the text, without a line end:
  // "Page 3" instead of "Page 3\r\n".
  if (!hf.printsProductLine()) endLine(text);
  // Maps the alignment to the result's own numbers, 2 for right and 1 for centred; whatever else
  // is stored counts as left, 0.
  value.alignment = hf.alignment() == DBPageHeaderFooter::alRight     ? 2
                    : hf.alignment() == DBPageHeaderFooter::alCentred ? 1
                                                                      : 0;
  value.font = hf.font();
  value.color = hf.color();
  return value;
}

// ---- DBPaperProperties ----

DBPaperProperties::DBPaperProperties(std::uint32_t g) : SyncObject(g) {
  // A local copy lets the lock go before the object is modified.
  PaperDefaults paper;
  {
    std::lock_guard<std::mutex> lock(gPaperMutex);
    // defaultPaper runs with the lock held, so an installed platform must not call install or
    // create a DBPaperProperties from there: the mutex is not recursive and the thread would block
    // itself.
    if (!gPaper) gPaper = PrintPlatform::current().defaultPaper();
    paper = *gPaper;
  }
  beginModify();
  fPaperSize = paper.paperSize;
  // The orientation is set here and does not come from the platform's defaults.
  fOrientation = 2;
  // The platform's margins must be in the order setMargins uses: left, top, right, bottom.
  for (int i = 0; i < 4; ++i) fMargins[i] = paper.margins[i];
  fMetricMargins = paper.metricMargins;
  markModified();
}

void DBPaperProperties::copyFields(DBPaperProperties* d, const DBPaperProperties* s) {
  d->fPaperSize = s->fPaperSize;
  d->fOrientation = s->fOrientation;
  for (int i = 0; i < 4; ++i) d->fMargins[i] = s->fMargins[i];
  d->fMetricMargins = s->fMetricMargins;
}

// Both values are stored as given, without a range check, and marked as one change.
void DBPaperProperties::setPaper(std::int16_t paperSize, std::int16_t orientation) {
  beginModify();
  fPaperSize = paperSize;
  fOrientation = orientation;
  markModified();
}

// The metric flag tells how to read the four numbers, so they are set together. Nothing is
// converted: changing the flag means passing margins already in the new unit.
void DBPaperProperties::setMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                   bool metric) {
  beginModify();
  fMargins[0] = left;
  fMargins[1] = top;
  fMargins[2] = right;
  fMargins[3] = bottom;
  fMetricMargins = metric ? 1 : 0;
  markModified();
}

void DBPaperProperties::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  copyFields(this, static_cast<DBPaperProperties*>(source));
}

void DBPaperProperties::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  copyFields(static_cast<DBPaperProperties*>(destination), this);
}

// ---- DBPageProperties ----

DBPageProperties::DBPageProperties(std::uint32_t g, bool noHeaderFooter) : SyncObject(g) {
  beginModify();
  // The paper object is created for every kind of page, in the page's own storage and group.
  fPaper = new (storage()) DBPaperProperties(g);
  // Derived pages pass true and then call createVariantHeaderFooter; otherwise plain objects would
  // be created here only to be replaced at once. With true, no header or footer is set in this
  // constructor.
  if (!noHeaderFooter) {
    auto* header = new (storage()) DBPageHeaderFooter(g);
    header->setAlignment(DBPageHeaderFooter::alCentred);
    auto* footer = new (storage()) DBPageHeaderFooter(g);
    footer->setPrintDateTime(true);
    footer->setPrintUserName(true);
    footer->setPrintPageNumber(true);
    footer->setAlignment(DBPageHeaderFooter::alRight);
    fHeader = header;
    fFooter = footer;
  }
  markModified();
}

// Called by the derived constructors with new objects of their own class, so this one function
// sets the same defaults for all three. The setters mark the header and footer as changed; the
// outer beginModify and markModified cover the page's own references to them.
void DBPageProperties::createVariantHeaderFooter(DBVariantPageHeaderFooter* header, DBVariantPageHeaderFooter* footer,
                                                 bool footerPageNumber) {
  beginModify();
  header->setPrintName(true);
  header->setPrintFilters(true);
  header->setAlignment(DBPageHeaderFooter::alCentred);
  footer->setPrintDateTime(true);
  footer->setPrintUserName(true);
  footer->setPrintPageNumber(footerPageNumber);
  footer->setAlignment(DBPageHeaderFooter::alRight);
  fHeader = header;
  fFooter = footer;
  markModified();
}

void DBPageProperties::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<DBPageProperties*>(source);
  // copyTo has the same list in the other direction. There is no shared copyFields in this class,
  // so a new field must be added to both.
  fHeader = s->fHeader;
  fFooter = s->fFooter;
  fPaper = s->fPaper;
}

void DBPageProperties::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<DBPageProperties*>(destination);
  d->fHeader = fHeader;
  d->fFooter = fFooter;
  d->fPaper = fPaper;
}

// Passes the page and its kind to the installed dialogs and returns their answer. The result is
// false when no dialogs are installed, and always false in the server build.
bool DBPageProperties::pageSetup() {
#ifdef VEXIL_SERVER_BUILD
  return false;
#else
  PageSetupDialogs* dialogs = PageSetupDialogs::current();
  return dialogs ? dialogs->pageSetup(*this, kind()) : false;
#endif
}

DBProjectPageProperties::DBProjectPageProperties(std::uint32_t g) : DBPageProperties(g, true) {
  fStretchGanttToPage = 0;
  // Header and footer are two separate objects of the same class, so their options can be changed
  // independently.
  createVariantHeaderFooter(new (storage()) DBProjectPageHeaderFooter(g), new (storage()) DBProjectPageHeaderFooter(g),
                            true);
}

void DBProjectPageProperties::copyFrom(OdbObject* source) {
  DBPageProperties::copyFrom(source);
  fStretchGanttToPage = static_cast<DBProjectPageProperties*>(source)->fStretchGanttToPage;
}

void DBProjectPageProperties::copyTo(OdbObject* destination) {
  DBPageProperties::copyTo(destination);
  static_cast<DBProjectPageProperties*>(destination)->fStretchGanttToPage = fStretchGanttToPage;
}

void DBProjectPageProperties::setStretchGanttToPage(bool on) { setField(this, fStretchGanttToPage, std::uint8_t(on)); }

// Of the three special pages, only this one starts with the page number switched off in the
// footer.
DBTodoPageProperties::DBTodoPageProperties(std::uint32_t g) : DBPageProperties(g, true) {
  createVariantHeaderFooter(new (storage()) DBTodoPageHeaderFooter(g), new (storage()) DBTodoPageHeaderFooter(g),
                            false);
}

DBTimesheetPageProperties::DBTimesheetPageProperties(std::uint32_t g) : DBPageProperties(g, true) {
  createVariantHeaderFooter(new (storage()) DBTimesheetPageHeaderFooter(g),
                            new (storage()) DBTimesheetPageHeaderFooter(g), true);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Checks at compile time that the fields stay at fixed byte positions, so a changed size or order
// stops the build. In the header-footer class the four one-byte options from 32 put the text at
// 36, the font follows at 40 and takes 32 bytes, the colour is at 72 and the product line flag at
// 76, which puts the first variant flag at 77.
struct PagePropsLayout {
  static_assert(offsetof(DBPageHeaderFooter, fPrintDateTime) == 32 && offsetof(DBPageHeaderFooter, fCustomText) == 36);
  static_assert(offsetof(DBPageHeaderFooter, fFont) == 40 && offsetof(DBPageHeaderFooter, fColor) == 72 &&
                offsetof(DBPageHeaderFooter, fPrintProductLine) == 76);
  static_assert(offsetof(DBVariantPageHeaderFooter, fPrintName) == 77);
  static_assert(offsetof(DBPaperProperties, fPaperSize) == 32 && offsetof(DBPaperProperties, fMargins) == 36 &&
                offsetof(DBPaperProperties, fMetricMargins) == 52);
  static_assert(offsetof(DBPageProperties, fHeader) == 32 && offsetof(DBPageProperties, fPaper) == 40 &&
                offsetof(DBProjectPageProperties, fStretchGanttToPage) == 44);
};
#pragma GCC diagnostic pop
