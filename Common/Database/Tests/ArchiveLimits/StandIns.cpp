// The stand-in classes of this test binary.
#include "Tests/Support/ModelTestSupport.h"

MODEL_TEST_REGISTER_CLASSES()
