#include "Tests/Support/RecordUpgradeCases.h"
