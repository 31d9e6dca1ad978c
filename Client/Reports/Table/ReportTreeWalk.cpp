/*
 * Walks a tree of design levels as one run of rows. A RepIterNode with children hands its calls to
 * a SubIter over its own level and a BlockIter of the children; a leaf passes them straight to its
 * level. createIterPos must come before next, and field, image and indent calls then refer to the
 * row next gave last. The walk's state lies in these objects rather than in the handle, so a node
 * runs one walk at a time.
 */
#include "ReportTreeWalk.h"

#include "DbReport.h"
#include "ReportLevels.h"
#include "ReportParams.h"
#include "ReportRowFilter.h"

// ---- the block of sibling levels ----

RepIterClass::IterPos* BlockIter::createIterPos(Object* parent, std::int32_t level) {
  fCurrent = 0;
  fCurPos.reset();
  // Without levels the block counts as ended at once: the caller gets a null position, and next
  // answers false without touching it.
  if (fClasses.empty()) {
    fEnded = 1;
    return nullptr;
  }
  fParent = parent;
  fEnded = 0;
  // Only the first level starts here; next starts each later one when the level before it runs
  // out.
  fCurPos.reset(fClasses[0]->createIterPos(parent, level));
  return new IterPos;
}

bool BlockIter::next(Object*& out, IterPos* position, std::int32_t& level) {
  if (fEnded) return false;
  for (;;) {
    if (fClasses[static_cast<std::size_t>(fCurrent)]->next(out, fCurPos.get(), level)) {
      if (position) position->fObject = out;
      return true;
    }
    if (++fCurrent >= static_cast<std::int32_t>(fClasses.size())) {
      fEnded = 1;
      fCurPos.reset();
      return false;
    }
    // Puts the parent back into out, which the finished level may have left at another object,
    // before the next sibling starts.
    out = fParent;
    fCurPos.reset(fClasses[static_cast<std::size_t>(fCurrent)]->createIterPos(fParent, level));
  }
}

// Ignores the object passed in and uses the running level's own. Valid only while a row is
// current: after the end fCurrent equals the number of levels and at() throws.
bool BlockIter::getFieldValue(Object*, const ValueDescr& descr, PrintableValue& value) {
  return fClasses.at(static_cast<std::size_t>(fCurrent))->getFieldValue(fCurPos ? fCurPos->fObject : nullptr, descr,
                                                                         value);
}

bool BlockIter::filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                          std::vector<TblCellValue>& row) {
  return fClasses.at(static_cast<std::size_t>(fCurrent))->filterRow(filter, columns, row);
}

void BlockIter::getImage(Object*, TblCellValue& cell) {
  fClasses.at(static_cast<std::size_t>(fCurrent))->getImage(fCurPos ? fCurPos->fObject : nullptr, cell);
}

std::int32_t BlockIter::getIndent(IterPos*) {
  return fClasses.at(static_cast<std::size_t>(fCurrent))->getIndent(fCurPos.get());
}

// ---- the chain of nested levels ----

RepIterClass::IterPos* SubIter::createIterPos(Object* parent, std::int32_t) {
  fPositions.clear();
  fCurClass = nullptr;
  fCurPos = nullptr;
  // The chain counts its own levels from 0.
  fPositions.emplace_back(fClasses.at(0)->createIterPos(parent, 0));
  fRowIndent = 0;
  return new IterPos;
}

// Position i belongs to level i, and the deepest open one is asked first. Each exhausted level is
// dropped and the one above it asked, so level falls by one per drop and rises by one when a level
// is opened below.
bool SubIter::next(Object*& out, IterPos* position, std::int32_t& level) {
  auto i = static_cast<std::int32_t>(fPositions.size()) - 1;
  while (i >= 0) {
    if (fClasses.at(static_cast<std::size_t>(i))->next(out, fPositions[static_cast<std::size_t>(i)].get(), level))
      break;
    fPositions.pop_back();
    --i;
    --level;
  }
  if (i < 0) {
    fCurClass = nullptr;
    fCurPos = nullptr;
    return false;
  }
  fCurClass = fClasses[static_cast<std::size_t>(i)];
  // Stays valid when the vector grows below, because growth moves the unique_ptrs and not the
  // positions.
  fCurPos = fPositions[static_cast<std::size_t>(i)].get();
  fCurLevel = level;
  // Sums the indents of the open levels plus one for each level below the first: two open levels
  // with indent 0 give 1. Must run before the next level is opened, which would otherwise count
  // too.
  fRowIndent = 0;
  for (std::size_t j = 0; j < fPositions.size(); ++j)
    fRowIndent += fClasses[j]->getIndent(fPositions[j].get()) + (j > 0 ? 1 : 0);
  // An enclosing block keeps this handle as its fCurPos and finds the current object through it.
  if (position) position->fObject = out;
  // The level below the new object is tried first at the next call.
  if (static_cast<std::size_t>(i) + 1 < fClasses.size()) {
    ++level;
    fPositions.emplace_back(fClasses[static_cast<std::size_t>(i) + 1]->createIterPos(out, level));
  }
  return true;
}

bool SubIter::getFieldValue(Object*, const ValueDescr& descr, PrintableValue& value) {
  return fCurClass && fCurClass->getFieldValue(fCurPos ? fCurPos->fObject : nullptr, descr, value);
}

bool SubIter::filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                        std::vector<TblCellValue>& row) {
  return !fCurClass || fCurClass->filterRow(filter, columns, row);
}

void SubIter::getImage(Object*, TblCellValue& cell) {
  if (fCurClass) fCurClass->getImage(fCurPos ? fCurPos->fObject : nullptr, cell);
}

std::int32_t SubIter::getIndent(IterPos*) { return fRowIndent; }

// ---- a design level ----

RepIterNode::RepIterNode(const IterReportDesignNode& designNode, const ReportParams& params, bool isRoot)
    : fIterator(iterClassOfStoredIndex(designNode.iteratorIndex())), fIsRoot(isRoot ? 1 : 0), fParams(&params) {
  for (std::uint32_t i = 0; i < designNode.childCount(); ++i)
    if (const IterReportDesignNode* child = designNode.childAt(i))
      fChildren.push_back(std::make_unique<RepIterNode>(*child, params, false));
  // Needs the children built first. Only the first child decides; an account level further down
  // the list does not count.
  if (auto* org = dynamic_cast<OrgStructIter*>(fIterator))
    org->fAccountsBelow = !fChildren.empty() && dynamic_cast<AccountIter*>(fChildren.front()->fIterator) ? 1 : 0;
}

RepIterNode::~RepIterNode() = default;

RepIterClass::IterPos* RepIterNode::createIterPos(Object* parent, std::int32_t level) {
  if (auto* base = dynamic_cast<BaseRepIter*>(fIterator)) {
    const ReportObjectList* manual = nullptr;
    switch (base->getObjectKind()) {
      case 0: manual = fParams->manualOrgStructs; break;
      case 1: manual = fParams->manualProjects; break;
      case 2: manual = fParams->manualAccounts; break;
      default: break;
    }
    // Passes the root flag and the hand-picked list for the level's kind, null for other kinds,
    // before the level is started.
    base->configure(fIsRoot != 0, manual);
  }
  if (fChildren.empty()) return fIterator->createIterPos(parent, level);
  // Rebuilt at every start, since a second pass would otherwise append the children again.
  fBlock.fClasses.clear();
  for (const auto& child : fChildren) fBlock.fClasses.push_back(child.get());
  fSub.fClasses = {fIterator, &fBlock};
  return fSub.createIterPos(parent, level);
}

bool RepIterNode::next(Object*& out, IterPos* position, std::int32_t& level) {
  return target().next(out, position, level);
}

bool RepIterNode::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return target().getFieldValue(object, descr, value);
}

bool RepIterNode::filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                            std::vector<TblCellValue>& row) {
  return reportFilterKeepsRow(filter, columns, row);
}

void RepIterNode::getImage(Object* object, TblCellValue& cell) { target().getImage(object, cell); }

std::int32_t RepIterNode::getIndent(IterPos* position) { return target().getIndent(position); }
