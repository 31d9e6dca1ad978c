// The project and task classes together: their headers refer to each other
// through owning pointers, which need every class complete where they are
// resolved or destroyed.
#pragma once

#include "DbProject.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ModelErrors.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
