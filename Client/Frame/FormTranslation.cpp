/*
 * Swaps the installed language file under a lock and hands out shared pointers, so a translation
 * under way keeps its file when another is installed.
 */
#include "FormTranslation.h"

#include <mutex>

#include "LanguageFile.h"
#include "Messages.h"
#include "Ui/Prompts.h"

namespace Texts {

namespace {

std::mutex gLock;
// Starts as an empty file, so callers get a non-null pointer before any install.
std::shared_ptr<const LanguageFile> gFile = std::make_shared<LanguageFile>();

}  // namespace

void installLanguageFile(const std::string& path) {
  auto file = std::make_shared<const LanguageFile>(LanguageFile::load(path));
  {
    std::lock_guard guard(gLock);
    gFile = file;
  }
  Ui::setCaptionTranslator(languageTranslator(file));
}

std::shared_ptr<const LanguageFile> installedLanguageFile() {
  std::lock_guard guard(gLock);
  return gFile;
}

void translateForm(QObject* form) { Ui::translateForm(form, languageTranslator(installedLanguageFile())); }

void installPlainMessageBox() {
  setPlainMessageSink([](std::string_view text) { Ui::prompts().message(text, Ui::MessageKind::Custom, Ui::mbOK); });
}

}  // namespace Texts
