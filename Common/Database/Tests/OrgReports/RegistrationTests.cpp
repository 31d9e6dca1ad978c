#include "Tests/Support/OrgReportRegistrations.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace registration_tests {

TEST(OrgReportRegistrations, NamesSizesVersionsAndParents) { ModelTest::checkOrgReportRegistrations(); }

}  // namespace registration_tests
