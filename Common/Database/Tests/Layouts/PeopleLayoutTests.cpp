#include "Tests/Support/PeopleLayoutCases.h"
