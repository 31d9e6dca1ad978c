// Translation of a form's texts by component name, as the language files
// address them: section = the form's name, key = the component's name, with
// the suffixes LISTCOL, STGCOL, CBITEM and RGITEM plus a zero-based number for
// the entries of list view columns, string grid columns, combo box items and
// radio group items. Class names match exactly (a derived class is not its
// base); some classes are never translated.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

class QObject;

namespace Ui {

// Answers the translated text of (section, key); returns false to keep the
// current text (text is then left as it came in).
using CaptionTranslator =
    std::function<bool(std::string_view section, std::string_view key, std::string& text)>;

// The installed translator (the language file's), used by Ui::Form before its
// first show; null: no translation.
void setCaptionTranslator(CaptionTranslator translator);
const CaptionTranslator& captionTranslator();

// A control's text as the window library's Text property gives it: the
// caption of labels, buttons, check boxes, group boxes, panels and tab
// sheets, the text of edits, memos and combo boxes. False for a control
// without one.
bool getControlText(const QObject* control, std::string& text);
bool setControlText(QObject* control, std::string_view text);

// Bits per pixel of the primary screen (32 without one).
int screenColourDepth();

// Translates every component of form in creation order. At a screen depth
// below 9 bits, images get their background flattened instead. Translating
// twice gives the same result as once.
void translateForm(QObject* form, const CaptionTranslator& translator, int screenDepth);
inline void translateForm(QObject* form, const CaptionTranslator& translator) {
  translateForm(form, translator, screenColourDepth());
}
// The same with a program's own list of classes whose control text stays;
// their list columns, grid columns and items are still translated.
void translateForm(QObject* form, const CaptionTranslator& translator, int screenDepth,
                   std::span<const std::string_view> untranslatedClasses);

}  // namespace Ui
