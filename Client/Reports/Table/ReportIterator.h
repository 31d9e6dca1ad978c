// Report iterators: each level of a table report (organisation nodes,
// projects, accounts, tasks, to-do entries, assignments, documents) walks
// the objects below the object of the level above, offers fields and
// computes their values. The thirteen level iterators are single instances
// kept in a table whose positions report designs store.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ReportFieldTypes.h"

class QImage;
class TblCellValue;
struct PrintableValue;
struct RepIterColumnDesign;

namespace Vexil::Odb {
class OdbObject;
}

class RepIterClass {
public:
  using Object = Vexil::Odb::OdbObject;
  using ValueDescr = ReportValueDescr;

  // One iteration under one context; each iterator extends it.
  struct IterPos {
    IterPos() = default;
    virtual ~IterPos() = default;
    // The object the last step returned.
    Object* fObject = nullptr;
    // The object matched against a selection; null means fObject.
    Object* fKey = nullptr;
    // The next element of the manual list (manual-list mode).
    std::uint32_t fListIndex = 0;
  };

  virtual ~RepIterClass() = default;

  // The context is the object of the level above (null for a root level);
  // `level` is the display level of the first row.
  virtual IterPos* createIterPos(Object* context, std::int32_t level) = 0;
  virtual bool next(Object*& out, IterPos* pos, std::int32_t& level) = 0;
  // False when the level has no such field (the cell stays empty).
  virtual bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) = 0;
  virtual bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                         std::vector<TblCellValue>& row) = 0;
  virtual void getImage(Object* object, TblCellValue& cell) = 0;
  virtual std::int32_t getIndent(IterPos* pos);
  // True when filterRow is reportFilterKeepsRow itself, so that a row
  // provider may judge a row before all its cells are filled.
  virtual bool filtersByFormula() const { return false; }
};

// Base of the level iterators: the three ways a level walks its objects.
class BaseRepIter : public RepIterClass {
public:
  enum Mode : std::uint32_t { ManualList = 0, NaturalFiltered = 1, Natural = 2 };

  bool next(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                 std::vector<TblCellValue>& row) override;

  virtual std::string getName() const = 0;
  // The levels that may sit directly below this one.
  virtual void getSubIterClasses(std::vector<RepIterClass*>& out) const;
  virtual bool isRootIterator() const;
  virtual void drawIcon(QImage& bitmap) const = 0;
  // 0 org nodes, 1 projects, 2 accounts, 3 tasks, 4 to-do entries,
  // 5 assignments, 6 documents.
  virtual std::int32_t getObjectKind() const = 0;
  // Adds (never clears), so a caller may collect several levels' fields.
  virtual void getAvailableFields(std::set<IterRepAttrib>& fields) const = 0;
  virtual bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) = 0;

  // Set before each createIterPos of the level: natural order, or the run's
  // manual list of the level's kind (listed order on the first level,
  // natural order filtered by it below).
  void configure(bool firstLevel, const std::vector<Object*>* manualList);

  std::uint32_t fMode = Natural;
  std::uint8_t fStarted = 0;
  const std::vector<Object*>* fManualList = nullptr;
  std::set<const Object*> fManualSet;
};

// The stored iterator numbers: the table order must never change.
namespace ReportIterIndex {
inline constexpr std::uint16_t OrgStructIter = 0;
inline constexpr std::uint16_t AccountIter = 1;
inline constexpr std::uint16_t ProjectsByOrgStructIter = 2;
inline constexpr std::uint16_t TaskIter = 3;
inline constexpr std::uint16_t TodosByAccountIter = 4;
inline constexpr std::uint16_t AssignmentIter = 5;
inline constexpr std::uint16_t DocumentIter = 6;
inline constexpr std::uint16_t TodosByTaskIter = 7;
inline constexpr std::uint16_t ProjectsOfAccountTodosIter = 8;
inline constexpr std::uint16_t TodosGrouppedByProjectsIter = 9;
inline constexpr std::uint16_t AllProjectIter = 10;
inline constexpr std::uint16_t AccountsByProjectIter = 11;
inline constexpr std::uint16_t TodosOfAccountByProjectIter = 12;
}  // namespace ReportIterIndex

inline constexpr std::uint16_t iterClassCount = 13;
// Each level iterator puts its single instance at its index once, at start.
void registerIterClass(std::uint16_t index, RepIterClass* iterator);
// Asserts for an iterator that is not in the table.
std::uint16_t iterClassIndex(const RepIterClass* iterator);
// Asserts for an index of 13 or above (or an empty slot).
RepIterClass* iterClassAt(std::uint16_t index);
// A stored index read from a design: a user error "The report design is
// invalid" when it names no iterator, so a damaged design never reads
// outside the table.
RepIterClass* iterClassOfStoredIndex(std::int32_t index);
