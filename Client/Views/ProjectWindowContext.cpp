/*
 * Gives both interfaces out-of-line destructors, and the window context default bodies for two
 * calls.
 */
#include "ProjectWindowContext.h"

namespace Views {

ProjectWindowContext::~ProjectWindowContext() = default;
ProjectWindowSteps::~ProjectWindowSteps() = default;

void ProjectWindowContext::gridSelectCell(int, int) { updateMenus(); }
void ProjectWindowContext::setupColumns() {}

}  // namespace Views
