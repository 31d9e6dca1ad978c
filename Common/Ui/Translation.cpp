/*
 * Replaces the texts of a form's components with those a translator callback supplies.
 * translateForm walks the registered components, picks the treatment by registered class name, and
 * reads and writes plain control texts through getControlText and setControlText. Entries inside
 * lists, grids, combo boxes and radio groups get keys of their own. The callback is passed in by
 * the caller; the installed one is merely stored here for others to fetch.
 */
#include "Translation.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <array>

#include "ButtonControls.h"
#include "Components.h"
#include "ListView.h"
#include "Menus.h"
#include "PanelControls.h"
#include "QtConvert.h"
#include "StringGrid.h"
#include "TextControls.h"

namespace Ui {

namespace {

// Built on first use, so a translator can be installed even while other files' static objects are
// being initialised.
CaptionTranslator& installed() {
  static CaptionTranslator t;
  return t;
}

// Components whose texts stay as they are.
constexpr std::array<std::string_view, 16> kSkipped = {
    "TStatusBar", "TSplitter", "TTreeView",       "TEdit",        "TBevel",    "TUpDown",
    "TToolBar",   "TPageControl", "TListBox",      "TMemo",        "TMonthCalendar",
    "TDateTimePicker", "TProgText", "CalendarGraph", "TCorner", "CombiGrid"};

bool listed(std::span<const std::string_view> classes, const std::string& cls) {
  for (std::string_view s : classes)
    if (cls == s) return true;
  return false;
}

// Looks key up with the current text as the default.
QString lookup(const CaptionTranslator& t, const std::string& section, const std::string& key,
               const QString& current) {
  // The translator works on a copy, so whatever it does to the text is dropped when it answers
  // false.
  std::string text = current.toStdString();
  if (!t(section, key, text)) return current;
  return toQString(text);
}

}  // namespace

void setCaptionTranslator(CaptionTranslator translator) { installed() = std::move(translator); }
const CaptionTranslator& captionTranslator() { return installed(); }

// The first matching type decides, and text is written only on success. Types are tested by cast
// here, so derived controls count too, unlike the exact class names in translateForm.
bool getControlText(const QObject* control, std::string& text) {
  QString t;
  if (auto* panel = dynamic_cast<const TPanel*>(control)) t = panel->caption();
  else if (auto* sheet = dynamic_cast<const TTabSheet*>(control)) t = sheet->caption();
  else if (auto* label = dynamic_cast<const QLabel*>(control)) {
    // An image can also match as a QLabel, but it has no caption to offer.
    if (dynamic_cast<const TImage*>(control)) return false;
    t = label->text();
  } else if (auto* button = dynamic_cast<const QAbstractButton*>(control)) t = button->text();
  else if (auto* group = dynamic_cast<const QGroupBox*>(control)) t = group->title();
  else if (auto* edit = dynamic_cast<const QLineEdit*>(control)) t = edit->text();
  else if (auto* memo = dynamic_cast<const QPlainTextEdit*>(control)) t = memo->toPlainText();
  else if (auto* combo = dynamic_cast<const QComboBox*>(control)) t = combo->currentText();
  else return false;
  text = t.toStdString();
  return true;
}

// Mirrors the type order of getControlText. True means the control is of a kind that has text, not
// that the text changed: a drop-down list without a matching item keeps its selection and still
// answers true.
bool setControlText(QObject* control, std::string_view text) {
  const QString t = toQString(text);
  if (auto* panel = dynamic_cast<TPanel*>(control)) panel->setCaption(t);
  else if (auto* sheet = dynamic_cast<TTabSheet*>(control)) sheet->setCaption(t);
  else if (auto* label = dynamic_cast<QLabel*>(control)) {
    if (dynamic_cast<TImage*>(control)) return false;
    label->setText(t);
  } else if (auto* button = dynamic_cast<QAbstractButton*>(control)) button->setText(t);
  else if (auto* group = dynamic_cast<QGroupBox*>(control)) group->setTitle(t);
  else if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->setText(t);
  else if (auto* memo = dynamic_cast<QPlainTextEdit*>(control)) memo->setPlainText(t);
  else if (auto* combo = dynamic_cast<QComboBox*>(control)) {
    // A drop-down list can only show one of its items.
    if (combo->isEditable()) combo->setEditText(t);
    else if (combo->findText(t) >= 0) combo->setCurrentIndex(combo->findText(t));
  } else return false;
  return true;
}

int screenColourDepth() {
  // The cast gives null both without an application object and with one that has no GUI; the depth
  // is then 32, which keeps translateForm from flattening images.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->depth() : 32;
}

void translateForm(QObject* form, const CaptionTranslator& t, int screenDepth) {
  translateForm(form, t, screenDepth, kSkipped);
}

void translateForm(QObject* form, const CaptionTranslator& t, int screenDepth,
                   std::span<const std::string_view> untranslated) {
  // Calling an empty std::function would throw. Returning here also leaves images as they are,
  // whatever the screen depth.
  if (!form || !t) return;
  const std::string section = form->objectName().toStdString();
  for (QObject* c : components(form)) {
    const std::string cls = componentClassName(c);
    // Images never reach the translator: at depth 8 the background is flattened, at 16 nothing
    // happens.
    if (cls == "TImage") {
      if (screenDepth < 9)
        if (auto* image = dynamic_cast<TImage*>(c)) image->flattenBackground();
      continue;
    }
    const std::string name = c->objectName().toStdString();
    // The component's name is the key, so a nameless one cannot be looked up.
    if (name.empty()) continue;

    std::string text;
    // The class list blocks only the control's own text; the branches below still handle entries.
    // The widget test leaves menu items and actions to the QAction branch.
    if (!listed(untranslated, cls) && c->isWidgetType() && getControlText(c, text)) {
      const QString current = toQString(text);
      const QString now = lookup(t, section, name, current);
      // Writing only real changes spares the control needless change signals and, in an edit, a
      // moved cursor.
      if (now != current) setControlText(c, now.toStdString());
    }
    if (cls == "TMenuItem" || cls == "TAction") {
      if (auto* a = dynamic_cast<QAction*>(c)) a->setText(lookup(t, section, name, a->text()));
    } else if (cls == "TListView") {
      auto* lv = dynamic_cast<TListView*>(c);
      // The registered class name is only a string, so the cast confirms the real type before its
      // methods are used.
      if (!lv) continue;
      // For a list view named ItemsLv, the second column's key is ItemsLvLISTCOL1.
      for (int j = 0; j < lv->columnCount(); ++j)
        lv->setColumnCaption(j, lookup(t, section, name + "LISTCOL" + std::to_string(j),
                                       lv->columnCaption(j)));
    } else if (cls == "TStringGrid") {
      auto* grid = dynamic_cast<TStringGrid*>(c);
      if (!grid) continue;
      for (int k = 0; k < grid->colCount(); ++k) {
        const QString current = grid->columnText(k);
        const QString now = lookup(t, section, name + "STGCOL" + std::to_string(k), current);
        if (now != current) grid->setColumnText(k, now);
      }
    } else if (cls == "TComboBox") {
      auto* combo = dynamic_cast<TComboBox*>(c);
      if (!combo) continue;
      // These keys number the items by position, so ComboBox1 looks up its first item as
      // ComboBox1CBITEM0; inserting an item shifts the keys of those after it.
      for (int l = 0; l < combo->count(); ++l)
        combo->setItemText(l, lookup(t, section, name + "CBITEM" + std::to_string(l),
                                     combo->itemText(l)));
    } else if (cls == "TRadioGroup") {
      auto* group = dynamic_cast<TRadioGroup*>(c);
      if (!group) continue;
      for (int m = 0; m < group->itemCount(); ++m)
        group->setItem(m, lookup(t, section, name + "RGITEM" + std::to_string(m), group->item(m)));
    }
  }
}

}  // namespace Ui
