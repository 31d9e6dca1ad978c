// Reading dates typed in the user's short date format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vsl/_vslshortdate.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace short_date_tests {

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::Vsl::parseShortDate;

struct DateRow {
  const char* format;
  const char* text;
  int year, month, day;  // 0: refused
};

const std::vector<DateRow> kRows = {
    {"dd/MM/yyyy", "01/03/2024", 2024, 3, 1},
    {"dd/MM/yyyy", "1/3/2024", 2024, 3, 1},
    {"dd/MM/yyyy", "  29/02/2024\t", 2024, 2, 29},
    {"dd/MM/yyyy", "29/02/2023", 0, 0, 0},
    {"dd/MM/yyyy", "31/04/2024", 0, 0, 0},
    {"dd/MM/yyyy", "00/01/2024", 0, 0, 0},
    {"dd/MM/yyyy", "01/13/2024", 0, 0, 0},
    {"dd/MM/yyyy", "01-03-2024", 0, 0, 0},
    {"dd/MM/yyyy", "01/03", 0, 0, 0},
    {"dd/MM/yyyy", "01/03/2024 x", 0, 0, 0},
    {"dd/MM/yyyy", "001/03/2024", 0, 0, 0},
    {"dd/MM/yyyy", "", 0, 0, 0},
    {"M/d/yyyy", "3/1/2024", 2024, 3, 1},
    {"yyyy-MM-dd", "2024-03-01", 2024, 3, 1},
    {"dd.MM.yyyy", "1.3.2024", 2024, 3, 1},
    {"dd.MM.yyyy", "01.03.0000", 0, 0, 0},
    {"dd.MM.yy", "01.03.24", 2000 + 24, 3, 1},  // the clock below is pinned in 20xx
};

GDateTime pinnedNow() { return GDateTime(2031, 6, 15); }

TEST(ShortDate, ReadsTheFormatsFieldsInOrder) {
  Vexil::DateTime::setNowSource(pinnedNow);
  for (const DateRow& r : kRows) {
    GDateTime d;
    const bool ok = parseShortDate(r.text, r.format, d);
    EXPECT_EQ(ok, r.year != 0) << r.format << " " << r.text;
    if (ok) {
      EXPECT_EQ(d, GDateTime(r.year, r.month, r.day)) << r.format << " " << r.text;
    }
  }
  Vexil::DateTime::setNowSource(nullptr);
}

}  // namespace

}  // namespace short_date_tests
