// A report level's icon as the level draws it, for lists and trees.
#pragma once

#include <QIcon>

class BaseRepIter;

namespace ReportDesignDialogs {
QIcon levelIcon(const BaseRepIter& level);
}
