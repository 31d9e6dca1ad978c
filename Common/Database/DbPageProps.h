// Page settings of printed output: header and footer texts and options (and
// their project, to-do and timesheet variants), the paper, the set joining
// them, and the persistent font record that page and report records share.
// Fonts, paper defaults and the printed date come from one platform hook: a
// fixed description on a headless server, the system's in the client (the
// client installs its hook; the model does not link the window library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_string.h"

// A font description with the fields of a Windows LOGFONT.
struct LogFontDescription {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  std::string faceName;  // at most 31 characters
  friend bool operator==(const LogFontDescription&, const LogFontDescription&) = default;
};

// The default printer's paper as the page set-up query reports it.
struct PaperDefaults {
  std::int16_t paperSize = 9;  // DEVMODE paper code; 9 = A4
  std::int32_t margins[4] = {0, 0, 0, 0};  // left, top, right, bottom
  std::uint8_t metricMargins = 0;
};

// What printing settings need of the platform. The default answers as a
// headless server does; the client installs one over the window library.
class PrintPlatform {
public:
  virtual ~PrintPlatform() = default;
  // The system's default GUI font (fixed: height -11, weight 400, "Sans Serif").
  virtual LogFontDescription defaultGuiFont() const;
  // The default printer's paper (fixed: A4, margins 0, not metric).
  virtual PaperDefaults defaultPaper() const;
  // A date and time in the locale's long date format, ", " and its short
  // time format.
  virtual std::string formatPrintTime(const Vexil::DateTime::GDateTime& time) const;

  static PrintPlatform& current();
  // Installs a platform (null: the fixed one) and forgets the paper asked so far.
  static void install(PrintPlatform* platform);
};

class DBPageProperties;

// The page set-up dialogs (built later with the report design dialogs):
// each edits a set and answers true when the user confirmed.
class PageSetupDialogs {
public:
  enum Kind { kPlain = 0, kProject = 1, kTodo = 2, kTimesheet = 3 };
  virtual ~PageSetupDialogs() = default;
  virtual bool pageSetup(DBPageProperties& set, Kind kind) = 0;

  static PageSetupDialogs* current();
  static void install(PageSetupDialogs* dialogs);
};

#pragma pack(push, 1)

// A persistent LOGFONT: five i32, eight u8 and the face name text.
class DbLogFont {
public:
  DbLogFont() = default;
  DbLogFont(const DbLogFont&) = delete;
  // Field by field (the face name as a text of the holder's storage).
  DbLogFont& operator=(const DbLogFont& source);

  LogFontDescription getLogFont() const;
  void setLogFont(const LogFontDescription& font);
  void setDefaultGuiFont() { setLogFont(PrintPlatform::current().defaultGuiFont()); }

private:
  std::int32_t fHeight;
  std::int32_t fWidth;
  std::int32_t fEscapement;
  std::int32_t fOrientation;
  std::int32_t fWeight;
  std::uint8_t fBytes[8];
  Vexil::Odb::OdbString fFaceName;
};

// A printed header or footer.
class DBPageHeaderFooter : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(DBPageHeaderFooter)

public:
  enum Alignment : std::uint8_t { alLeft = 0, alRight = 1, alCentred = 2 };

  // In group g (0: none), every flag 0, left, no text, the default GUI
  // font, black.
  explicit DBPageHeaderFooter(std::uint32_t g = 0);
  explicit DBPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~DBPageHeaderFooter() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // What the header or footer adds for the printed object; info[0] is the
  // filter in force, info[1] the name of what is printed.
  virtual std::string infoText(const std::vector<std::string>& info) const;

  bool printDateTime() const { return fPrintDateTime != 0; }
  bool printUserName() const { return fPrintUserName != 0; }
  bool printPageNumber() const { return fPrintPageNumber != 0; }
  Alignment alignment() const { return Alignment(fAlignment); }
  void setPrintDateTime(bool on);
  void setPrintUserName(bool on);
  void setPrintPageNumber(bool on);
  void setAlignment(Alignment alignment);
  Vexil::String::String customText() const { return fCustomText.c_str(); }
  void setCustomText(const char* text);
  LogFontDescription font() const { return fFont.getLogFont(); }
  void setFont(const LogFontDescription& font);
  std::int32_t color() const { return fColor; }
  void setColor(std::int32_t color);
  bool printsProductLine() const { return fPrintProductLine != 0; }
  void setPrintProductLine(bool on);

private:
  friend struct PagePropsLayout;
  static void copyFields(DBPageHeaderFooter* d, DBPageHeaderFooter* s);

  std::uint8_t fPrintDateTime;
  std::uint8_t fPrintUserName;
  std::uint8_t fPrintPageNumber;
  std::uint8_t fAlignment;
  Vexil::Odb::OdbString fCustomText;
  DbLogFont fFont;
  std::int32_t fColor;
  std::uint8_t fPrintProductLine;
};

// The variants add whether the printed object's name and filter are shown.
class DBVariantPageHeaderFooter : public DBPageHeaderFooter {
public:
  explicit DBVariantPageHeaderFooter(std::uint32_t g = 0) : DBPageHeaderFooter(g) {}
  explicit DBVariantPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : DBPageHeaderFooter(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  bool printName() const { return fPrintName != 0; }
  bool printFilters() const { return fPrintFilters != 0; }
  void setPrintName(bool on);
  void setPrintFilters(bool on);

private:
  friend struct PagePropsLayout;
  std::uint8_t fPrintName;
  std::uint8_t fPrintFilters;
};

class DBProjectPageHeaderFooter : public DBVariantPageHeaderFooter {
  ODB_DECLARE_CLASS(DBProjectPageHeaderFooter)
public:
  explicit DBProjectPageHeaderFooter(std::uint32_t g = 0) : DBVariantPageHeaderFooter(g) {}
  explicit DBProjectPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : DBVariantPageHeaderFooter(tag) {}
  std::string infoText(const std::vector<std::string>& info) const override;
};

class DBTodoPageHeaderFooter : public DBVariantPageHeaderFooter {
  ODB_DECLARE_CLASS(DBTodoPageHeaderFooter)
public:
  explicit DBTodoPageHeaderFooter(std::uint32_t g = 0) : DBVariantPageHeaderFooter(g) {}
  explicit DBTodoPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : DBVariantPageHeaderFooter(tag) {}
  std::string infoText(const std::vector<std::string>& info) const override;
};

class DBTimesheetPageHeaderFooter : public DBVariantPageHeaderFooter {
  ODB_DECLARE_CLASS(DBTimesheetPageHeaderFooter)
public:
  explicit DBTimesheetPageHeaderFooter(std::uint32_t g = 0) : DBVariantPageHeaderFooter(g) {}
  explicit DBTimesheetPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : DBVariantPageHeaderFooter(tag) {}
  std::string infoText(const std::vector<std::string>& info) const override;
};

// The paper and its margins.
class DBPaperProperties : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(DBPaperProperties)

public:
  // The process's paper defaults (asked of the platform once), landscape.
  explicit DBPaperProperties(std::uint32_t g = 0);
  explicit DBPaperProperties(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~DBPaperProperties() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::int16_t paperSize() const { return fPaperSize; }
  // 1 portrait, 2 landscape.
  std::int16_t orientation() const { return fOrientation; }
  // 0 left, 1 top, 2 right, 3 bottom.
  std::int32_t margin(int side) const { return fMargins[side]; }
  // 1: margins in hundredths of a millimetre; 0: in thousandths of an inch.
  bool metricMargins() const { return fMetricMargins != 0; }
  void setPaper(std::int16_t paperSize, std::int16_t orientation);
  void setMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, bool metric);

private:
  friend struct PagePropsLayout;
  static void copyFields(DBPaperProperties* d, const DBPaperProperties* s);
  std::int16_t fPaperSize;
  std::int16_t fOrientation;
  std::int32_t fMargins[4];
  std::uint8_t fMetricMargins;
};

// One page set: header, footer and paper, all in the set's group.
class DBPageProperties : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(DBPageProperties)

public:
  // A paper record and, unless noHeaderFooter, a centred header and a
  // right-aligned footer with date, user and page number.
  explicit DBPageProperties(std::uint32_t g = 0, bool noHeaderFooter = false);
  explicit DBPageProperties(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fHeader(tag), fFooter(tag), fPaper(tag) {}
  ~DBPageProperties() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // The set-up dialog of the set's kind; true when the user confirmed.
  // False at once when no dialog exists (the server build, or before the
  // client installed its dialogs).
  virtual bool pageSetup();

  DBPageHeaderFooter* header() const { return fHeader.get(); }
  DBPageHeaderFooter* footer() const { return fFooter.get(); }
  DBPaperProperties* paper() const { return fPaper.get(); }

protected:
  virtual PageSetupDialogs::Kind kind() const { return PageSetupDialogs::kPlain; }
  // The variants' header (name, filters, centred) and footer (date, user,
  // right-aligned, and the page number when asked).
  void createVariantHeaderFooter(DBVariantPageHeaderFooter* header, DBVariantPageHeaderFooter* footer,
                                 bool footerPageNumber);

private:
  friend struct PagePropsLayout;
  Vexil::Odb::OdbObjPtr<DBPageHeaderFooter, 1> fHeader;
  Vexil::Odb::OdbObjPtr<DBPageHeaderFooter, 1> fFooter;
  Vexil::Odb::OdbObjPtr<DBPaperProperties, 1> fPaper;
};

class DBProjectPageProperties : public DBPageProperties {
  ODB_DECLARE_CLASS(DBProjectPageProperties)
public:
  explicit DBProjectPageProperties(std::uint32_t g = 0);
  explicit DBProjectPageProperties(Vexil::Odb::OdbVtblTag tag) : DBPageProperties(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  bool stretchGanttToPage() const { return fStretchGanttToPage != 0; }
  void setStretchGanttToPage(bool on);

protected:
  PageSetupDialogs::Kind kind() const override { return PageSetupDialogs::kProject; }

private:
  friend struct PagePropsLayout;
  std::uint8_t fStretchGanttToPage;
};

class DBTodoPageProperties : public DBPageProperties {
  ODB_DECLARE_CLASS(DBTodoPageProperties)
public:
  explicit DBTodoPageProperties(std::uint32_t g = 0);
  explicit DBTodoPageProperties(Vexil::Odb::OdbVtblTag tag) : DBPageProperties(tag) {}

protected:
  PageSetupDialogs::Kind kind() const override { return PageSetupDialogs::kTodo; }
};

class DBTimesheetPageProperties : public DBPageProperties {
  ODB_DECLARE_CLASS(DBTimesheetPageProperties)
public:
  explicit DBTimesheetPageProperties(std::uint32_t g = 0);
  explicit DBTimesheetPageProperties(Vexil::Odb::OdbVtblTag tag) : DBPageProperties(tag) {}

protected:
  PageSetupDialogs::Kind kind() const override { return PageSetupDialogs::kTimesheet; }
};

#pragma pack(pop)

static_assert(sizeof(DbLogFont) == 32);
static_assert(sizeof(DBPageHeaderFooter) == 77);
static_assert(sizeof(DBProjectPageHeaderFooter) == 79 && sizeof(DBTodoPageHeaderFooter) == 79 &&
              sizeof(DBTimesheetPageHeaderFooter) == 79);
static_assert(sizeof(DBPaperProperties) == 53);
static_assert(sizeof(DBPageProperties) == 44 && sizeof(DBProjectPageProperties) == 45 &&
              sizeof(DBTodoPageProperties) == 44 && sizeof(DBTimesheetPageProperties) == 44);

// A printed string: the text, its drawing alignment (0 left, 1 centred,
// 2 right), font and colour.
struct PrintStrValue {
  std::string text;
  int alignment = 0;
  LogFontDescription font;
  std::int32_t color = 0;
};

// The text of one page's header or footer (page 0 measures it). The user is
// the model host's, the time GDateTime::now() in the platform's format.
PrintStrValue buildPrintString(const DBPageHeaderFooter& headerFooter, const std::vector<std::string>& info,
                               int pageNumber);
