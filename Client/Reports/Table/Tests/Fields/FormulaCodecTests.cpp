// Formulas between the typed form (field identifiers) and the stored form
// ("#[kind,index]") that report designs keep.
#include <gtest/gtest.h>

#include "ReportFieldNames.h"
#include "_exceptions.h"

namespace {

// Each entry holds an id, the shown name and a type number. The type matters for the format flag:
// Overtime with 0 needs a format, Km with 1 does not. Cost Centre has id 10 so that the
// hexadecimal digits of the codes show up.
ReportFieldNames sampleNames() {
  ReportFieldNames names;
  names.timesheetValues = {{1, "Standard Hours", 0}, {3, "Overtime", 0}, {4, "Km", 1}};
  names.accountDetails = {{10, "Cost Centre", 0}};
  names.projectDetails = {{2, "Budget", 6}};
  names.taskDetails = {{7, "Risk", 1}};
  return names;
}

struct StoreCase {
  const char* typed;
  const char* stored;
  bool usesTimesheet;
  bool needsFormat;
};

TEST(FormulaCodec, StoresIdentifiersAsFieldCodes) {
  const ReportFieldNames names = sampleNames();
  // Kind and index are stored in hexadecimal, so Cost Centre with id 10 becomes #[19,A].
  // Identifiers match without regard to case and carry an underscore where the name has a blank.
  // What stands between quotes is copied as it is, even if it looks like a code.
  const StoreCase cases[] = {
      {"Planned_Effort - Actual_Effort", "#[C,0]-#[D,0]", false, true},
      {"PLANNED_EFFORT", "#[C,0]", false, true},
      {"Overtime * 2", "#[16,3]*2", true, true},
      {"Km + 1", "#[16,4]+1", true, false},
      {"Cost_Centre", "#[19,A]", false, false},
      {"budget", "#[1A,2]", false, false},
      {"Name", "#[0,0]", false, false},
      {"Status = \"Done #[C,0]\"", "#[3,0]=\"Done #[C,0]\"", false, false},
  };
  for (const StoreCase& c : cases) {
    // The flags start out with values that storeFormula has to overwrite: needsFormat is the
    // opposite of what is expected, and usesTimesheet is true although most cases expect false.
    bool usesTimesheet = true, needsFormat = !c.needsFormat;
    EXPECT_EQ(storeFormula(names, c.typed, usesTimesheet, needsFormat), c.stored) << c.typed;
    EXPECT_EQ(usesTimesheet, c.usesTimesheet) << c.typed;
    EXPECT_EQ(needsFormat, c.needsFormat) << c.typed;
  }
}

TEST(FormulaCodec, UnknownIdentifierIsRefusedByName) {
  const ReportFieldNames names = sampleNames();
  // Risk is a known task detail and is refused all the same, because task details cannot be typed
  // by name.
  bool t, f;
  // Blanks do not join words: "planned effort" is two identifiers.
  for (const char* typed : {"planned effort", "Risk", "Nonsense + 1"}) {
    try {
      storeFormula(names, typed, t, f);
      ADD_FAILURE() << typed;
    } catch (const Vexil::Exceptions::UserException& e) {
      // The message names the first word alone: "Nonsense + 1" is reported as Nonsense. Without a
      // blank, find gives npos and substr returns the whole text.
      const std::string first = std::string(typed).substr(0, std::string(typed).find(' '));
      EXPECT_EQ(std::string(e.what()), "Unknown field name: " + first);
    }
  }
}

TEST(FormulaCodec, TimesheetValuesShadowBuiltInNames) {
  ReportFieldNames names = sampleNames();
  names.timesheetValues.push_back({9, "Name", 1});
  bool t, f;
  // With the added timesheet value the identifier gives #[16,9]; without it, the built-in name
  // would give #[0,0].
  EXPECT_EQ(storeFormula(names, "name", t, f), "#[16,9]");
  EXPECT_TRUE(t);
  ReportValueDescr descr;
  descr.fIndex = 77;
  ASSERT_TRUE(findFieldByIdentifier(names, "planned_end", descr));
  EXPECT_EQ(descr.fAttrib, ReportAttrib::PlannedEnd);
  EXPECT_EQ(descr.fIndex, 77u);  // a built-in leaves the index alone
  EXPECT_FALSE(findFieldByIdentifier(names, "Risk", descr));  // task details are not named
}

TEST(FormulaCodec, DisplayFormReadsFieldCodesBack) {
  const ReportFieldNames names = sampleNames();
  // Lower case digits are read too, as in 1c. The code #[16,63] means id 99, which sampleNames
  // does not have, so it stays. Risk can be shown from its code even though it cannot be typed.
  const std::pair<const char*, const char*> cases[] = {
      {"#[C,0]-#[D,0]", "Planned_Effort-Actual_Effort"},
      {"#[16,3]*2", "Overtime*2"},
      {"#[19,A]", "Cost_Centre"},
      {"#[1c,7]", "Risk"},
      // Codes inside a text, broken codes and gone descriptors stay as written.
      {"#[3,0]=\"a#[C,0]\"", "Status=\"a#[C,0]\""},
      {"1 # 2", "1 # 2"},
      {"#[C,0", "#[C,0"},
      {"#[16,63]+1", "#[16,63]+1"},
  };
  for (const auto& [stored, shown] : cases) EXPECT_EQ(displayFormula(names, stored), shown) << stored;
}

TEST(FormulaCodec, KeywordsAndNumbersKeepTheirBlanksThroughARoundTrip) {
  const ReportFieldNames names = sampleNames();
  bool t, f;
  const std::string stored = storeFormula(names, "Planned_Effort > 5 and Status = \"a\" or not Km", t, f);
  // Blanks beside operators and after a closing quote go; those that separate a keyword from its
  // neighbours stay, as in "5 and" or "or not".
  EXPECT_EQ(stored, "#[C,0]>5 and #[3,0]=\"a\"or not #[16,4]");
  const std::string shown = displayFormula(names, stored);
  EXPECT_EQ(shown, "Planned_Effort>5 and Status=\"a\"or not Km");
  // Storing the shown text again must give the same codes, or a design would change by being
  // opened and saved.
  EXPECT_EQ(storeFormula(names, shown, t, f), stored);
}

TEST(FormulaCodec, FieldIdentifierUsesTheShownName) {
  const ReportFieldNames names = sampleNames();
  ReportValueDescr d;
  d.fAttrib = ReportAttrib::TimesheetValue;
  d.fIndex = 1;
  EXPECT_EQ(fieldIdentifier(names, d), "Standard_Hours");
  // No timesheet value has id 99, which gives an empty identifier. The built-in attribute tested
  // next is named despite the same left-over index.
  d.fIndex = 99;
  EXPECT_EQ(fieldIdentifier(names, d), "");
  d.fAttrib = ReportAttrib::EstimatedEffort;
  EXPECT_EQ(fieldIdentifier(names, d), "Estimated_Effort");
}

}  // namespace
