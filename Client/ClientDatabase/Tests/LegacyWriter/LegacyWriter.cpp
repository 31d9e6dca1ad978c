// Writes profile databases as earlier builds of the client did: the classes
// here are the older layouts and versions of the profile classes. The set
// named by TOLM_LEGACY_SET (A, B or C) registers its classes under the real
// names; the classes of the other sets take hidden names. Usage:
//   client_settings_legacy_writer FOLDER
// writes FOLDER/main and FOLDER/facts.txt ("name id" lines).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "DbPageProps.h"
#include "DbRoot.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbVector.h"

using namespace Vexil::Odb;

namespace {

// Looks at the first character of the variable alone, and an unset or empty variable means set A.
// The function-local static is ready on first use, even when that use is a class registration at
// namespace scope before main(), and it keeps registration and writing on the same set.
char legacySet() {
  static const char set = [] {
    const char* s = std::getenv("TOLM_LEGACY_SET");
    return s && *s ? s[0] : 'A';
  }();
  return set;
}
// strchr would also find the terminating zero, but legacySet() cannot return zero: it gives a
// non-zero first character or 'A'. A letter outside A, B and C matches no list.
bool inSet(const char* sets) { return std::strchr(sets, legacySet()) != nullptr; }
// The real name when the running set is one of `sets`, else a hidden one.
const char* named(const char* sets, const char* name, const char* hidden) { return inSet(sets) ? name : hidden; }
// Sets B and C both get the second value. WPrintingOld relies on this: it is version 0 in set A
// and version 1 in set C.
std::uint32_t versionFor(std::uint32_t inA, std::uint32_t otherwise) { return legacySet() == 'A' ? inA : otherwise; }

}  // namespace

#pragma pack(push, 1)

// ---- layouts every set shares ----

class WFormDisplayOptions : public OdbObject {
  ODB_DECLARE_CLASS(WFormDisplayOptions)
public:
  WFormDisplayOptions() = default;
  // The tag constructors hand the tag on to the base and to the persistent pointer and vector
  // members. A new member of those kinds must join the list, as in the classes below.
  explicit WFormDisplayOptions(OdbVtblTag tag) : OdbObject(tag) {}
  // Field order and width make up the stored image, so they must not be rearranged. With packing
  // of 1, the one state byte and four 32-bit numbers add 17 bytes to the 12 of the base, giving
  // 29.
  std::uint8_t fState = 0;
  std::int32_t fTop = 0, fLeft = 0, fHeight = 0, fWidth = 0;
};

// Extends the C++ base in the same way as the registered classes do, so the five bytes added here
// follow the 29 inherited ones.
class WMainFormDisplayOptions : public WFormDisplayOptions {
  ODB_DECLARE_CLASS(WMainFormDisplayOptions)
public:
  WMainFormDisplayOptions() = default;
  explicit WMainFormDisplayOptions(OdbVtblTag tag) : WFormDisplayOptions(tag) {}
  std::uint8_t fFlags = 0;
  std::uint32_t fReserved = 0;
};

// The caption is a persistent string and fCustom a persistent pointer. The writer leaves fCustom
// unset.
class WTreeGridCol : public OdbObject {
  ODB_DECLARE_CLASS(WTreeGridCol)
public:
  WTreeGridCol() = default;
  explicit WTreeGridCol(OdbVtblTag tag) : OdbObject(tag), fCustom(tag) {}
  std::uint32_t fId = 0, fWidth = 0;
  OdbString fCaption;
  std::uint8_t fFlags = 0;
  OdbObjPtr<OdbObject, 0> fCustom;
};

// Builds on the plain form layout, so the inherited position fields come before the columns. The
// reserved bytes hold their place in the image although the writer never sets them.
class WTodoForm : public WFormDisplayOptions {
  ODB_DECLARE_CLASS(WTodoForm)
public:
  WTodoForm() : fColumns(1) {}
  explicit WTodoForm(OdbVtblTag tag) : WFormDisplayOptions(tag), fColumns(tag), fValues(tag) {}
  std::uint8_t fUnused[8] = {};
  OdbObjPtrVector<WTreeGridCol> fColumns;
  std::uint32_t fShown = 0;
  OdbVector<std::uint32_t> fValues;
  std::uint8_t fFlags = 0;
  std::uint32_t fValue = 0;
  std::uint8_t fCaptionFlags = 0;
};

class WTodoListOptions : public OdbObject {
  ODB_DECLARE_CLASS(WTodoListOptions)
public:
  WTodoListOptions() = default;
  explicit WTodoListOptions(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fNotification = 0x00FF00, fApproval = 0x0000FF;
  std::int32_t fIndex = 0;
};

class WHeaderFooter : public OdbObject {
  ODB_DECLARE_CLASS(WHeaderFooter)
public:
  WHeaderFooter() = default;
  explicit WHeaderFooter(OdbVtblTag tag) : OdbObject(tag) {}
  // The three print switches and the alignment take one byte each. headerFooter() below fills them
  // from a packed flag value.
  std::uint8_t fDateTime = 0, fUser = 0, fPage = 0, fAlignment = 0;
  OdbString fText;
  DbLogFont fFont;
  std::uint32_t fColour = 0;
};

// Has no class declaration macro and no registration of its own. It is a C++ step that adds two
// bytes, 56 to 58, while the three classes below register with PageHeaderFooter as their parent.
class WVariantHF : public WHeaderFooter {
public:
  WVariantHF() = default;
  explicit WVariantHF(OdbVtblTag tag) : WHeaderFooter(tag) {}
  std::uint8_t fFlag1 = 0, fFlag2 = 0;
};

// The three header/footer classes have identical layouts and differ in their registered names,
// which is why each needs its own C++ type.
class WProjectHF : public WVariantHF {
  ODB_DECLARE_CLASS(WProjectHF)
public:
  WProjectHF() = default;
  explicit WProjectHF(OdbVtblTag tag) : WVariantHF(tag) {}
};
class WTodoHF : public WVariantHF {
  ODB_DECLARE_CLASS(WTodoHF)
public:
  WTodoHF() = default;
  explicit WTodoHF(OdbVtblTag tag) : WVariantHF(tag) {}
};
class WTimesheetHF : public WVariantHF {
  ODB_DECLARE_CLASS(WTimesheetHF)
public:
  WTimesheetHF() = default;
  explicit WTimesheetHF(OdbVtblTag tag) : WVariantHF(tag) {}
};

class WPaper : public OdbObject {
  ODB_DECLARE_CLASS(WPaper)
public:
  WPaper() = default;
  explicit WPaper(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint16_t fSize = 0, fOrientation = 0;
  // The writer stores four different margins here, so a mix-up in their order can be noticed.
  std::int32_t fMargins[4] = {};
  std::uint8_t fFlags = 0;
};

class WProjectPage : public OdbObject {
  ODB_DECLARE_CLASS(WProjectPage)
public:
  WProjectPage() = default;
  explicit WProjectPage(OdbVtblTag tag) : OdbObject(tag), fHeader(tag), fFooter(tag), fPaper(tag) {}
  OdbObjPtr<WHeaderFooter, 1> fHeader, fFooter;
  OdbObjPtr<WPaper, 1> fPaper;
  // This trailing byte is what separates the project page, 25 bytes, from the to-do page, 24.
  std::uint8_t fExtra = 0;
};

class WTodoPage : public OdbObject {
  ODB_DECLARE_CLASS(WTodoPage)
public:
  WTodoPage() = default;
  explicit WTodoPage(OdbVtblTag tag) : OdbObject(tag), fHeader(tag), fFooter(tag), fPaper(tag) {}
  OdbObjPtr<WHeaderFooter, 1> fHeader, fFooter;
  OdbObjPtr<WPaper, 1> fPaper;
};

// Stored before the paper existed.
class WTimesheetPageOld : public OdbObject {
  ODB_DECLARE_CLASS(WTimesheetPageOld)
public:
  WTimesheetPageOld() = default;
  explicit WTimesheetPageOld(OdbVtblTag tag) : OdbObject(tag), fHeader(tag), fFooter(tag) {}
  // Two pointers after the 12-byte base make 20 bytes, four fewer than WTodoPage with its paper
  // pointer.
  OdbObjPtr<WHeaderFooter, 1> fHeader, fFooter;
};

class WCustomView : public OdbObject {
  ODB_DECLARE_CLASS(WCustomView)
public:
  WCustomView() = default;
  explicit WCustomView(OdbVtblTag tag) : OdbObject(tag), fValues(tag) {}
  OdbString fName;
  std::uint8_t fShowTasks = 0;
  std::uint32_t fTreeFlags = 0;
  std::uint8_t fShowGantt = 0;
  std::uint32_t fGanttFlags = 0, fColumnCount = 0;
  OdbVector<std::uint32_t> fValues;
  // The view type and the reserved number come after the vector, so the vector's own size is part
  // of their offset.
  std::uint8_t fViewType = 0;
  std::uint32_t fReserved = 0;
};

// Stored before the second list existed.
class WCustomViewsOld : public OdbObject {
  ODB_DECLARE_CLASS(WCustomViewsOld)
public:
  // The vector is built with 1 in the default constructor, which make() uses, and from the tag in
  // the other.
  WCustomViewsOld() : fViews(1) {}
  explicit WCustomViewsOld(OdbVtblTag tag) : OdbObject(tag), fViews(tag) {}
  OdbObjPtrVector<WCustomView> fViews;
};

// ---- layouts of one set or two ----

// Root versions 0 (set A) and 1 (set B): no settings objects, no build stamps.
class WRootOld : public DatabaseRoot {
  ODB_DECLARE_CLASS(WRootOld)
public:
  WRootOld() = default;
  explicit WRootOld(OdbVtblTag tag) : DatabaseRoot(tag), fList(tag), fCertificate(tag), fReport(tag) {}
  OdbObjPtr<OdbObject, 1> fList;
  OdbObjPtr<OdbObject, 0> fCertificate;
  // Holds an object id as a plain number, not a persistent pointer, so the root keeps no reference
  // to the object it names.
  std::uint32_t fLegacyCacheId = 0;
  std::uint16_t fReserved = 0;
  OdbObjPtr<OdbObject, 0> fReport;
};

// Desktop versions 0 (A) and 1 (B): no organisation-structure state.
class WDesktopOld : public OdbObject {
  ODB_DECLARE_CLASS(WDesktopOld)
public:
  WDesktopOld() = default;
  explicit WDesktopOld(OdbVtblTag tag)
      : OdbObject(tag), fSaved(tag), fMain(tag), fRecent(tag), fStyles(tag) {}
  // Default-built here, unlike the vectors in WTodoForm and WCustomViewsOld. Set B rebuilds it
  // with 1 before appending.
  OdbObjPtrVector<WFormDisplayOptions> fSaved;
  OdbObjPtr<WMainFormDisplayOptions, 1> fMain;
  OdbVector<std::uint32_t> fRecent;
  OdbVector<std::uint16_t> fStyles;
};

// Display versions 0 (A) and 2 (B): up to the Gantt colour list.
class WDisplayOld : public OdbObject {
  ODB_DECLARE_CLASS(WDisplayOld)
public:
  WDisplayOld() = default;
  explicit WDisplayOld(OdbVtblTag tag) : OdbObject(tag), fLevels(tag), fGantt(tag) {}
  // Kept as raw zero bytes, since the writer needs the space the fonts take but not their
  // contents. The same holds for fColumns below.
  std::uint8_t fFonts[4 * 73] = {};
  std::uint8_t fGridFlags = 0, fGridFlags2 = 0;
  std::uint32_t fReservedColour = 0, fTaskColour = 0;
  // The fixed array of seven colours and the fGantt vector exist side by side in this layout. Set
  // A fills the array alone, while set B fills both with different numbers.
  std::uint32_t fOldGantt[7] = {};
  std::uint8_t fColumns[30] = {};
  std::int32_t fColumnCount = 0, fProjectViewIndex = 0;
  OdbVector<std::uint32_t> fLevels;
  OdbVector<std::uint32_t> fGantt;
};

// Profile options version 4 (A): no to-do list options, no view flags.
class WProfile4 : public OdbObject {
  ODB_DECLARE_CLASS(WProfile4)
public:
  WProfile4() = default;
  explicit WProfile4(OdbVtblTag tag) : OdbObject(tag), fPrinting(tag) {}
  // Follows the field order of the current ProfileOptions as far as fReserved3, so the two images
  // agree up to that point.
  std::uint32_t fGoOffline = 0;
  std::uint8_t fConnect = 0;
  std::int32_t fRefresh = 0;
  std::uint8_t fBehaviour = 0, fDesktop = 0;
  std::uint8_t fReserved1[16] = {};
  std::uint8_t fReserved2 = 0, fState = 0;
  OdbObjPtr<OdbObject, 1> fPrinting;
  std::uint32_t fReserved3[3] = {};
};

// Profile options version 7 (B): today's layout.
class WProfile7 : public WProfile4 {
  ODB_DECLARE_CLASS(WProfile7)
public:
  WProfile7() = default;
  explicit WProfile7(OdbVtblTag tag) : WProfile4(tag), fTodo(tag) {}
  OdbObjPtr<WTodoListOptions, 1> fTodo;
  std::uint8_t fView = 0;
};

// Printing options versions 0 (A) and 1 (C): three page sets.
class WPrintingOld : public OdbObject {
  ODB_DECLARE_CLASS(WPrintingOld)
public:
  WPrintingOld() = default;
  explicit WPrintingOld(OdbVtblTag tag) : OdbObject(tag), fProject(tag), fTodo(tag), fTimesheet(tag) {}
  // The pointers are typed as OdbObject, so set A can attach the old page layouts and set C the
  // classes from DbPageProps.h.
  OdbObjPtr<OdbObject, 1> fProject, fTodo, fTimesheet;
};

// Printing options version 3 (B): today's layout.
class WPrintingFull : public OdbObject {
  ODB_DECLARE_CLASS(WPrintingFull)
public:
  WPrintingFull() = default;
  explicit WPrintingFull(OdbVtblTag tag)
      : OdbObject(tag), fProject(tag), fTodo(tag), fTimesheet(tag), fReport(tag), fApprovals(tag) {}
  // The first three pointers sit where WPrintingOld has them, and the report and approvals pages
  // follow, 24 to 32 bytes.
  OdbObjPtr<OdbObject, 1> fProject, fTodo, fTimesheet, fReport, fApprovals;
};

#pragma pack(pop)

static_assert(sizeof(WFormDisplayOptions) == 29 && sizeof(WMainFormDisplayOptions) == 34);
static_assert(sizeof(WTreeGridCol) == 29 && sizeof(WTodoForm) == 72 && sizeof(WTodoListOptions) == 24);
static_assert(sizeof(WHeaderFooter) == 56 && sizeof(WProjectHF) == 58 && sizeof(WPaper) == 33);
static_assert(sizeof(WProjectPage) == 25 && sizeof(WTodoPage) == 24 && sizeof(WTimesheetPageOld) == 20);
static_assert(sizeof(WCustomView) == 47 && sizeof(WCustomViewsOld) == 25);
static_assert(sizeof(WRootOld) == 36 && sizeof(WDesktopOld) == 53 && sizeof(WDisplayOld) == 404);
static_assert(sizeof(WProfile4) == 57 && sizeof(WProfile7) == 62);
static_assert(sizeof(WPrintingOld) == 24 && sizeof(WPrintingFull) == 32);

// Gives every class here the same last four registration arguments, so the lines below differ in
// type, name, parent and version alone.
#define LEGACY_CLASS(Type, name, parent, version) \
  ODB_REGISTER_CLASS_EX(Type, name, parent, version, nullptr, nullptr, 100, 0)

// Classes shared by the sets register under fixed names. Where two layouts claim one name, the
// running set decides: in set A, WProfile4 is "ProfileOptions" version 4 and WProfile7 takes
// "ProfileOptions@B", in set B it is the other way round, and in set C both are hidden. Two
// classes must not end up with the same real name in one run.
LEGACY_CLASS(WFormDisplayOptions, "FormDisplayOptions", "OdbObject", 0)
LEGACY_CLASS(WMainFormDisplayOptions, "MainFormDisplayOptions", "FormDisplayOptions", 0)
LEGACY_CLASS(WTreeGridCol, "TreeGridColDisplayOptions", "OdbObject", 0)
LEGACY_CLASS(WTodoForm, "TodoFormDisplayOptions", "FormDisplayOptions", 0)
LEGACY_CLASS(WTodoListOptions, "TodoListOptions", "OdbObject", 0)
LEGACY_CLASS(WHeaderFooter, "PageHeaderFooter", "OdbObject", 2)
LEGACY_CLASS(WProjectHF, "ProjectPageHeaderFooter", "PageHeaderFooter", 0)
LEGACY_CLASS(WTodoHF, "TodoPageHeaderFooter", "PageHeaderFooter", 0)
LEGACY_CLASS(WTimesheetHF, "TimesheetPageHeaderFooter", "PageHeaderFooter", 0)
LEGACY_CLASS(WPaper, "PaperProperties", "OdbObject", 0)
LEGACY_CLASS(WProjectPage, "ProjectPageProperties", "OdbObject", 0)
LEGACY_CLASS(WTodoPage, "TodoPageProperties", "OdbObject", 0)
LEGACY_CLASS(WTimesheetPageOld, "TimesheetPageProperties", "OdbObject", 0)
LEGACY_CLASS(WCustomView, "CustomView", "OdbObject", 0)
LEGACY_CLASS(WCustomViewsOld, "CustomViews", "OdbObject", 0)
LEGACY_CLASS(WRootOld, named("AB", "ClientDatabaseRoot", "ClientDatabaseRoot@AB"), "DatabaseRoot", versionFor(0, 1))
LEGACY_CLASS(WDesktopOld, named("AB", "ProfileDesktop", "ProfileDesktop@AB"), "OdbObject", versionFor(0, 1))
LEGACY_CLASS(WDisplayOld, named("AB", "DisplayOptions", "DisplayOptions@AB"), "OdbObject", versionFor(0, 2))
LEGACY_CLASS(WProfile4, named("A", "ProfileOptions", "ProfileOptions@A"), "OdbObject", 4)
LEGACY_CLASS(WProfile7, named("B", "ProfileOptions", "ProfileOptions@B"), "OdbObject", 7)
LEGACY_CLASS(WPrintingOld, named("AC", "PrintingOptions", "PrintingOptions@AC"), "OdbObject", versionFor(0, 1))
LEGACY_CLASS(WPrintingFull, named("B", "PrintingOptions", "PrintingOptions@B"), "OdbObject", 3)

// ---- the databases ----

namespace {

using Facts = std::map<std::string, std::uint32_t>;

// Creates the object in the given storage through the operator new that takes a storage pointer,
// then runs the default constructor, so the defaults of the layout classes apply.
template <class T>
T* make(OdbStorage& s) {
  return new (&s) T();
}

// HF must be one of the variant classes, because fFlag1 and fFlag2 are set as well. The flag value
// is split by bit: 5 gives date 1, user 0, page 1.
template <class HF>
HF* headerFooter(OdbStorage& s, const char* text, std::uint8_t flags, std::uint8_t alignment, std::uint32_t colour,
                 std::uint8_t flag1, std::uint8_t flag2) {
  auto* hf = make<HF>(s);
  hf->fDateTime = flags & 1;
  hf->fUser = (flags >> 1) & 1;
  hf->fPage = (flags >> 2) & 1;
  hf->fAlignment = alignment;
  hf->fText = text;
  LogFontDescription font;
  // Height and face name depend on the arguments, so fonts can be traced to their owner: "Head P"
  // with alignment 2 gets height -22 and the face "Face Head P".
  font.height = -20 - alignment;
  font.weight = 700;
  font.italic = 1;
  font.faceName = std::string("Face ") + text;
  hf->fFont.setLogFont(font);
  hf->fColour = colour;
  hf->fFlag1 = flag1;
  hf->fFlag2 = flag2;
  return hf;
}

WPaper* paper(OdbStorage& s, std::uint16_t size, std::uint16_t orientation, std::int32_t margin, std::uint8_t flags) {
  auto* p = make<WPaper>(s);
  p->fSize = size;
  p->fOrientation = orientation;
  // Spreads one number over four distinct margins: 10 becomes 10, 20, 30, 40.
  for (int i = 0; i < 4; ++i) p->fMargins[i] = margin * (i + 1);
  p->fFlags = flags;
  return p;
}

// Columns are appended in the order of the ids, with the same width, caption and flags for all.
// The shown count is stored as given, independent of the number of columns, and flags goes to
// fCaptionFlags, leaving fFlags at 0.
WTodoForm* todoForm(OdbStorage& s, std::initializer_list<std::uint32_t> ids, std::uint32_t shown, std::uint8_t flags) {
  auto* form = make<WTodoForm>(s);
  for (std::uint32_t id : ids) {
    auto* column = make<WTreeGridCol>(s);
    column->fId = id;
    column->fWidth = 50;
    column->fCaption = "old";
    column->fFlags = 9;
    form->fColumns.append(column);
  }
  form->fShown = shown;
  form->fCaptionFlags = flags;
  return form;
}

// The old root has no fields for settings objects, so each settings object is stored under a named
// root. Profile and printing options are separate here: the profile's own fPrinting stays unset.
// The values mostly differ from the current defaults, so a field that was not carried over stands
// out.
void writeSetA(OdbStorage& s, Facts& facts) {
  // Any stored object would do here, as the root needs just an id to remember. Both ids go into
  // the facts for a later comparison.
  auto* cache = make<WTodoListOptions>(s);
  auto* root = make<WRootOld>(s);
  root->fLegacyCacheId = cache->getId();
  s.setRoot(root);
  facts["root"] = root->getId();
  facts["cache"] = cache->getId();

  auto* desktop = make<WDesktopOld>(s);
  // The order 7, 3 is neither ascending nor a default, so sorting or reversing the list would be
  // noticed.
  desktop->fRecent.pushBack(7);
  desktop->fRecent.pushBack(3);
  desktop->fStyles.pushBack(1);
  s.setNamedRoot("desktop", desktop);

  auto* display = make<WDisplayOld>(s);
  // Colours 1 to 7 go into the fixed array and the fGantt vector stays empty, the state in which
  // the array is the one source of colours.
  for (std::uint32_t i = 0; i < 7; ++i) display->fOldGantt[i] = i + 1;
  display->fProjectViewIndex = 3;
  display->fTaskColour = 0x80000005;
  s.setNamedRoot("display", display);

  auto* profile = make<WProfile4>(s);
  // In terms of today's constants, 0x05 is asking before connecting plus periodic refresh, 0x11 is
  // refreshing a project on open plus task properties on add, and 0x04 is refreshing before a
  // report.
  profile->fGoOffline = 90000;
  profile->fConnect = 0x05;
  profile->fRefresh = 9;
  profile->fBehaviour = 0x11;
  profile->fDesktop = 0x04;
  profile->fState = 0x02;
  s.setNamedRoot("profile", profile);

  auto* printing = make<WPrintingOld>(s);
  auto* project = make<WProjectPage>(s);
  // The texts, flags, alignments and colours differ between the six headers and footers, so one
  // that ends up on the wrong page can be recognised.
  project->fHeader = headerFooter<WProjectHF>(s, "Head P", 5, 2, 0x112233, 1, 0);
  project->fFooter = headerFooter<WProjectHF>(s, "Foot P", 2, 1, 0x445566, 0, 1);
  project->fPaper = paper(s, 1, 1, 10, 1);
  project->fExtra = 7;
  auto* todo = make<WTodoPage>(s);
  todo->fHeader = headerFooter<WTodoHF>(s, "Head T", 1, 0, 0x010203, 1, 1);
  todo->fFooter = headerFooter<WTodoHF>(s, "Foot T", 4, 2, 0x040506, 0, 0);
  todo->fPaper = paper(s, 5, 2, 3, 0);
  auto* timesheet = make<WTimesheetPageOld>(s);
  timesheet->fHeader = headerFooter<WTimesheetHF>(s, "Head S", 0, 1, 0x070809, 0, 1);
  timesheet->fFooter = headerFooter<WTimesheetHF>(s, "Foot S", 7, 0, 0x0A0B0C, 1, 0);
  printing->fProject = project;
  printing->fTodo = todo;
  printing->fTimesheet = timesheet;
  s.setNamedRoot("printing", printing);
  // Records the ids of the three pages and their eight parts. The casts give the list one element
  // type. The key contains the id itself, so object 12 gives the line "legacy12 12" and no two
  // objects share a key. The timesheet page contributes no paper, as its layout has none.
  for (OdbObject* legacy : {static_cast<OdbObject*>(project), static_cast<OdbObject*>(todo),
                            static_cast<OdbObject*>(timesheet), static_cast<OdbObject*>(project->fHeader.get()),
                            static_cast<OdbObject*>(project->fFooter.get()), static_cast<OdbObject*>(project->fPaper.get()),
                            static_cast<OdbObject*>(todo->fHeader.get()), static_cast<OdbObject*>(todo->fFooter.get()),
                            static_cast<OdbObject*>(todo->fPaper.get()), static_cast<OdbObject*>(timesheet->fHeader.get()),
                            static_cast<OdbObject*>(timesheet->fFooter.get())})
    facts["legacy" + std::to_string(legacy->getId())] = legacy->getId();

  auto* views = make<WCustomViewsOld>(s);
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  // The views differ in what they show: Alpha has tasks and Gantt, Beta Gantt alone, Gamma tasks
  // alone. Numbers follow the index, so Beta gets tree flags 2, Gantt flags 4, column count 6 and
  // reserved value 12.
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto* view = make<WCustomView>(s);
    view->fName = names[i];
    view->fShowTasks = i != 1;
    view->fTreeFlags = i + 1;
    view->fShowGantt = i != 2;
    view->fGanttFlags = 2 * (i + 1);
    view->fColumnCount = 5 + i;
    view->fValues.pushBack(99);
    view->fViewType = 9;
    view->fReserved = 11 + i;
    views->fViews.append(view);
    facts[std::string("view") + std::to_string(i)] = view->getId();
  }
  s.setNamedRoot("customviews", views);

  // The first form has four columns but a shown count of 2, and its ids are out of order and
  // include 0. The second has three columns and a shown count of 1.
  s.setNamedRoot("todoform1", todoForm(s, {2, 40, 0, 7}, 2, 1));
  s.setNamedRoot("todoform2", todoForm(s, {5, 6, 7}, 1, 0));
}

// Unlike set A, the profile here holds its printing and to-do options through its own pointers, so
// these two need no named root. Their ids are recorded as facts.
void writeSetB(OdbStorage& s, Facts& facts) {
  auto* cache = make<WTodoListOptions>(s);
  auto* root = make<WRootOld>(s);
  root->fLegacyCacheId = cache->getId();
  s.setRoot(root);
  facts["cache"] = cache->getId();

  auto* desktop = make<WDesktopOld>(s);
  // Builds the vector anew in place, with 1 instead of the default. It has to happen while the
  // vector is still empty: the old contents are not destroyed first, and entries appended earlier
  // would be lost.
  new (&desktop->fSaved) OdbObjPtrVector<WFormDisplayOptions>(1);
  auto* saved = make<WFormDisplayOptions>(s);
  saved->fHeight = 77;
  desktop->fSaved.append(saved);
  auto* main = make<WMainFormDisplayOptions>(s);
  // Top, left, height and width get four different numbers, so swapped fields are visible.
  main->fTop = 1;
  main->fLeft = 2;
  main->fHeight = 3;
  main->fWidth = 4;
  main->fFlags = 3;
  desktop->fMain = main;
  desktop->fRecent.pushBack(4);
  for (int i = 0; i < 24; ++i) desktop->fStyles.pushBack(2);
  s.setNamedRoot("desktop", desktop);
  facts["saved"] = saved->getId();
  facts["main"] = main->getId();

  auto* display = make<WDisplayOld>(s);
  for (std::uint32_t i = 0; i < 7; ++i) display->fOldGantt[i] = i + 1;
  display->fLevels.pushBack(0x111);
  // The vector gets eight colours, 10 to 17, one more than the array's seven, and the ranges do
  // not overlap, so the origin of a colour can be told from its value.
  for (std::uint32_t i = 0; i < 8; ++i) display->fGantt.pushBack(10 + i);
  display->fProjectViewIndex = 4;
  s.setNamedRoot("display", display);
  // A second display with just three entries, 10 to 12, covers a vector shorter than the array. It
  // has its own named root so both cases fit in one database.
  auto* shortGantt = make<WDisplayOld>(s);
  for (std::uint32_t i = 0; i < 7; ++i) shortGantt->fOldGantt[i] = i + 1;
  for (std::uint32_t i = 0; i < 3; ++i) shortGantt->fGantt.pushBack(10 + i);
  s.setNamedRoot("display-short", shortGantt);

  auto* profile = make<WProfile7>(s);
  // Two minutes in milliseconds. The connect flags hold the ask-before-connecting bit alone, so
  // the idle bit, which is on by default, is stored as off.
  profile->fGoOffline = 120000;
  profile->fConnect = 0x01;
  profile->fRefresh = 30;
  profile->fBehaviour = 0x01;
  profile->fDesktop = 0;
  profile->fState = 0x03;
  profile->fView = 0x02;
  auto* printing = make<WPrintingFull>(s);
  // The pages come from the classes of DbPageProps.h instead of the old layouts above, and the
  // report and approvals pages use the common base class directly.
  printing->fProject = new (&s) DBProjectPageProperties(0);
  printing->fTodo = new (&s) DBTodoPageProperties(0);
  printing->fTimesheet = new (&s) DBTimesheetPageProperties(0);
  printing->fReport = new (&s) DBPageProperties(0);
  printing->fApprovals = new (&s) DBPageProperties(0);
  profile->fPrinting = printing;
  auto* todo = make<WTodoListOptions>(s);
  todo->fNotification = 0xAA;
  todo->fApproval = 0xBB;
  // View indexes are stored plus one, so 2 stands for the entry at index 1.
  todo->fIndex = 2;
  profile->fTodo = todo;
  s.setNamedRoot("profile", profile);
  facts["printing"] = printing->getId();
  facts["todo"] = todo->getId();
}

// Sets no database root and stores nothing but the printing options with three pages, under a
// named root. The three page ids are recorded so a reader can check that the same objects are
// still in place.
void writeSetC(OdbStorage& s, Facts& facts) {
  auto* printing = make<WPrintingOld>(s);
  auto* project = new (&s) DBProjectPageProperties(0);
  auto* todo = new (&s) DBTodoPageProperties(0);
  auto* timesheet = new (&s) DBTimesheetPageProperties(0);
  printing->fProject = project;
  printing->fTodo = todo;
  printing->fTimesheet = timesheet;
  s.setNamedRoot("printing", printing);
  facts["project"] = project->getId();
  facts["todo"] = todo->getId();
  facts["timesheet"] = timesheet->getId();
}

}  // namespace

// The exit code tells the caller which step failed: 2 for usage, 3 for opening, 4 for an unknown
// set letter, 5 for closing and 6 for an exception. An unknown letter returns before the commit.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  try {
    OdbStorage storage(Vexil::String::String((folder + "/main").c_str()), 5000000, true, 8);
    if (!storage.open()) return 3;
    Facts facts;
    switch (legacySet()) {
      case 'A':
        writeSetA(storage, facts);
        break;
      case 'B':
        writeSetB(storage, facts);
        break;
      case 'C':
        writeSetC(storage, facts);
        break;
      default:
        return 4;
    }
    // The order matters: commit, then close, then the facts. A run that fails earlier writes no
    // facts file, so new facts go with a database that reported a successful close.
    storage.commit();
    if (storage.close() != 1) return 5;
    std::ofstream out(folder + "/facts.txt");
    // The map sorts by name as text, so the order does not follow creation and "legacy10" comes
    // before "legacy9".
    for (const auto& [name, id] : facts) out << name << ' ' << id << '\n';
  } catch (const std::exception& e) {
    std::fprintf(stderr, "legacy writer: %s\n", e.what());
    return 6;
  }
  return 0;
}
