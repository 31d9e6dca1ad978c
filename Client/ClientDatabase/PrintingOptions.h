// The user's page set-up for the five kinds of printout, and the older
// profile-local page classes that earlier builds kept: they stay registered
// so that old profiles open, and the printing options' upgrade converts
// them into the model's page classes.
#pragma once

#include <cstdint>

#include "DbPageProps.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

#pragma pack(push, 1)

class PrintingOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(PrintingOptions)

public:
  static constexpr std::uint32_t kClassVersion = 3;

  // Five page sets without a group, each footer printing the credit line.
  PrintingOptions();
  explicit PrintingOptions(Vexil::Odb::OdbVtblTag tag)
      : OdbObject(tag), fProjectPage(tag), fTodoPage(tag), fTimesheetPage(tag), fReportPage(tag),
        fApprovalsPage(tag) {}
  // Approvals, report, timesheet, to-do, project.
  ~PrintingOptions() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  DBProjectPageProperties* projectPage() const { return fProjectPage.get(); }
  DBTodoPageProperties* todoPage() const { return fTodoPage.get(); }
  DBTimesheetPageProperties* timesheetPage() const { return fTimesheetPage.get(); }
  DBPageProperties* reportPage() const { return fReportPage.get(); }
  DBPageProperties* approvalsPage() const { return fApprovalsPage.get(); }

  // 0: the legacy page sets become model page sets; 1: a report page set;
  // 2: an approvals page set.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct PrintingLayout;
  void convertLegacyPages();

  Vexil::Odb::OdbObjPtr<DBProjectPageProperties, 1> fProjectPage;
  Vexil::Odb::OdbObjPtr<DBTodoPageProperties, 1> fTodoPage;
  Vexil::Odb::OdbObjPtr<DBTimesheetPageProperties, 1> fTimesheetPage;
  Vexil::Odb::OdbObjPtr<DBPageProperties, 1> fReportPage;
  Vexil::Odb::OdbObjPtr<DBPageProperties, 1> fApprovalsPage;
};

// ---- legacy page classes (never created but by the upgrades) ----

class PageHeaderFooter : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(PageHeaderFooter)

public:
  static constexpr std::uint32_t kClassVersion = 2;

  PageHeaderFooter() = default;
  explicit PageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~PageHeaderFooter() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Flags, alignment, text, font and colour into a model header or footer.
  void convertInto(DBPageHeaderFooter& target) const;

  // Below version 2: the system's default GUI font.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct PrintingLayout;
  std::uint8_t fPrintDateTime = 0;
  std::uint8_t fPrintUserName = 0;
  std::uint8_t fPrintPageNumber = 0;
  std::uint8_t fAlignment = 0;
  Vexil::Odb::OdbString fText;
  DbLogFont fFont;
  std::uint32_t fColour = 0;
};

// The project, to-do and timesheet variants add two flags (for the project
// variant: print the project's name, print the filter).
class VariantPageHeaderFooter : public PageHeaderFooter {
public:
  VariantPageHeaderFooter() = default;
  explicit VariantPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : PageHeaderFooter(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // The base's conversion and the two flags.
  void convertInto(DBVariantPageHeaderFooter& target) const;

private:
  friend struct PrintingLayout;
  std::uint8_t fFlag1 = 0;
  std::uint8_t fFlag2 = 0;
};

class ProjectPageHeaderFooter : public VariantPageHeaderFooter {
  ODB_DECLARE_CLASS(ProjectPageHeaderFooter)
public:
  explicit ProjectPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : VariantPageHeaderFooter(tag) {}
};

class TimesheetPageHeaderFooter : public VariantPageHeaderFooter {
  ODB_DECLARE_CLASS(TimesheetPageHeaderFooter)
public:
  explicit TimesheetPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : VariantPageHeaderFooter(tag) {}
};

class TodoPageHeaderFooter : public VariantPageHeaderFooter {
  ODB_DECLARE_CLASS(TodoPageHeaderFooter)
public:
  explicit TodoPageHeaderFooter(Vexil::Odb::OdbVtblTag tag) : VariantPageHeaderFooter(tag) {}
};

// Paper size (a device-mode paper code; 9 is A4), orientation (1 portrait,
// 2 landscape), margins left, top, right, bottom, and bit 0: margins in
// hundredths of a millimetre.
class PaperProperties : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(PaperProperties)

public:
  // The default printer's paper and margins (the platform's answer), landscape.
  PaperProperties();
  explicit PaperProperties(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~PaperProperties() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint16_t paperSize() const { return fPaperSize; }
  std::uint16_t orientation() const { return fOrientation; }
  std::int32_t margin(int side) const { return fMargins[side]; }
  bool metricMargins() const { return fFlags & 1; }
  void convertInto(DBPaperProperties& target) const;

private:
  friend struct PrintingLayout;
  std::uint16_t fPaperSize = 9;
  std::uint16_t fOrientation = 2;
  std::int32_t fMargins[4] = {};
  std::uint8_t fFlags = 0;
};

// A legacy page set: header, footer and paper, each owned.
class LegacyPageProperties : public Vexil::Odb::OdbObject {
public:
  LegacyPageProperties() = default;
  explicit LegacyPageProperties(Vexil::Odb::OdbVtblTag tag)
      : OdbObject(tag), fHeader(tag), fFooter(tag), fPaper(tag) {}
  // Paper, footer, header.
  ~LegacyPageProperties() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  VariantPageHeaderFooter* header() const;
  VariantPageHeaderFooter* footer() const;
  PaperProperties* paper() const { return fPaper.get(); }
  // Header, footer and paper into the model's set; a missing part keeps the
  // set's default. The new footer prints the credit line.
  void convertInto(DBPageProperties& target) const;

  // Objects stored before the paper existed get one.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct PrintingLayout;
  Vexil::Odb::OdbObjPtr<PageHeaderFooter, 1> fHeader;
  Vexil::Odb::OdbObjPtr<PageHeaderFooter, 1> fFooter;
  Vexil::Odb::OdbObjPtr<PaperProperties, 1> fPaper;
};

class ProjectPageProperties : public LegacyPageProperties {
  ODB_DECLARE_CLASS(ProjectPageProperties)
public:
  explicit ProjectPageProperties(Vexil::Odb::OdbVtblTag tag) : LegacyPageProperties(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

private:
  friend struct PrintingLayout;
  std::uint8_t fExtra = 0;
};

class TodoPageProperties : public LegacyPageProperties {
  ODB_DECLARE_CLASS(TodoPageProperties)
public:
  explicit TodoPageProperties(Vexil::Odb::OdbVtblTag tag) : LegacyPageProperties(tag) {}
};

class TimesheetPageProperties : public LegacyPageProperties {
  ODB_DECLARE_CLASS(TimesheetPageProperties)
public:
  explicit TimesheetPageProperties(Vexil::Odb::OdbVtblTag tag) : LegacyPageProperties(tag) {}
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(PrintingOptions) == 32);
static_assert(sizeof(PageHeaderFooter) == 56 && sizeof(ProjectPageHeaderFooter) == 58 &&
              sizeof(TimesheetPageHeaderFooter) == 58 && sizeof(TodoPageHeaderFooter) == 58);
static_assert(sizeof(PaperProperties) == 33);
static_assert(sizeof(ProjectPageProperties) == 25 && sizeof(TodoPageProperties) == 24 &&
              sizeof(TimesheetPageProperties) == 24);
