// The monitor's form texts from "tolmctrl.eng": section = the form's name,
// key = the component's name; the classes listed below keep their own text
// (their list columns and items are still translated) and the form's caption
// stays as it is.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace Texts {
class LanguageFile;
}

namespace Monitor {

std::span<const std::string_view> untranslatedClasses();

void translateForm(QObject* form, std::shared_ptr<const Texts::LanguageFile> file);

// Loads the messages from "tolmmon.eng", then translates the forms in order
// from "tolmctrl.eng", both read from folder.
void translateForms(const std::vector<QObject*>& forms, const std::string& folder);

}  // namespace Monitor
