// The model test support's stand-in classes, registered once per binary;
// these tests use the real people classes.
#include "Tests/Support/TaskTestSupport.h"

TASK_TEST_REGISTER_CLASSES()
