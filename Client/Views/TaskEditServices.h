// The editing commands' former name for the window's services.
#pragma once

#include "ProjectWindowServices.h"
#include "WindowUpdate.h"

namespace Views {
using TaskEditServices = ProjectWindowServices;
}
