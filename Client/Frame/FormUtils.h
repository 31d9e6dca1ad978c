// Small helpers the dialogs share: switching a form's editing controls on or
// off, and a control's text and class name as the window library gives them.
#pragma once

#include <string>

#include "Ui/Components.h"
#include "Ui/Translation.h"

class QObject;

// For every component of the form whose exact class is TEdit,
// TDateTimePicker, TMemo, TListView, TUpDown, TCheckBox or TBitBtn (a derived
// class does not count) sets the enabled state; all others keep theirs.
void setEditControlsEnabled(QObject* form, bool enabled);

// The component's exact class name ("" for an object never registered).
inline std::string classNameOf(const QObject* object) { return Ui::componentClassName(object); }
