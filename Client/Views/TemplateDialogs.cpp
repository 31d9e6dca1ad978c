#include "TemplateDialogs.h"

namespace Views {

TemplateDialogs::~TemplateDialogs() = default;

}  // namespace Views
