#include <gtest/gtest.h>

#include "Database/Tests/Support/RegisteredClasses.h"

TEST(ClientLayouts, ClassesRegisterTheirImages) { ModelTest::checkRegistrations(); }
