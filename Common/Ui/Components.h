// Named components: every control, action and menu item that a form creates
// carries a name (its QObject object name) and an exact class name, belongs to
// the form that owns it (not to whatever widget happens to hold it just now),
// and is enumerated in creation order. Language files, the form utilities and
// the UI script driver all address components this way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace Ui {

// Makes object an owner of components (forms and frames are).
void makeComponentOwner(QObject* owner);
bool isComponentOwner(const QObject* object);

// Names the component, records its class name and appends it to its owner's
// list. Without an owner the nearest ancestor that owns components takes it
// (none: it stays unowned but keeps name and class). Registering again (a
// derived class after its base) only replaces the class name. A second
// component of the same non-empty name in one owner throws std::logic_error.
void registerComponent(QObject* component, std::string_view name, const char* className,
                       QObject* owner = nullptr);

// Names a top-level component (a form, a frame) that belongs to no owner.
void nameComponent(QObject* component, std::string_view name, const char* className);

// The exact class name as registered ("TEdit", "TListView", ...); empty for an
// object that was never registered.
std::string componentClassName(const QObject* object);
// The live components of owner in creation order.
std::vector<QObject*> components(const QObject* owner);
// The component of owner with that name; null when there is none.
QObject* findComponent(const QObject* owner, std::string_view name);

}  // namespace Ui
