/*
 * Answers questions with a cancel result by two routes, both logged to stderr. Questions asked
 * through the Prompts interface return at once from UnattendedPrompts and open no dialog. A window
 * that shows as modal is noticed by an event filter on the application and closed by a queued
 * call. startUnattendedAnswers sets up both routes, and the application object must exist by then
 * because the filter is installed on qApp.
 */
#include "UnattendedAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

#include "Ui/Components.h"

namespace Ui {

namespace {

void logLine(const std::string& line) {
  std::fprintf(stderr, "ui unattended: %s\n", line.c_str());
  std::fflush(stderr);
}

const char* resultName(ModalResult r) {
  switch (r) {
    case ModalResult::Ok: return "OK";
    case ModalResult::Cancel: return "Cancel";
    case ModalResult::No: return "No";
    default: return "Cancel";
  }
}

class ModalWatcher final : public QObject {
public:
  // Having qApp as parent gives the watcher its owner: it lives as long as the application and
  // needs no delete elsewhere.
  explicit ModalWatcher(std::function<void(QWidget*)> onShown) : QObject(qApp), fOnShown(std::move(onShown)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees the events of objects that are no widgets too, so the isWidgetType test has
    // to come before the static_cast.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->isModal()) fOnShown(w);
    }
    // False passes the event on to its receiver; true would swallow the show event.
    return false;
  }

private:
  std::function<void(QWidget*)> fOnShown;
};

class UnattendedPrompts final : public Prompts {
public:
  ModalResult message(std::string_view text, MessageKind, MessageButtons buttons, std::string_view) override {
    const ModalResult r = cancelResult(buttons);
    logLine("message " + quoteForLog(text) + " answered " + resultName(r));
    return r;
  }
  // On this Cancel the caller's string keeps the value it came with.
  bool inputText(std::string_view caption, std::string_view prompt, std::string&) override {
    logLine("input box " + quoteForLog(caption) + " " + quoteForLog(prompt) + " answered Cancel");
    return false;
  }
  std::optional<std::string> openFileName(std::string_view caption, std::string_view, std::string_view) override {
    logLine("open file dialog " + quoteForLog(caption) + " answered Cancel");
    return std::nullopt;
  }
  std::optional<std::string> saveFileName(std::string_view caption, std::string_view, std::string_view) override {
    logLine("save file dialog " + quoteForLog(caption) + " answered Cancel");
    return std::nullopt;
  }
  std::optional<Color> chooseColor(Color) override {
    logLine("colour dialog answered Cancel");
    return std::nullopt;
  }
  std::optional<PrintDialogChoice> printDialog(const PrintDialogSetup& setup) override {
    logLine("print dialog (pages " + std::to_string(setup.minPage) + " to " + std::to_string(setup.maxPage) +
            ") answered Cancel");
    return std::nullopt;
  }
  std::optional<PaperSetup> paperDialog(const PaperSetup&) override {
    logLine("paper dialog answered Cancel");
    return std::nullopt;
  }
};

}  // namespace

ModalResult cancelResult(MessageButtons buttons) {
  // The order decides when several buttons are offered: mbNo with mbCancel gives Cancel, mbNo with
  // mbOK gives No, and mbOK alone gives Ok.
  if (buttons & mbCancel) return ModalResult::Cancel;
  if (buttons & mbNo) return ModalResult::No;
  if (buttons == 0 || buttons == mbOK) return ModalResult::Ok;
  return ModalResult::Cancel;
}

void watchModalWindows(std::function<void(QWidget*)> onShown) {
  qApp->installEventFilter(new ModalWatcher(std::move(onShown)));
}

bool cancelDialog(QWidget* w) {
  auto* dialog = qobject_cast<QDialog*>(w);
  if (!dialog) return false;
  auto* box = qobject_cast<QMessageBox*>(dialog);
  // A click records the button as the box's clickedButton(), which a plain reject() would leave
  // unset.
  if (box && box->escapeButton()) box->escapeButton()->click();
  else dialog->reject();
  return true;
}

std::string quoteForLog(std::string_view text) {
  // Text of exactly 80 chars stays whole; 81 are cut to 80 and get three dots before the closing
  // quote.
  std::string s(text.substr(0, 80));
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return "\"" + s + (text.size() > 80 ? "...\"" : "\"");
}

std::string describeWindow(const QWidget* w) {
  if (!w) return "(none)";
  // A form's own class name ("TOptionsForm") tells which form it is; the
  // layer's base classes tell nothing, the form's name does then.
  std::string name = componentClassName(w);
  if (name.empty() || name == "TForm" || name == "TMdiChildForm") name = w->objectName().toStdString();
  if (name.empty()) name = w->metaObject()->className();
  if (auto* box = qobject_cast<const QMessageBox*>(w)) name += " " + quoteForLog(box->text().toStdString());
  return name;
}

void startUnattendedAnswers() {
  // Static because setPrompts is handed a pointer to it, which is used after this function has
  // returned.
  static UnattendedPrompts unattended;
  setPrompts(&unattended);
  watchModalWindows([](QWidget* shown) {
    // The dialog may be destroyed before the queued call runs; the QPointer is null then, where a
    // plain pointer would dangle.
    QPointer<QWidget> guard(shown);
    // Answered from the dialog's own loop, once it runs.
    QMetaObject::invokeMethod(
        qApp,
        [guard] {
          // A dialog that was deleted or hidden in the meantime needs no answer and is not logged.
          if (!guard || !guard->isVisible()) return;
          logLine("dialog " + describeWindow(guard) + " answered Cancel");
          // A modal window that is no QDialog has no reject(), so it is closed as a plain window.
          if (!cancelDialog(guard)) guard->close();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace Ui
