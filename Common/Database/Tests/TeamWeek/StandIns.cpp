// The fake people classes of this test binary.
#include "Tests/Support/TaskTestSupport.h"

TASK_TEST_REGISTER_CLASSES()
