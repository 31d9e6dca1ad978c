/*
 * Checks the order in which SortedTableReporterDataProvider hands out the rows of an inner
 * in-memory provider. Each test fills the columns' sort indexes and the rows, wraps the inner
 * provider, calls reset() and then drains nextRow(). The first column's texts usually serve as row
 * labels, so an expected list reads as a permutation of the rows. Sort keys are read through the
 * free function sortKeys(), which still answers after the sorting provider has been destroyed.
 */
#include <gtest/gtest.h>

#include "FakeTable.h"
#include "SortedTableProvider.h"

namespace {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GTimeDuration;

// Value and text are set apart, so a test can sort on a value whose text is empty or says
// something else.
TblCellValue valueCell(const PolyVar& v, const char* text) {
  TblCellValue c;
  c.fValue = v;
  c.fText = text;
  return c;
}

std::vector<std::string> firstColumnAfterSort(VectorTableProvider& inner) {
  SortedTableReporterDataProvider sorted(inner);
  sorted.reset();
  std::vector<std::string> out;
  TableRow row;
  while (sorted.nextRow(row)) out.push_back(row.at(0).fText);
  return out;
}

}  // namespace

TEST(SortedProvider, KeysByIndexWithTheirOwnDirections) {
  // Key 0: column 2 descending; key 1: column 0 ascending.
  VectorTableProvider p;
  p.columns.resize(3);
  p.columns[2].fSortIndex = 0;
  p.columns[2].fAscending = 0;
  p.columns[0].fSortIndex = 1;
  p.columns[0].fAscending = 1;
  auto add = [&](const char* name, int value) {
    p.rows.push_back({valueCell(PolyVar(name), name), textCell(""), valueCell(PolyVar(value), "")});
  };
  add("c", 1);
  add("b", 5);
  add("a", 1);
  add("d", 5);
  // The rows with 5 come first because key 0 descends. Each tie is then settled by name: b before
  // d, and a before c although c was added first.
  EXPECT_EQ(firstColumnAfterSort(p), (std::vector<std::string>{"b", "d", "a", "c"}));
  ASSERT_EQ(sortKeys().size(), 2u);
  EXPECT_EQ(sortKeys()[0].column, 2);
  EXPECT_EQ(sortKeys()[1].column, 0);
}

TEST(SortedProvider, OrderOfValuesByKind) {
  struct Case {
    const char* what;
    std::vector<PolyVar> values;
    bool ascending;
    std::vector<std::string> expected;  // the texts "0".."n-1" of the values' positions
  };
  const PolyVar empty;
  // Empties rank below every duration, so they lead when ascending and trail when descending.
  // Mixed kinds rank number, duration, text; but a number against a text compares as text, so "10"
  // precedes 9.
  const std::vector<Case> cases = {
      {"durations with empties, ascending",
       {PolyVar(GTimeDuration::hours(2)), empty, PolyVar(GTimeDuration::minutes(1)), empty},
       true,
       {"1", "3", "2", "0"}},
      {"durations with empties, descending",
       {PolyVar(GTimeDuration::hours(2)), empty, PolyVar(GTimeDuration::minutes(1))},
       false,
       {"0", "2", "1"}},
      {"numbers as numbers", {PolyVar(10), PolyVar(9), PolyVar(-1)}, true, {"2", "1", "0"}},
      {"text 10 before text 9", {PolyVar("9"), PolyVar("10")}, true, {"1", "0"}},
      {"text against number compares texts", {PolyVar(9), PolyVar("10")}, true, {"1", "0"}},
      {"case-sensitive bytes, shorter first", {PolyVar("b"), PolyVar("B"), PolyVar("Ba"), PolyVar("a")},
       true, {"1", "2", "3", "0"}},
      {"a duration against a text by kind", {PolyVar("x"), PolyVar(GTimeDuration::days(1)), PolyVar(3)}, true,
       {"2", "1", "0"}},
      {"equal keys keep the producer's order", {PolyVar(1), PolyVar(1), PolyVar(1)}, true, {"0", "1", "2"}},
  };
  for (const Case& k : cases) {
    VectorTableProvider p;
    p.columns.resize(2);
    // Only column 1 is a key; the position labels in column 0 never influence the order.
    p.columns[1].fSortIndex = 0;
    p.columns[1].fAscending = k.ascending ? 1 : 0;
    for (std::size_t i = 0; i < k.values.size(); ++i)
      p.rows.push_back({textCell(std::to_string(i).c_str()), valueCell(k.values[i], "")});
    EXPECT_EQ(firstColumnAfterSort(p), k.expected) << k.what;
  }
}

TEST(SortedProvider, TotalsRowStaysLastAndNoKeysKeepOrder) {
  VectorTableProvider p;
  p.columns.resize(1);
  for (int v : {3, 1, 2}) p.rows.push_back({valueCell(PolyVar(v), std::to_string(v).c_str())});
  // The value 0 would sort ahead of 1 if this were an ordinary row, so its last place below comes
  // from fTotalRow.
  TblCellValue total = valueCell(PolyVar(0), "Total: ");
  total.fTotalRow = 1;
  p.rows.push_back({total});
  EXPECT_EQ(firstColumnAfterSort(p), (std::vector<std::string>{"3", "1", "2", "Total: "}));
  p.columns[0].fSortIndex = 0;
  EXPECT_EQ(firstColumnAfterSort(p), (std::vector<std::string>{"1", "2", "3", "Total: "}));
}

TEST(SortedProvider, ASortIndexWithoutColumnIsSkipped) {
  // Index 1 is carried by no column: the key list has a hole there.
  VectorTableProvider p;
  p.columns.resize(1);
  // Index 0 is unused too, which is why the first entry of the key list is checked for column -1
  // below.
  p.columns[0].fSortIndex = 2;
  for (int v : {2, 1}) p.rows.push_back({valueCell(PolyVar(v), std::to_string(v).c_str())});
  EXPECT_EQ(firstColumnAfterSort(p), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(sortKeys().at(0).column, -1);
}

TEST(SortedProvider, ASecondResetRereadsTheInnerProvider) {
  VectorTableProvider p;
  p.columns.resize(1);
  p.columns[0].fSortIndex = 0;
  for (int v : {2, 1}) p.rows.push_back({valueCell(PolyVar(v), std::to_string(v).c_str())});
  SortedTableReporterDataProvider sorted(p);
  sorted.reset();
  TableRow row;
  ASSERT_TRUE(sorted.nextRow(row));
  // Added in the middle of a pass. The row turns up first after the second reset(), and the count
  // of 2 shows that the inner provider is reset once per outer reset.
  p.rows.push_back({valueCell(PolyVar(0), "0")});
  sorted.reset();
  std::vector<std::string> texts;
  while (sorted.nextRow(row)) texts.push_back(row[0].fText);
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(p.resets, 2);
  std::vector<TblColumnDescr> cols;
  sorted.getColumns(cols);
  EXPECT_EQ(cols.size(), 1u);
}
