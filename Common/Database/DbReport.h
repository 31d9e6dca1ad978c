// Stored designs of table reports (title, iterator tree, columns, fonts and
// colours, time frame, the group allowed to use it) and of project summary
// reports (positioned labels and details). All designs hang in two lists of
// the common root and are shared by every user; the report run reads them
// and the designers edit them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "DbAccounts.h"
#include "DbPageProps.h"
#include "SharedLists.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"

class Account;
class AccountGroup;
class IterReportDesign;
class IterReportDesignNode;
class SummaryReportDesign;

#pragma pack(push, 1)

class IterReportDesignList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(IterReportDesignList)

public:
  // Empty, in group g; see create.
  explicit IterReportDesignList(std::uint32_t g) : SyncObject(g) {}
  // In a new group of its own.
  static IterReportDesignList* create(Vexil::Odb::OdbStorage* storage);
  explicit IterReportDesignList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fDesigns(tag) {}
  ~IterReportDesignList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fDesigns.size(); }
  // Null for a design that an upgrade dropped.
  IterReportDesign* at(std::uint32_t index) const;
  void append(IterReportDesign* design) { fDesigns.append(design, true); }
  void removeAt(std::uint32_t index) { fDesigns.removeAt(index, true); }
  void swap(std::uint32_t i, std::uint32_t j) { fDesigns.swap(i, j); }

private:
  friend struct ReportLayout;
  Vexil::Sync::SyncPtrVector<IterReportDesign, 1> fDesigns;
};

class IterReportDesignColumns : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(IterReportDesignColumns)

public:
  static constexpr std::uint32_t kClassVersion = 2;

  // No columns, the default GUI font, white.
  explicit IterReportDesignColumns(std::uint32_t g);
  explicit IterReportDesignColumns(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fColumns(tag) {}
  ~IterReportDesignColumns() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fColumns.size(); }
  IterReportDesignColumn* at(std::uint32_t index) const { return fColumns.at(index); }
  // Into the set's group.
  void append(IterReportDesignColumn* column) { fColumns.append(column, true); }
  void clear() { fColumns.clear(); }
  LogFontDescription headerFont() const { return fHeaderFont.getLogFont(); }
  void setHeaderFont(const LogFontDescription& font);
  std::int32_t headerColor() const { return fHeaderColor; }
  void setHeaderColor(std::int32_t color);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ReportLayout;
  Vexil::Sync::SyncPtrVector<IterReportDesignColumn, 1> fColumns;
  DbLogFont fHeaderFont;
  std::int32_t fHeaderColor;
};

class IterReportDesignNode : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(IterReportDesignNode)

public:
  static constexpr std::uint32_t kClassVersion = 1;

  // No group, iterator 0, no children, the default GUI font, white.
  IterReportDesignNode();
  explicit IterReportDesignNode(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fChildren(tag) {}
  ~IterReportDesignNode() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::int16_t iteratorIndex() const { return fIteratorIndex; }
  void setIteratorIndex(std::int16_t index);
  std::uint32_t childCount() const { return fChildren.size(); }
  IterReportDesignNode* childAt(std::uint32_t index) const { return fChildren.at(index); }
  // Into the node's group.
  void appendChild(IterReportDesignNode* child) { fChildren.append(child, true); }
  void clearChildren() { fChildren.clear(); }
  LogFontDescription font() const { return fFont.getLogFont(); }
  void setFont(const LogFontDescription& font);
  std::int32_t color() const { return fColor; }
  void setColor(std::int32_t color);

  // The node and every node below it, depth first, into g.
  void moveTreeToGroup(std::uint32_t g);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ReportLayout;
  std::int16_t fIteratorIndex;
  Vexil::Sync::SyncPtrVector<IterReportDesignNode, 1> fChildren;
  DbLogFont fFont;
  std::int32_t fColor;
};

class IterReportDesign : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(IterReportDesign)

public:
  static constexpr std::uint32_t kClassVersion = 2;
  enum TimeFrame : std::uint8_t { tfNone = 0, tfDaily, tfWeekly, tfMonthly, tfQuarterly, tfYearly, tfAll };

  // In group g; its column set in a new group of its own.
  explicit IterReportDesign(std::uint32_t g);
  explicit IterReportDesign(Vexil::Odb::OdbVtblTag tag)
      : SyncObject(tag), fColumns(tag), fRootNode(tag), fAccessGroup(tag) {}
  ~IterReportDesign() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String title() const { return fTitle.c_str(); }
  void setTitle(const char* text);
  Vexil::String::String description() const { return fDescription.c_str(); }
  void setDescription(const char* text);
  IterReportDesignColumns* columns() const { return fColumns.get(); }
  IterReportDesignNode* rootNode() const { return fRootNode.get(); }
  // Stores the node and moves it into the column set's group.
  void setRootNode(IterReportDesignNode* node);
  std::uint8_t timeFrame() const { return fTimeFrame; }
  void setTimeFrame(std::uint8_t frame);
  LogFontDescription totalFont() const { return fTotalFont.getLogFont(); }
  void setTotalFont(const LogFontDescription& font);
  std::int32_t totalColor() const { return fTotalColor; }
  void setTotalColor(std::int32_t color);
  bool showTotalRow() const { return fShowTotalRow != 0; }
  void setShowTotalRow(bool on);
  AccountGroup* accessGroup() const { return fAccessGroup.get(); }
  void setAccessGroup(AccountGroup* group);
  // The report menu lists a design for everybody, or, with an access group,
  // for that group's members only.
  bool isListedFor(const Account* account) const;

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ReportLayout;
  friend struct ReportUpgrade;
  Vexil::Odb::OdbString fTitle;
  Vexil::Odb::OdbString fDescription;
  Vexil::Sync::SyncObjPtr<IterReportDesignColumns, 1> fColumns;
  Vexil::Sync::SyncObjPtr<IterReportDesignNode, 1> fRootNode;
  std::uint8_t fTimeFrame;
  std::uint8_t fReserved;
  DbLogFont fTotalFont;
  std::int32_t fTotalColor;
  std::uint8_t fShowTotalRow;
  Vexil::Sync::SyncObjPtr<AccountGroup, 0> fAccessGroup;
};

class SummaryReportDesignList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(SummaryReportDesignList)

public:
  // Empty, in group g; see create.
  explicit SummaryReportDesignList(std::uint32_t g) : SyncObject(g) {}
  // In a new group of its own.
  static SummaryReportDesignList* create(Vexil::Odb::OdbStorage* storage);
  explicit SummaryReportDesignList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fDesigns(tag) {}
  ~SummaryReportDesignList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fDesigns.size(); }
  SummaryReportDesign* at(std::uint32_t index) const;
  void append(SummaryReportDesign* design) { fDesigns.append(design, true); }
  void removeAt(std::uint32_t index) { fDesigns.removeAt(index, true); }
  void swap(std::uint32_t i, std::uint32_t j) { fDesigns.swap(i, j); }

private:
  friend struct ReportLayout;
  Vexil::Sync::SyncPtrVector<SummaryReportDesign, 1> fDesigns;
};

class SummaryReportDesign : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(SummaryReportDesign)

public:
  static constexpr std::uint32_t kClassVersion = 1;

  // In group g; its elements go into a new group of their own.
  explicit SummaryReportDesign(std::uint32_t g);
  explicit SummaryReportDesign(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fElements(tag), fElementGroup(tag) {}
  ~SummaryReportDesign() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String title() const { return fTitle.c_str(); }
  void setTitle(const char* text);
  Vexil::String::String description() const { return fDescription.c_str(); }
  void setDescription(const char* text);
  std::uint32_t elementCount() const { return fElements.size(); }
  SummaryReportElem* elementAt(std::uint32_t index) const { return fElements.at(index); }
  // Appends the element and moves it into the element group.
  void addElement(SummaryReportElem* element);
  // Deletes every element.
  void clearElements();
  std::uint32_t elementGroup() const { return fElementGroup.getId(); }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ReportLayout;
  friend struct ReportUpgrade;
  Vexil::Odb::OdbString fTitle;
  Vexil::Odb::OdbString fDescription;
  Vexil::Sync::SyncPtrVector<SummaryReportElem, 1> fElements;
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncGroupId, 0> fElementGroup;
};

#pragma pack(pop)

static_assert(sizeof(IterReportDesignList) == 44);
static_assert(sizeof(IterReportDesign) == 91);
static_assert(sizeof(IterReportDesignColumns) == 80);
static_assert(sizeof(IterReportDesignNode) == 82);
static_assert(sizeof(SummaryReportDesignList) == 44);
static_assert(sizeof(SummaryReportDesign) == 56);

// Rewrites the field references "#[kind,index]" (upper-case hexadecimal) of
// a stored formula: `mapIndex` answers the new index of a reference, or
// nothing when the reference names no valid field (the formula then fails).
// A '#' that starts no complete reference is copied as it stands.
std::optional<std::string> convertFormulaReferences(
    const std::string& formula,
    const std::function<std::optional<std::uint32_t>(std::uint32_t kind, std::uint32_t index)>& mapIndex);

// The stored reference text of a field: "#[%X,%X]".
std::string formulaReference(std::uint32_t kind, std::uint32_t index);
