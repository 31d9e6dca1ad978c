#include <gtest/gtest.h>

#include "Database/Tests/Support/RegisteredClasses.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace registration_tests {

TEST(ClientLayouts, ClassesRegisterTheirImages) { ModelTest::checkRegistrations(); }

}  // namespace registration_tests
