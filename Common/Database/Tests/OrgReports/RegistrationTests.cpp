#include "Tests/Support/OrgReportRegistrations.h"

TEST(OrgReportRegistrations, NamesSizesVersionsAndParents) { ModelTest::checkOrgReportRegistrations(); }
