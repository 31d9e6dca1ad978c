/*
 * Wraps a language file in a lookup function that shares its ownership; a null file translates
 * nothing.
 */
#include "LanguageTranslator.h"

#include "LanguageFile.h"

namespace Texts {

Ui::CaptionTranslator languageTranslator(std::shared_ptr<const LanguageFile> file) {
  return [file = std::move(file)](std::string_view section, std::string_view key, std::string& text) {
    return file && file->lookup(section, key, text);
  };
}

}  // namespace Texts
