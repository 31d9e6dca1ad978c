// Lists, folders and records that hang below the common root or below the
// people-and-records model: their images (the storage and wire format),
// the defaults set here, ownership and destruction. What they mean is the
// people-and-records model's.
#pragma once

#include <cstdint>

#include "DatabaseBase.h"
#include "PackedValues.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

class AccountExtraParamDescr;
class Project;
class TaskTreeNode;
class DocTemplate;

#pragma pack(push, 1)

// Older databases' lists and folders: kept readable, destroyable and
// transferable; nothing here creates them.
class ProjectList : public MutableSyncObject {
  ODB_DECLARE_CLASS(ProjectList)

public:
  // Tests and conversions only.
  ProjectList() = default;
  explicit ProjectList(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fProjects(tag) {}
  // Deletes the projects when the vector owns them.
  ~ProjectList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fProjects.size(); }
  std::uint32_t idAt(std::uint32_t index) const { return fProjects.idAt(index).getId(); }

private:
  friend struct SharedListsLayout;

  Vexil::Odb::OdbObjPtrVector<Project> fProjects;
};

class TaskTreeNodeList : public Vexil::Sync::SyncObjPtrVector<TaskTreeNode> {
  ODB_DECLARE_CLASS(TaskTreeNodeList)

public:
  // Tests and conversions only.
  TaskTreeNodeList() = default;
  explicit TaskTreeNodeList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~TaskTreeNodeList() override = default;
  void copyFrom(OdbObject* source) override { SyncObjPtrVector::copyFrom(source); }
  void copyTo(OdbObject* destination) override { SyncObjPtrVector::copyTo(destination); }

};

// A named folder of tasks with sub-folders it refers to but does not own.
class TaskFolder : public Vexil::Sync::SyncObjPtrVector<TaskTreeNode> {
  ODB_DECLARE_CLASS(TaskFolder)

public:
  // Tests and conversions only.
  TaskFolder() = default;
  explicit TaskFolder(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag), fSubFolders(tag) {}
  ~TaskFolder() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  std::uint32_t subFolderCount() const { return fSubFolders.size(); }
  TaskFolder* subFolder(std::uint32_t index) const { return fSubFolders.at(index); }
  // Refers to its sub-folders; destroying the folder leaves them.
  Vexil::Odb::OdbPtrVector<TaskFolder, 0>& subFolders() { return fSubFolders; }

private:
  friend struct SharedListsLayout;

  Vexil::Odb::OdbPtrVector<TaskFolder, 0> fSubFolders;
  Vexil::Odb::OdbString fName;
};

class DocTemplateList : public Vexil::Sync::SyncObjPtrVector<DocTemplate> {
  ODB_DECLARE_CLASS(DocTemplateList)

public:
  // Tests and conversions only.
  DocTemplateList() = default;
  explicit DocTemplateList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~DocTemplateList() override = default;
  void copyFrom(OdbObject* source) override { SyncObjPtrVector::copyFrom(source); }
  void copyTo(OdbObject* destination) override { SyncObjPtrVector::copyTo(destination); }

};

class DocFolder : public Vexil::Sync::SyncObjPtrVector<DocTemplate> {
  ODB_DECLARE_CLASS(DocFolder)

public:
  // Tests and conversions only.
  DocFolder() = default;
  explicit DocFolder(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag), fSubFolders(tag) {}
  ~DocFolder() override = default;
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  std::uint32_t subFolderCount() const { return fSubFolders.size(); }
  DocFolder* subFolder(std::uint32_t index) const { return fSubFolders.at(index); }
  // Refers to its sub-folders; destroying the folder leaves them.
  Vexil::Odb::OdbPtrVector<DocFolder, 0>& subFolders() { return fSubFolders; }

private:
  friend struct SharedListsLayout;

  Vexil::Odb::OdbPtrVector<DocFolder, 0> fSubFolders;
  Vexil::Odb::OdbString fName;
};

// An element of a summary report design: four 32-bit values and a 16-bit one.
class SummaryReportElem : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(SummaryReportElem)

public:
  SummaryReportElem() = default;
  explicit SummaryReportElem(std::uint32_t g) : SyncObject(g) {}
  explicit SummaryReportElem(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~SummaryReportElem() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t value(int index) const { return fValues[index]; }
  std::uint16_t shortValue() const { return fShortValue; }

  // Geometry in pixels of the design surface; flag bit 0 marks what the
  // designers create.
  std::int32_t left() const { return std::int32_t(fValues[0]); }
  std::int32_t top() const { return std::int32_t(fValues[1]); }
  std::int32_t width() const { return std::int32_t(fValues[2]); }
  std::int32_t height() const { return std::int32_t(fValues[3]); }
  std::uint16_t flags() const { return fShortValue; }
  void setGeometry(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  void setFlags(std::uint16_t flags);

private:
  friend struct SharedListsLayout;

  std::uint32_t fValues[4];
  std::uint16_t fShortValue;
};

// An element that shows a text.
class SummaryReportTextElem : public SummaryReportElem {
  ODB_DECLARE_CLASS(SummaryReportTextElem)

public:
  SummaryReportTextElem() = default;
  explicit SummaryReportTextElem(std::uint32_t g) : SummaryReportElem(g) {}
  explicit SummaryReportTextElem(Vexil::Odb::OdbVtblTag tag) : SummaryReportElem(tag) {}
  ~SummaryReportTextElem() override = default;

  // The element's text; the kinds that show one answer it.
  virtual Vexil::String::String displayText() const { return Vexil::String::String(); }
  Vexil::String::String caption() const { return displayText(); }
};

class SummaryReportLabel : public SummaryReportTextElem {
  ODB_DECLARE_CLASS(SummaryReportLabel)

public:
  SummaryReportLabel() = default;
  explicit SummaryReportLabel(std::uint32_t g) : SummaryReportTextElem(g) {}
  explicit SummaryReportLabel(Vexil::Odb::OdbVtblTag tag) : SummaryReportTextElem(tag) {}
  ~SummaryReportLabel() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String displayText() const override { return fLabel.c_str(); }
  void setLabel(const char* text);

private:
  friend struct SharedListsLayout;
  Vexil::Odb::OdbString fLabel;
};

// A built-in detail by kind; its text is the people-and-records model's.
class SummaryReportStandardDetail : public SummaryReportTextElem {
  ODB_DECLARE_CLASS(SummaryReportStandardDetail)

public:
  SummaryReportStandardDetail() = default;
  explicit SummaryReportStandardDetail(std::uint32_t g) : SummaryReportTextElem(g) {}
  explicit SummaryReportStandardDetail(Vexil::Odb::OdbVtblTag tag) : SummaryReportTextElem(tag) {}
  ~SummaryReportStandardDetail() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  enum Detail : std::uint16_t { sdProjectName = 0, sdStartTime, sdEndTime, sdWorkingDay, sdWorkingWeek };

  std::uint16_t detailKind() const { return fDetailKind; }
  void setDetailKind(std::uint16_t detail);
  // The detail's name; the internal-error assertion outside 0 to 4.
  Vexil::String::String displayText() const override;

private:
  friend struct SharedListsLayout;
  std::uint16_t fDetailKind;
};

// A custom detail: shows the referenced descriptor's name.
class SummaryReportCustomDetail : public SummaryReportTextElem {
  ODB_DECLARE_CLASS(SummaryReportCustomDetail)

public:
  SummaryReportCustomDetail() = default;
  explicit SummaryReportCustomDetail(std::uint32_t g) : SummaryReportTextElem(g) {}
  explicit SummaryReportCustomDetail(Vexil::Odb::OdbVtblTag tag) : SummaryReportTextElem(tag), fDescr(tag) {}
  ~SummaryReportCustomDetail() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String displayText() const override;
  std::uint32_t descriptorId() const { return fDescr.getId(); }
  void setDescriptor(AccountExtraParamDescr* descr);

private:
  friend struct SharedListsLayout;
  Vexil::Sync::SyncObjPtr<AccountExtraParamDescr, 0> fDescr;
};

// A column of an iterated report design.
class IterReportDesignColumn : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(IterReportDesignColumn)

public:
  IterReportDesignColumn() = default;
  explicit IterReportDesignColumn(std::uint32_t g) : SyncObject(g) {}
  explicit IterReportDesignColumn(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~IterReportDesignColumn() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  static constexpr std::uint32_t kClassVersion = 2;
  // Flag bits: a "Total" column after the periods, a calculated column split
  // by period, and the duration format in bits 2 to 4.
  enum : std::uint8_t { kTotalColumn = 0x01, kSplitByPeriod = 0x02, kDurationFormatShift = 2 };
  enum DurationFormat : std::uint8_t { dfHoursMinutes = 0, dfDecimalHours = 1, dfDecimalDays = 2 };

  std::uint16_t firstValue() const { return fFirst; }
  Vexil::String::String firstText() const { return fFirstText.c_str(); }
  std::uint16_t secondValue() const { return fSecond; }
  std::uint8_t byteValue() const { return fByte; }
  std::uint32_t longValue() const { return fLong; }
  Vexil::String::String secondText() const { return fSecondText.c_str(); }

  // The report field kind, caption, width, flags, field index and formula.
  std::uint16_t kind() const { return fFirst; }
  Vexil::String::String caption() const { return fFirstText.c_str(); }
  std::uint16_t width() const { return fSecond; }
  std::uint8_t flags() const { return fByte; }
  std::int32_t fieldIndex() const { return std::int32_t(fLong); }
  Vexil::String::String formula() const { return fSecondText.c_str(); }
  DurationFormat durationFormat() const { return DurationFormat((fByte >> kDurationFormatShift) & 7); }
  void set(std::uint16_t kind, const char* caption, std::uint16_t width, std::uint8_t flags, std::int32_t fieldIndex,
           const char* formula);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct SharedListsLayout;
  friend struct ReportUpgrade;

  std::uint16_t fFirst;
  Vexil::Odb::OdbString fFirstText;
  std::uint16_t fSecond;
  std::uint8_t fByte;
  std::uint32_t fLong;
  Vexil::Odb::OdbString fSecondText;
};

#pragma pack(pop)

// Every size is the wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(ProjectList) == 45);
static_assert(sizeof(TaskTreeNodeList) == 45);
static_assert(sizeof(TaskFolder) == 61);
static_assert(sizeof(DocTemplateList) == 45);
static_assert(sizeof(DocFolder) == 61);
static_assert(sizeof(SummaryReportElem) == 50);
static_assert(sizeof(SummaryReportTextElem) == 50);
static_assert(sizeof(SummaryReportLabel) == 54);
static_assert(sizeof(SummaryReportStandardDetail) == 52);
static_assert(sizeof(SummaryReportCustomDetail) == 54);
static_assert(sizeof(IterReportDesignColumn) == 49);

// Keeps this unit, and so its class registrations, in every program: a
// program that only reads these classes (the server) would otherwise leave
// it out of the link and refuse the objects as unknown.
void linkSharedListClasses();
