/*
 * Hangs a list of named components on a QObject through dynamic properties: the owner points to
 * its registry, and a component carries its class name. An object must be made an owner first;
 * registration then uses the given owner or the closest ancestor that has a registry. The lists
 * hold QPointers, so a destroyed component turns null in its slot and the lookups pass over it.
 */
#include "Components.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <stdexcept>

namespace Ui {

namespace {

constexpr const char* kRegistryProperty = "_tolm_components";
constexpr const char* kClassProperty = "_tolm_class";

// Lives as a child of its owner, so it goes with it.
class ComponentRegistry final : public QObject {
public:
  explicit ComponentRegistry(QObject* owner) : QObject(owner) {}
  std::vector<QPointer<QObject>> list;
};

// The property holds a plain QObject*, so the cast back relies on makeComponentOwner being the one
// writer of this property.
ComponentRegistry* registryOf(const QObject* owner) {
  if (!owner) return nullptr;
  QVariant v = owner->property(kRegistryProperty);
  if (!v.isValid()) return nullptr;
  return static_cast<ComponentRegistry*>(v.value<QObject*>());
}

QObject* nearestOwner(const QObject* object) {
  for (QObject* p = object->parent(); p; p = p->parent())
    if (registryOf(p)) return p;
  return nullptr;
}

bool isRegistered(const ComponentRegistry& r, const QObject* c) {
  for (const auto& p : r.list)
    if (p == c) return true;
  return false;
}

}  // namespace

void makeComponentOwner(QObject* owner) {
  if (!owner || registryOf(owner)) return;
  auto* registry = new ComponentRegistry(owner);
  owner->setProperty(kRegistryProperty, QVariant::fromValue(static_cast<QObject*>(registry)));
}

bool isComponentOwner(const QObject* object) { return registryOf(object) != nullptr; }

void registerComponent(QObject* component, std::string_view name, const char* className,
                       QObject* owner) {
  if (!component) return;
  component->setProperty(kClassProperty, QByteArray(className ? className : ""));
  if (!owner) owner = nearestOwner(component);
  ComponentRegistry* registry = registryOf(owner);
  const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Must come before the duplicate check, which would otherwise find the component's own entry and
  // throw when a derived class registers under the same name.
  if (registry && isRegistered(*registry, component)) {
    component->setObjectName(qname);
    return;
  }
  // Unnamed components skip the check, so one owner can hold several of them.
  if (registry && !qname.isEmpty()) {
    for (const auto& p : registry->list)
      if (p && p->objectName() == qname)
        throw std::logic_error("a component named " + std::string(name) + " already exists");
  }
  component->setObjectName(qname);
  if (registry) registry->list.emplace_back(component);
}

void nameComponent(QObject* component, std::string_view name, const char* className) {
  if (!component) return;
  component->setProperty(kClassProperty, QByteArray(className ? className : ""));
  component->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::string componentClassName(const QObject* object) {
  if (!object) return {};
  return object->property(kClassProperty).toByteArray().toStdString();
}

std::vector<QObject*> components(const QObject* owner) {
  std::vector<QObject*> out;
  if (ComponentRegistry* registry = registryOf(owner)) {
    for (const auto& p : registry->list)
      if (p) out.push_back(p.data());
  }
  return out;
}

QObject* findComponent(const QObject* owner, std::string_view name) {
  // Without this an empty name would match the first unnamed component in the list.
  if (name.empty()) return nullptr;
  const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  if (ComponentRegistry* registry = registryOf(owner)) {
    for (const auto& p : registry->list)
      if (p && p->objectName() == qname) return p.data();
  }
  return nullptr;
}

}  // namespace Ui
