// Where list and tree items keep their object pointer and image index.
#pragma once

#include <Qt>

namespace Ui {

constexpr int kItemObjectRole = Qt::UserRole + 1;
constexpr int kItemImageRole = Qt::UserRole + 2;
constexpr int kItemDataRole = Qt::UserRole + 3;  // a number an item carries (an object id)

}  // namespace Ui
