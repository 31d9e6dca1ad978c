#include "Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "QtConvert.h"

namespace Ui {

namespace {

struct ButtonMap {
  MessageButton ours;
  QMessageBox::StandardButton qt;
  ModalResult result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, ModalResult::Yes},
    {mbNo, QMessageBox::No, ModalResult::No},
    {mbOK, QMessageBox::Ok, ModalResult::Ok},
    {mbCancel, QMessageBox::Cancel, ModalResult::Cancel},
    {mbAbort, QMessageBox::Abort, ModalResult::Abort},
    {mbRetry, QMessageBox::Retry, ModalResult::Retry},
    {mbIgnore, QMessageBox::Ignore, ModalResult::Ignore},
    {mbAll, QMessageBox::YesAll, ModalResult::All},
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
    if (!qtButtons) qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    int pressed = box.exec();
    for (const ButtonMap& b : kButtons)
      if (pressed == b.qt) return b.result;
    return ModalResult::Cancel;
  }

  bool inputText(std::string_view caption, std::string_view prompt, std::string& value) override {
    bool ok = false;
    QString answer = QInputDialog::getText(QApplication::activeWindow(), toQString(caption),
                                           toQString(prompt), QLineEdit::Normal, toQString(value), &ok);
    if (ok) value = answer.toStdString();
    return ok;
  }

  std::optional<std::string> openFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override {
    QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), toQString(caption),
                                             toQString(directory), toQString(filter));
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
    if (!c.isValid()) return std::nullopt;
    return rgb(c.red(), c.green(), c.blue());
  }
};

QtPrompts gQtPrompts;
Prompts* gPrompts = nullptr;

}  // namespace

Prompts::~Prompts() = default;

Prompts& prompts() { return gPrompts ? *gPrompts : gQtPrompts; }
void setPrompts(Prompts* p) { gPrompts = p; }

ScopedPrompts::ScopedPrompts(Prompts& p) : fPrevious(gPrompts) { gPrompts = &p; }
ScopedPrompts::~ScopedPrompts() { gPrompts = fPrevious; }

}  // namespace Ui
