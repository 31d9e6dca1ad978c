/*
 * Loads the monitor's messages, then puts the texts of one language file into a list of forms,
 * skipping a fixed set of control classes.
 */
#include "MonitorTranslation.h"

#include <array>

#include "LanguageFile.h"
#include "LanguageTranslator.h"
#include "MonitorMessages.h"
#include "Ui/Translation.h"

namespace Monitor {

namespace {

constexpr std::array<std::string_view, 17> kUntranslated = {
    "TStatusBar", "TSplitter", "TStringGrid", "TListView",      "TTreeView",       "TImage",
    "TEdit",      "TBevel",    "TUpDown",     "TToolBar",       "TPageControl",    "TListBox",
    "TMemo",      "TMonthCalendar", "TDateTimePicker", "TProgText", "CalendarGraph"};

}  // namespace

std::span<const std::string_view> untranslatedClasses() { return kUntranslated; }

void translateForm(QObject* form, std::shared_ptr<const Texts::LanguageFile> file) {
  Ui::translateForm(form, Texts::languageTranslator(std::move(file)), Ui::screenColourDepth(), kUntranslated);
}

void translateForms(const std::vector<QObject*>& forms, const std::string& folder) {
  loadMessages(folder + "/tolmmon.eng");
  // Parsed once and shared: each call of translateForm() gets its own shared_ptr, so the texts
  // live as long as the last translator that holds them.
  auto file = std::make_shared<const Texts::LanguageFile>(Texts::LanguageFile::load(folder + "/tolmctrl.eng"));
  for (QObject* form : forms) translateForm(form, file);
}

}  // namespace Monitor
