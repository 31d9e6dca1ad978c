#include "ProjectWindowContext.h"

namespace Views {

ProjectWindowContext::~ProjectWindowContext() = default;
ProjectWindowSteps::~ProjectWindowSteps() = default;

}  // namespace Views
