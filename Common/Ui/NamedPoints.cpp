#include "NamedPoints.h"

#include <QObject>
#include <QWidget>
#include <map>

namespace Ui {

namespace {

std::map<const QWidget*, PointResolver>& resolvers() {
  static std::map<const QWidget*, PointResolver> r;
  return r;
}

}  // namespace

void setNamedPoints(QWidget* widget, PointResolver resolver) {
  if (!widget) return;
  const bool known = resolvers().count(widget) != 0;
  resolvers()[widget] = std::move(resolver);
  if (!known) QObject::connect(widget, &QObject::destroyed, [widget] { resolvers().erase(widget); });
}

bool namedPoint(const QWidget* widget, std::string_view name, int& x, int& y) {
  auto it = resolvers().find(widget);
  return it != resolvers().end() && it->second && it->second(name, x, y);
}

}  // namespace Ui
