// A language file as the window layer's caption translator: section = the
// form's name, key = the component's name, default = the current text. The
// client and the monitor both translate their forms through it.
#pragma once

#include <memory>

#include "Ui/Translation.h"

namespace Texts {

class LanguageFile;

// A translator over the file; a missing key leaves the text as it is.
Ui::CaptionTranslator languageTranslator(std::shared_ptr<const LanguageFile> file);

}  // namespace Texts
