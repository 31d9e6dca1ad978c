#include "DataModelInit.h"

#include "DbPlanPropagation.h"
#include "ProjectFiling.h"
#include "ProjectTaskModel.h"
#include "RecordsPeopleModel.h"

void initDataModel() {
  installProjectTaskModel();
  installRecordsPeopleModel();
  PlanPropagation::installTaskPlanHooks();
  installProjectFilingHooks();
}
