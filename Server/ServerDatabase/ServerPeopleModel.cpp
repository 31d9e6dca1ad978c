#include "ServerPeopleModel.h"

#include "DataModelInit.h"

// The server runs the same model as the client: the records half answers the
// projects-and-tasks half with the real account, log, template, organisation
// and report-design classes.
void installServerModel() { initDataModel(); }
