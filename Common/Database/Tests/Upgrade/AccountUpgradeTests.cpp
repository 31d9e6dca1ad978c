#include "Tests/Support/AccountUpgradeCases.h"
