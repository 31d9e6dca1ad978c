// The model classes the project window's sources use, complete, in an order
// that instantiates their object pointers cleanly.
#pragma once

#include "DbLog.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "DbCustomDetails.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
