/*
 * Puts the program's questions to the user through one replaceable object. prompts() returns the
 * installed Prompts or, when none is installed, the Qt implementation, whose dialogs are modal
 * over the active window. The base class builds the richer calls from the simple ones or answers
 * them as cancelled, so a replacement need not override them. A cancelled dialog comes back as
 * nullopt, false or an empty list, and a message box that ends without a known button as Cancel.
 */
#include "Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QFontDialog>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

#include "FileFilter.h"
#include "QtConvert.h"
#include "QtPrintDialogs.h"

namespace Ui {

namespace {

// One row ties our flag, Qt's button and the result together. message() reads the table both ways:
// from flags to buttons before the box opens, and from the pressed button to the result
// afterwards.
struct ButtonMap {
  MessageButton ours;
  QMessageBox::StandardButton qt;
  ModalResult result;
};

// Qt has no plain "All" button (its YesAll is Yes to All): mbAll is added as
// a button of its own.
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, ModalResult::Yes},
    {mbNo, QMessageBox::No, ModalResult::No},
    {mbOK, QMessageBox::Ok, ModalResult::Ok},
    {mbCancel, QMessageBox::Cancel, ModalResult::Cancel},
    {mbAbort, QMessageBox::Abort, ModalResult::Abort},
    {mbRetry, QMessageBox::Retry, ModalResult::Retry},
    {mbIgnore, QMessageBox::Ignore, ModalResult::Ignore},
    {mbNoToAll, QMessageBox::NoToAll, ModalResult::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll, ModalResult::YesToAll},
};

QString defaultCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QStringLiteral("Warning");
    case MessageKind::Error: return QStringLiteral("Error");
    case MessageKind::Confirmation: return QStringLiteral("Confirm");
    case MessageKind::Information: return QStringLiteral("Information");
    default: return QApplication::applicationDisplayName();
  }
}

QFont toDialogFont(const Font& f) {
  QFont q(toQString(f.name));
  // Qt accepts only point sizes above zero, so any other size becomes 8.
  q.setPointSize(f.size() > 0 ? f.size() : 8);
  q.setBold(f.style & fsBold);
  q.setItalic(f.style & fsItalic);
  q.setUnderline(f.style & fsUnderline);
  q.setStrikeOut(f.style & fsStrikeOut);
  return q;
}

Font fromDialogFont(const QFont& q, Color color) {
  Font f;
  f.name = q.family().toStdString();
  // QFont reports -1 points when its size was set in pixels; 8 is taken then.
  f.setSize(q.pointSize() > 0 ? q.pointSize() : 8);
  f.style = (q.bold() ? fsBold : 0u) | (q.italic() ? fsItalic : 0u) |
            (q.underline() ? fsUnderline : 0u) | (q.strikeOut() ? fsStrikeOut : 0u);
  // A QFont carries no colour, so the caller hands it through.
  f.color = color;
  return f;
}

void prepare(QFileDialog& dialog, const FileDialogOptions& o) {
  dialog.setWindowTitle(toQString(o.caption));
  // An empty directory leaves the dialog's own starting folder.
  if (!o.directory.empty()) dialog.setDirectory(toQString(o.directory));
  const QString filter = toQString(toQtFileFilter(o.filter));
  if (!filter.isEmpty()) {
    dialog.setNameFilter(filter);
    // filterIndex counts from 1 and the entries from 0: index 1 selects entry 0. An index without
    // an entry leaves the dialog's own selection.
    const std::string first = qtFilterEntry(o.filter, o.filterIndex - 1);
    if (!first.empty()) dialog.selectNameFilter(toQString(first));
  }
  // The suffix is wanted without its dot, so ".txt" becomes "txt".
  std::string ext = o.defaultExt;
  while (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  dialog.setDefaultSuffix(toQString(ext));
  if (!o.fileName.empty()) dialog.selectFile(toQString(o.fileName));
}

class QtPrompts final : public Prompts {
public:
  ModalResult message(std::string_view text, MessageKind kind, MessageButtons buttons,
                      std::string_view caption) override {
    QMessageBox box(QApplication::activeWindow());
    switch (kind) {
      case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
      case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
      case MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
      case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
      default: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(caption.empty() ? defaultCaption(kind) : toQString(caption));
    box.setText(toQString(text));
    QMessageBox::StandardButtons qtButtons;
    for (const ButtonMap& b : kButtons)
      if (buttons & b.ours) qtButtons |= b.qt;
    // Without any known flag the box gets an OK button. With mbAll alone it gets none, because the
    // All button added below is enough.
    if (!qtButtons && !(buttons & mbAll)) qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    QAbstractButton* all = nullptr;
    if (buttons & mbAll) all = box.addButton(QStringLiteral("&All"), QMessageBox::YesRole);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // The null test matters: all is null when mbAll wasn't asked for, and a null clicked would
    // then equal it. All has to be handled before the table, as standardButton() gives NoButton
    // for a button added by text.
    if (clicked && clicked == all) return ModalResult::All;
    const QMessageBox::StandardButton pressed = box.standardButton(clicked);
    for (const ButtonMap& b : kButtons)
      if (pressed == b.qt) return b.result;
    // Reached when the button has no row in the table or none was clicked, even if the box offered
    // no Cancel.
    return ModalResult::Cancel;
  }

  bool inputText(std::string_view caption, std::string_view prompt, std::string& value) override {
    bool ok = false;
    QString answer = QInputDialog::getText(QApplication::activeWindow(), toQString(caption),
                                           toQString(prompt), QLineEdit::Normal, toQString(value), &ok);
    // After a cancel the caller's value is untouched. An empty text that was confirmed still
    // counts as an answer.
    if (ok) value = answer.toStdString();
    return ok;
  }

  std::optional<std::string> openFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override {
    QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), toQString(caption),
                                             toQString(directory), toQString(filter));
    // Qt reports a cancelled file dialog as an empty name.
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
  }

  std::optional<std::string> saveFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override {
    QString f = QFileDialog::getSaveFileName(QApplication::activeWindow(), toQString(caption),
                                             toQString(directory), toQString(filter));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
  }

  std::optional<Color> chooseColor(Color initial) override {
    QColor c = QColorDialog::getColor(toQColor(initial), QApplication::activeWindow());
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return rgb(c.red(), c.green(), c.blue());
  }

  std::optional<Color> chooseColorWithCustom(Color initial, const std::vector<Color>& custom) override {
    // Qt has a fixed number of custom slots, so surplus colours are left out. Slots beyond the
    // given colours keep what they held, as the slots belong to the application and not to one
    // dialog.
    const int n = std::min(int(custom.size()), QColorDialog::customCount());
    for (int i = 0; i < n; ++i) QColorDialog::setCustomColor(i, toQColor(custom[std::size_t(i)]));
    return chooseColor(initial);
  }

  std::optional<Font> chooseFont(const Font& initial) override {
    bool ok = false;
    QFont q = QFontDialog::getFont(&ok, toDialogFont(initial), QApplication::activeWindow());
    if (!ok) return std::nullopt;
    // The font dialog offers no colour choice, so the initial colour is kept.
    return fromDialogFont(q, initial.color);
  }

  std::optional<PrintDialogChoice> printDialog(const PrintDialogSetup& setup) override {
    return runQtPrintDialog(setup);
  }

  std::optional<PaperSetup> paperDialog(const PaperSetup& setup) override { return runQtPaperDialog(setup); }

  std::vector<std::string> openFiles(const FileDialogOptions& o) override {
    QFileDialog dialog(QApplication::activeWindow());
    prepare(dialog, o);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes accept only files that exist; multiSelect allows several.
    dialog.setFileMode(o.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<std::string> out;
    if (dialog.exec() != QDialog::Accepted) return out;
    for (const QString& f : dialog.selectedFiles()) out.push_back(f.toStdString());
    return out;
  }

  std::optional<std::string> saveFile(const FileDialogOptions& o) override {
    QFileDialog dialog(QApplication::activeWindow());
    prepare(dialog, o);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type the name of a file that doesn't exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks about an existing file itself, after adding the suffix.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !o.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return applyDefaultExtension(dialog.selectedFiles().first().toStdString(), o.defaultExt);
  }
};

QtPrompts gQtPrompts;
// Null means that gQtPrompts answers. The pointer doesn't own its object.
Prompts* gPrompts = nullptr;

}  // namespace

Prompts::~Prompts() = default;

// These defaults answer like a cancelled dialog until a derived class overrides them.
std::optional<Font> Prompts::chooseFont(const Font&) { return std::nullopt; }
std::optional<PrintDialogChoice> Prompts::printDialog(const PrintDialogSetup&) { return std::nullopt; }
std::optional<PaperSetup> Prompts::paperDialog(const PaperSetup&) { return std::nullopt; }

std::optional<Color> Prompts::chooseColorWithCustom(Color initial, const std::vector<Color>&) {
  // The custom colours are dropped here, since the plain call has no place for them.
  return chooseColor(initial);
}

// Gives one file at most, even with multiSelect, because openFileName returns a single path. The
// preset file name and filter index aren't passed on either.
std::vector<std::string> Prompts::openFiles(const FileDialogOptions& o) {
  std::vector<std::string> out;
  auto path = openFileName(o.caption, o.directory, toQtFileFilter(o.filter));
  if (path) out.push_back(applyDefaultExtension(*path, o.defaultExt));
  return out;
}

std::optional<std::string> Prompts::saveFile(const FileDialogOptions& o) {
  auto path = saveFileName(o.caption, o.directory, toQtFileFilter(o.filter));
  if (!path) return std::nullopt;
  // The extension is added before the check, so the question concerns the very path that is
  // returned.
  std::string chosen = applyDefaultExtension(*path, o.defaultExt);
  std::error_code ec;
  // With ec given, exists() doesn't throw. A path that can't be examined counts as absent and no
  // question is asked.
  if (o.overwritePrompt && std::filesystem::exists(chosen, ec)) {
    const std::string question = chosen + " already exists.\nDo you want to replace it?";
    // Any answer but Yes gives up the save; the file dialog isn't opened again.
    if (message(question, MessageKind::Warning, mbYesNo, o.caption) != ModalResult::Yes)
      return std::nullopt;
  }
  return chosen;
}

Prompts& prompts() { return gPrompts ? *gPrompts : gQtPrompts; }
// The object must outlive its use here; null brings the Qt dialogs back.
void setPrompts(Prompts* p) { gPrompts = p; }

// Remembers the raw pointer, which may be null, so the scopes can nest. They must end in reverse
// order, or an outer one's prompts would be put back too late.
ScopedPrompts::ScopedPrompts(Prompts& p) : fPrevious(gPrompts) { gPrompts = &p; }
// Also undoes a setPrompts() call made within the scope.
ScopedPrompts::~ScopedPrompts() { gPrompts = fPrevious; }

}  // namespace Ui
