/*
 * Keeps one resolver per widget in a map shared by the whole program and answers a point query by
 * calling the resolver found there.
 */
#include "NamedPoints.h"

#include <QObject>
#include <QWidget>
#include <charconv>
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
  // Connected only when the widget has no entry yet, so replacing its resolver adds no second
  // handler.
  if (!known) QObject::connect(widget, &QObject::destroyed, [widget] { resolvers().erase(widget); });
}

bool namedPoint(const QWidget* widget, std::string_view name, int& x, int& y) {
  auto it = resolvers().find(widget);
  return it != resolvers().end() && it->second && it->second(name, x, y);
}

bool numberedName(std::string_view name, std::string_view prefix, int& number, std::string_view& rest) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  // The digits must reach exactly to the dot: "bar3.end" with prefix "bar" gives 3 and "end",
  // "bar3x.end" fails. The outputs may be written even then.
  const auto [p, ec] = std::from_chars(name.data(), name.data() + dot, number);
  rest = name.substr(dot + 1);
  return ec == std::errc() && p == name.data() + dot;
}

}  // namespace Ui
