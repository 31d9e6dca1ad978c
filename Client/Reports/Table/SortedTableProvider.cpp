#include "SortedTableProvider.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

std::vector<SortColumnDescr>& sortKeys() {
  static std::vector<SortColumnDescr> keys;
  return keys;
}

namespace {

using Vexil::Containers::PolyVar;
namespace T = Vexil::Containers::PolyVarType;

bool hasNoText(std::uint16_t t) { return t == T::DateTime || t == T::Duration; }

// Where a pair of kinds has no common order (a date or a duration against
// another kind, neither empty): empty < numbers < dates < durations < rest.
int kindRank(std::uint16_t t) {
  if (t == T::Empty) return 0;
  if (T::isNumber(t)) return 1;
  if (t == T::DateTime) return 2;
  if (t == T::Duration) return 3;
  return 4;
}

// Bytes over the shorter length, then the shorter first; case-sensitive.
int compareTexts(const PolyVar& x, const PolyVar& y) {
  const auto a = x.toString();
  const auto b = y.toString();
  const std::string_view va(a.c_str()), vb(b.c_str());
  const int c = std::memcmp(va.data(), vb.data(), std::min(va.size(), vb.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  if (va.size() == vb.size()) return 0;
  return va.size() < vb.size() ? -1 : 1;
}

template <class V>
int threeWay(const V& a, const V& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compareValues(const PolyVar& x, const PolyVar& y) {
  const auto tx = x.getType(), ty = y.getType();
  if (tx == ty) {
    if (T::isNumber(tx)) return threeWay(x.toDouble(), y.toDouble());
    if (tx == T::DateTime) return threeWay(x.toGDateTime(), y.toGDateTime());
    if (tx == T::Duration) return threeWay(x.toGTimeDuration(), y.toGTimeDuration());
    return compareTexts(x, y);
  }
  if (tx == T::Empty) return -1;
  if (ty == T::Empty) return 1;
  if (hasNoText(tx) || hasNoText(ty)) return threeWay(kindRank(tx), kindRank(ty));
  return compareTexts(x, y);
}

}  // namespace

bool cellLess(const TblCellValue& x, const TblCellValue& y) { return compareValues(x.fValue, y.fValue) < 0; }
bool cellGreater(const TblCellValue& x, const TblCellValue& y) { return compareValues(x.fValue, y.fValue) > 0; }

int compareRowsBySortKeys(const TableRow& a, const TableRow& b) {
  for (const SortColumnDescr& key : sortKeys()) {
    // A key that names no table column (a split period column) is skipped,
    // and so is a column that a short row lacks.
    if (key.column < 0) continue;
    const auto c = static_cast<std::size_t>(key.column);
    if (c >= a.size() || c >= b.size()) continue;
    const int d = key.ascending ? 1 : -1;
    const int order = compareValues(a[c].fValue, b[c].fValue);
    if (order < 0) return -d;
    if (order > 0) return d;
  }
  return 0;
}

void SortedTableReporterDataProvider::reset() {
  fInner->reset();
  fInner->getColumns(fColumns);
  auto& keys = sortKeys();
  keys.clear();
  for (std::size_t i = 0; i < fColumns.size(); ++i) {
    const int k = fColumns[i].fSortIndex;
    if (k < 0) continue;
    if (keys.size() < static_cast<std::size_t>(k) + 1) keys.resize(static_cast<std::size_t>(k) + 1);
    keys[static_cast<std::size_t>(k)] = {static_cast<std::int32_t>(i), fColumns[i].fAscending};
  }
  fRows.clear();
  fNextRow = 0;
  for (;;) {
    auto row = std::make_unique<TableRow>();
    if (!fInner->nextRow(*row)) break;
    fRows.push_back(std::move(row));
  }
  const std::size_t n = fRows.size();
  if (n > 0 && !keys.empty()) {
    const TableRow& last = *fRows.back();
    const std::size_t t = (!last.empty() && last[0].fTotalRow) ? 1 : 0;
    // Stable, so that rows equal on every key keep the producer's order.
    std::stable_sort(fRows.begin(), fRows.begin() + static_cast<std::ptrdiff_t>(n - t),
                     [](const auto& a, const auto& b) { return compareRowsBySortKeys(*a, *b) < 0; });
  }
}

bool SortedTableReporterDataProvider::nextRow(TableRow& row) {
  if (fNextRow >= fRows.size() || !fRows[fNextRow]) return false;
  // A pass hands each row out once (the next reset reads them again): it
  // moves to the consumer instead of being copied.
  row = std::move(*fRows[fNextRow]);
  fRows[fNextRow++].reset();
  return true;
}
