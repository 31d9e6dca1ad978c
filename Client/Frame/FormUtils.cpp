/*
 * Compares the class name of each component with a fixed list and switches only the widgets that
 * match.
 */
#include "FormUtils.h"

#include <QWidget>
#include <array>
#include <string_view>

void setEditControlsEnabled(QObject* form, bool enabled) {
  static constexpr std::array<std::string_view, 7> kEditing = {"TEdit",     "TDateTimePicker", "TMemo",  "TListView",
                                                               "TUpDown",   "TCheckBox",       "TBitBtn"};
  for (QObject* component : Ui::components(form)) {
    const std::string cls = Ui::componentClassName(component);
    bool editing = false;
    for (std::string_view name : kEditing) editing = editing || cls == name;
    if (!editing) continue;
    // The cast gives null for a component that is not a widget, which is then passed over.
    if (auto* widget = qobject_cast<QWidget*>(component)) widget->setEnabled(enabled);
  }
}
