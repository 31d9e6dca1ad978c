// The walk of a report design's tree of levels. Each design level becomes a
// RepIterNode; a node with children chains its own level with a block of its
// children (SubIter over [level, BlockIter]), so that the whole tree walks
// like one level: every next gives the next object in depth-first
// pre-order, an object first, then everything below it (the child levels in
// design order), then the next object of the same level.
//
// A position that createIterPos answers belongs to the caller. The chain and
// the block keep the positions of their inner levels themselves and answer
// a handle whose object follows the current row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ReportIterator.h"

class IterReportDesignNode;
struct ReportParams;

// The levels run one after the other under one parent object.
class BlockIter final : public RepIterClass {
public:
  IterPos* createIterPos(Object* parent, std::int32_t level) override;
  bool next(Object*& out, IterPos* position, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                 std::vector<TblCellValue>& row) override;
  void getImage(Object* object, TblCellValue& cell) override;
  std::int32_t getIndent(IterPos* position) override;

  std::vector<RepIterClass*> fClasses;

private:
  std::int32_t fCurrent = 0;
  std::uint8_t fEnded = 1;
  std::unique_ptr<IterPos> fCurPos;
  Object* fParent = nullptr;
};

// The levels nested: each object of a level is followed by the level below
// it, started under that object.
class SubIter final : public RepIterClass {
public:
  IterPos* createIterPos(Object* parent, std::int32_t level) override;
  bool next(Object*& out, IterPos* position, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                 std::vector<TblCellValue>& row) override;
  void getImage(Object* object, TblCellValue& cell) override;
  std::int32_t getIndent(IterPos* position) override;

  std::vector<RepIterClass*> fClasses;

private:
  std::vector<std::unique_ptr<IterPos>> fPositions;
  RepIterClass* fCurClass = nullptr;
  IterPos* fCurPos = nullptr;
  std::int32_t fCurLevel = 0;
  std::int32_t fRowIndent = 0;
};

class RepIterNode final : public RepIterClass {
public:
  // The design level and its subtree. A stored level number that names no
  // level raises the user error "The report design is invalid".
  RepIterNode(const IterReportDesignNode& designNode, const ReportParams& params, bool isRoot);
  ~RepIterNode() override;

  IterPos* createIterPos(Object* parent, std::int32_t level) override;
  bool next(Object*& out, IterPos* position, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  // Evaluates the run's filter formula against the finished row.
  bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                 std::vector<TblCellValue>& row) override;
  void getImage(Object* object, TblCellValue& cell) override;
  std::int32_t getIndent(IterPos* position) override;
  bool filtersByFormula() const override { return true; }

  RepIterClass* iterator() const { return fIterator; }
  const std::vector<std::unique_ptr<RepIterNode>>& children() const { return fChildren; }

private:
  RepIterClass& target() { return fChildren.empty() ? *fIterator : static_cast<RepIterClass&>(fSub); }

  std::vector<std::unique_ptr<RepIterNode>> fChildren;
  RepIterClass* fIterator = nullptr;
  std::uint8_t fIsRoot = 0;
  SubIter fSub;
  BlockIter fBlock;
  const ReportParams* fParams = nullptr;
};
