// The support header's stand-in classes, registered as in every task test
// binary; these tests use only the real people classes.
#include "Tests/Support/TaskTestSupport.h"

TASK_TEST_REGISTER_CLASSES()
