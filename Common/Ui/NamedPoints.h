// Points a control names in itself ("bar3.end" in the Gantt chart), so that
// UI scripts address what the control shows rather than pixels. A control
// installs a resolver for its widget; the resolver answers the point in the
// widget's coordinates as things lie now (after scrolling or zooming).
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace Ui {

using PointResolver = std::function<bool(std::string_view name, int& x, int& y)>;

// Replaces the widget's resolver; it is dropped with the widget.
void setNamedPoints(QWidget* widget, PointResolver resolver);
// False when the widget names no such point.
bool namedPoint(const QWidget* widget, std::string_view name, int& x, int& y);

// "<prefix><number>.<rest>" ("bar3.end"): the number and the rest; false
// for any other name.
bool numberedName(std::string_view name, std::string_view prefix, int& number, std::string_view& rest);

}  // namespace Ui
