/*
 * Holds the table of level iterators and the walking modes they share. configure() picks the mode,
 * createIterPos() starts a position, and each next() then takes an object from the manual list or
 * from the level's nextNatural(). Mode, started flag and filter set live in the iterator instance,
 * not in the position, so configure() has to run before each new walk.
 */
#include "ReportIterator.h"

#include <array>

#include "_assert.h"
#include "_exceptions.h"

namespace {
constexpr const char* kInternal = "Internal error. Contact developer.";
std::array<RepIterClass*, iterClassCount> gIterators{};
}  // namespace

std::int32_t RepIterClass::getIndent(IterPos*) { return 0; }

bool BaseRepIter::next(Object*& out, IterPos* pos, std::int32_t& level) {
  switch (fMode) {
    case ManualList:
      if (!fStarted) {
        fStarted = 1;
        pos->fListIndex = 0;
      }
      if (!fManualList || pos->fListIndex >= fManualList->size()) return false;
      out = (*fManualList)[pos->fListIndex++];
      pos->fObject = out;
      return true;
    case NaturalFiltered:
      if (!fStarted) {
        fStarted = 1;
        // Filled on the first step after configure(), so later changes to the list do not affect
        // the filter.
        fManualSet.clear();
        if (fManualList) fManualSet.insert(fManualList->begin(), fManualList->end());
      }
      while (nextNatural(out, pos, level)) {
        const Object* key = pos->fKey ? pos->fKey : pos->fObject;
        if (fManualSet.count(key)) return true;
      }
      return false;
    case Natural: return nextNatural(out, pos, level);
    default: Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternal);
  }
}

bool BaseRepIter::filterRow(const std::string&, const std::vector<RepIterColumnDesign>&, std::vector<TblCellValue>&) {
  return true;
}

void BaseRepIter::getSubIterClasses(std::vector<RepIterClass*>& out) const { out.clear(); }

bool BaseRepIter::isRootIterator() const { return false; }

void BaseRepIter::configure(bool firstLevel, const std::vector<Object*>* manualList) {
  fMode = Natural;
  const std::int32_t kind = getObjectKind();
  // Organisation nodes, projects and accounts can be limited by a list; the other kinds stay in
  // natural order.
  if (kind >= 0 && kind <= 2 && manualList && !manualList->empty()) {
    fMode = firstLevel ? ManualList : NaturalFiltered;
    // Only the pointer is kept, so the list must outlive the walk.
    fManualList = manualList;
    fStarted = 0;
  }
}

void registerIterClass(std::uint16_t index, RepIterClass* iterator) {
  VEXIL_ASSERT(index < iterClassCount, kInternal);
  gIterators[index] = iterator;
}

std::uint16_t iterClassIndex(const RepIterClass* iterator) {
  // The null check keeps a null iterator from matching an empty slot.
  for (std::uint16_t i = 0; i < iterClassCount; ++i)
    if (iterator && gIterators[i] == iterator) return i;
  Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternal);
}

RepIterClass* iterClassAt(std::uint16_t index) {
  VEXIL_ASSERT(index < iterClassCount && gIterators[index], kInternal);
  return gIterators[index];
}

RepIterClass* iterClassOfStoredIndex(std::int32_t index) {
  if (index < 0 || index >= iterClassCount || !gIterators[static_cast<std::size_t>(index)])
    throw Vexil::Exceptions::UserException("The report design is invalid");
  return gIterators[static_cast<std::size_t>(index)];
}
