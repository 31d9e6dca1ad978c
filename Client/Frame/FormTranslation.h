// The language file's side of form translation: the window layer walks a
// form's components by name and class (Ui::translateForm); the lookups come
// from here, with section = the form's name, key = the component's name (plus
// LISTCOL, STGCOL, CBITEM or RGITEM and an index), default = the current text.
#pragma once

#include <memory>
#include <string>

#include "LanguageTranslator.h"

class QObject;

namespace Texts {

class LanguageFile;

// Reads the program's language file (a missing file translates nothing) and
// installs it as the layer's translator, which forms use before their first
// show. The messages are loaded apart (loadMessages) when the main window
// shows.
void installLanguageFile(const std::string& path);
std::shared_ptr<const LanguageFile> installedLanguageFile();

// The form's texts from the installed language file.
void translateForm(QObject* form);

// Plain message boxes of the code without a window layer go through the
// prompts service.
void installPlainMessageBox();

}  // namespace Texts
