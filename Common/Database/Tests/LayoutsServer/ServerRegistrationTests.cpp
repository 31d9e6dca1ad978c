// The server build registers the same images as the client build.
#include <gtest/gtest.h>

#include "Database/Tests/Support/RegisteredClasses.h"

#ifndef VEXIL_SERVER_BUILD
#error "the server layout tests build against the server library"
#endif

TEST(ServerLayouts, ClassesRegisterTheClientImages) { ModelTest::checkRegistrations(); }
