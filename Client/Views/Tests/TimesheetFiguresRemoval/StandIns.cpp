// The model test support's stand-in classes, registered once per binary.
#include "Tests/Support/TaskTestSupport.h"

TASK_TEST_REGISTER_CLASSES()
