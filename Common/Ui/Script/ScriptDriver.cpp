/*
 * Runs a parsed script against the live program from its own event loop. A single-shot timer calls
 * tick(), which waits until the program is idle, checks that an open dialog is one the script
 * expects, and runs the line at the cursor. What a line does to the program is posted as a queued
 * effect, so a dialog opened by it can run its own loop while further ticks carry on inside.
 * Questions come in separately through Driver::answer(), which takes pending answer lines ahead of
 * the tick. Any fault goes through fail(), which stops the run.
 */
#include "ScriptDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "ScriptPrompts.h"
#include "ScriptWidgets.h"
#include "UnattendedAnswers.h"
#include "Ui/Clock.h"
#include "Ui/NamedPoints.h"

namespace Ui::Script {

namespace {

// While the program is busy the driver looks again after this pause of the
// event loop (a timer, never a sleep).
constexpr int kBusyPollMs = 5;

// Tries the part at each start position, byte by byte. An empty part is found at once, even in an
// empty text.
bool containsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && std::tolower((unsigned char)text[i + k]) == std::tolower((unsigned char)part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

bool containsNumber(std::string_view text, std::string_view number) {
  // The search goes on one place after a rejected hit: for "12" in "112 or 12" the hit inside 112
  // has a digit before it, and the later one standing alone is accepted.
  for (std::size_t at = text.find(number); at != std::string_view::npos; at = text.find(number, at + 1)) {
    const bool digitBefore = at > 0 && std::isdigit((unsigned char)text[at - 1]);
    const std::size_t end = at + number.size();
    const bool digitAfter = end < text.size() && std::isdigit((unsigned char)text[end]);
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

bool allDigits(std::string_view s) {
  // An empty pattern is not a number, so answerMatches() treats it as plain text.
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit((unsigned char)c)) return false;
  return true;
}

}  // namespace

bool answerMatches(std::string_view pattern, std::string_view text, std::string_view caption) {
  if (pattern == "*") return true;
  if (allDigits(pattern)) return containsNumber(text, pattern) || containsNumber(caption, pattern);
  return containsNoCase(text, pattern) || containsNoCase(caption, pattern);
}

// The line list keeps its size after construction, so pointers to lines, such as lastAnswer, stay
// good for the whole run. Done flags are kept apart from the cursor because answer lines may be
// used out of order.
struct Driver::Impl {
  std::vector<Line> lines;
  std::vector<bool> done;
  std::size_t cursor = 0;
  DriverOptions options;
  // Receiver of the timer, quit and effect calls. Qt drops calls still queued for it when it is
  // destroyed, so none of them reaches a dead Impl.
  QObject context;
  QTimer timer;
  std::unique_ptr<ScriptPrompts> prompts;
  bool effectPosted = false;  // an effect waits in the event queue
  // The effects on the stack, innermost last, each with the modal window
  // that was active when it started; some may wait inside a dialog's loop.
  std::vector<QPointer<QWidget>> runningEffects;
  bool failed = false;
  bool ended = false;
  // Clock reading at which the current line began to wait; -1 while no wait is running.
  std::int64_t waitingSince = -1;
  const Line* lastAnswer = nullptr;
  QList<QPointer<QWidget>> addressedModals;  // modal windows the script took up since they showed

  // The size is read from the member, not from the moved-from parameter. This needs lines to be
  // declared before done, as members are initialised in order of declaration.
  Impl(std::vector<Line> l, DriverOptions o)
      : lines(std::move(l)), done(lines.size(), false), options(std::move(o)) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [this] { tick(); });
  }

  // Steps over lines already done, including answers that were taken early, and gives null when
  // none is left.
  const Line* current() {
    while (cursor < lines.size() && done[cursor]) ++cursor;
    return cursor < lines.size() ? &lines[cursor] : nullptr;
  }

  void log(const Line& line, const std::string& extra = {}) {
    std::string text = std::to_string(line.number) + ": " + line.source;
    if (!extra.empty()) text += " " + extra;
    if (options.log) options.log(text);
    else {
      std::fprintf(stderr, "ui script: %s\n", text.c_str());
      std::fflush(stderr);
    }
  }

  // Only the first fault is reported. With a fail callback this returns, so callers must stop by
  // themselves after it; without one the process ends here.
  void fail(const Line* line, const std::string& why) {
    if (failed) return;
    failed = true;
    timer.stop();
    const std::string text = line ? "line " + std::to_string(line->number) + ": " + why : why;
    if (options.fail) {
      options.fail(text);
      return;
    }
    std::fprintf(stderr, "ui script: failed: %s\n", text.c_str());
    // _Exit need not flush open streams, so all of them are flushed first.
    std::fflush(nullptr);
    // No unwinding through the dialogs' loops: the run is over.
    std::_Exit(kScriptFailedExitCode);
  }

  // Idle: nothing posted, and nothing running unless it waits in a dialog
  // it opened. A dialog that was already open does not count: when a
  // dialog opened from another one closes, the handler that opened it
  // goes on under the outer dialog until it returns.
  bool idle() const {
    if (effectPosted) return false;
    if (runningEffects.empty()) return true;
    QWidget* modal = QApplication::activeModalWidget();
    // Compares the dialog now active with the one active when the innermost effect started. An
    // effect started without a dialog that opens A is idle while A is up. An effect started under
    // A that opens B is idle during B, but busy again once B closes and A is active, until its
    // handler returns.
    return modal && modal != runningEffects.back();
  }

  // Queued rather than called directly, so tick() has marked the line done before its effect runs.
  // A question raised by the effect then finds the cursor past that line.
  void post(Effect effect) {
    effectPosted = true;
    QMetaObject::invokeMethod(
        &context,
        [this, effect = std::move(effect)] {
          // From here the entry in runningEffects stands for the effect, so idle() can turn true
          // while it sits in a dialog.
          effectPosted = false;
          // An effect may end by an exception that the command under it
          // catches (a handler's abort crossing the dialog's loop it ran
          // in): it no longer runs either way.
          const std::size_t depth = runningEffects.size();
          runningEffects.emplace_back(QApplication::activeModalWidget());
          struct Ended {
            std::vector<QPointer<QWidget>>& effects;
            std::size_t depth;
            ~Ended() { effects.resize(depth); }
          } ended{runningEffects, depth};
          effect();
        },
        Qt::QueuedConnection);
  }

  void schedule(int ms) {
    // Starting the timer again replaces a pending timeout, so at most one tick is waiting.
    if (!failed && !ended) timer.start(ms);
  }

  QWidget* openModal() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
  }

  static bool within(QWidget* modal, QWidget* form) {
    return form == modal || modal->isAncestorOf(form);
  }

  // A modal window that showed since the last line must be the next line's form.
  bool modalAccepted(const Line* line) {
    // A destroyed window leaves a null pointer in the list; these entries are dropped here.
    addressedModals.removeAll(QPointer<QWidget>());
    QWidget* modal = openModal();
    if (!modal || addressedModals.contains(modal)) return true;
    // These four commands carry no form and so cannot take up a new dialog: one of them coming
    // next while an unaddressed dialog is open fails the run.
    const bool namesForm = line && line->command != Command::Answer && line->command != Command::Action &&
                           line->command != Command::Menu && line->command != Command::Shot;
    if (namesForm && formMatches(modal, line->form)) {
      addressedModals.append(modal);
      return true;
    }
    fail(line, "unexpected dialog " + describeWindow(modal) +
                   (line ? " (the line is: " + line->source + ")" : " after the last line"));
    return false;
  }

  // True when the wait is over by the bound; fails the run then.
  bool waitedTooLong(const Line& line, const std::string& what) {
    const std::int64_t now = monotonicClock().milliseconds();
    // The first call for a line starts the clock, and later ticks measure against it. "wait-for
    // Main 5" gives a bound of 5000 ms; without a number options.waitMs applies.
    if (waitingSince < 0) waitingSince = now;
    const std::int64_t bound = line.values[0] > 0 && (line.command == Command::WaitFor || line.command == Command::WaitFile)
                                   ? std::int64_t(line.values[0]) * 1000
                                   : options.waitMs;
    if (now - waitingSince <= bound) return false;
    fail(&line, what + " within " + std::to_string(bound) + " ms");
    return true;
  }

  void tick() {
    if (failed || ended) return;
    if (!idle()) return schedule(kBusyPollMs);
    const Line* line = current();
    // Checked before the end of the script, so a dialog left open after the last line is still
    // reported.
    if (!modalAccepted(line)) return;
    if (!line) {
      ended = true;
      if (options.log) options.log("end of script");
      else {
        std::fprintf(stderr, "ui script: end of script\n");
        std::fflush(stderr);
      }
      return;
    }
    const std::size_t index = cursor;
    const bool completed = run(*line);
    if (failed) return;
    if (!completed) return schedule(kBusyPollMs);
    done[index] = true;
    // The next line that has to wait gets its full time.
    waitingSince = -1;
    // Even with no delay the next line runs from a fresh pass of the event loop, which lets a
    // posted effect have its turn.
    schedule(0);
  }

  // The form a line works on; fails the run when it is missing or behind the
  // open modal dialog.
  QWidget* formOf(const Line& line) {
    QWidget* form = findForm(line.form, false);
    if (!form) {
      fail(&line, "no form " + line.form);
      return nullptr;
    }
    // A form is reachable when no dialog is open, or when it is the dialog itself or lies inside
    // it.
    if (QWidget* modal = openModal(); modal && !within(modal, form)) {
      fail(&line, "form " + line.form + " is behind the dialog " + describeWindow(modal));
      return nullptr;
    }
    return form;
  }

  QObject* controlOf(const Line& line) {
    QWidget* form = formOf(line);
    if (!form) return nullptr;
    QObject* control = findControl(form, line.control);
    if (!control) fail(&line, "no control " + line.control + " in form " + describeWindow(form));
    return control;
  }

  // The point a control names; answers what is wrong, or "".
  static std::string pointNamed(QObject* control, const std::string& name, QPoint& at) {
    int x = 0, y = 0;
    auto* w = qobject_cast<QWidget*>(control);
    if (!w || !Ui::namedPoint(w, name, x, y)) return describeControl(control) + " names no point " + name;
    at = QPoint(x, y);
    return {};
  }

  // Carries out one line; false while it waits.
  bool run(const Line& line) {
    // The calls below either report a fault in error or may hand back an effect. Both are dealt
    // with after the switch, so a case that breaks out still has to pass the error check there.
    Effect effect;
    std::string error;
    const QString text = QString::fromStdString(line.text);
    switch (line.command) {
      case Command::Expect:
      case Command::WaitFor: {
        QWidget* form = findForm(line.form, true);
        QWidget* modal = openModal();
        // With another dialog in front, expect fails at once, while wait-for treats the form as
        // not open yet and goes on waiting for that dialog to go. When no form is found, both wait
        // up to their bound.
        if (form && modal && !within(modal, form)) {
          if (line.command == Command::Expect) {
            fail(&line, "expected " + line.form + ", but the dialog " + describeWindow(modal) + " is open");
            return false;
          }
          form = nullptr;
        }
        if (!form) {
          waitedTooLong(line, "form " + line.form + " did not open");
          return false;
        }
        log(line);
        return true;
      }
      case Command::WaitFile:
        // A relative path is resolved against the script folder, and an absolute one is taken as
        // it is.
        if (!QFileInfo::exists(QDir(QString::fromStdString(options.folder)).absoluteFilePath(QString::fromStdString(line.form)))) {
          waitedTooLong(line, "no file " + line.form + " came");
          return false;
        }
        log(line);
        return true;
      case Command::Answer:
        // Taken by the question when it comes; until then the script waits.
        waitedTooLong(line, "no question matching " + quoteForLog(line.text) + " came");
        return false;
      case Command::Shot: {
        QWidget* window = windowForShot();
        const QString path = QDir(QString::fromStdString(options.folder)).absoluteFilePath(text);
        QSize size;
        error = writeShot(window, path, size);
        if (!error.empty()) break;
        log(line, "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + " of " +
                      describeWindow(window) + ")");
        return true;
      }
      case Command::Close: {
        QWidget* form = formOf(line);
        if (!form) return false;
        effect = closeForm(form);
        break;
      }
      case Command::Action:
      case Command::Menu:
        error = line.command == Command::Action ? triggerAction(line.text, openModal(), effect)
                                                : triggerMenu(line.text, openModal(), effect);
        // An action or menu item the program enables on its next update (a
        // window being activated just now) is waited for, within the wait of
        // wait-for.
        if (error.size() > 12 && error.compare(error.size() - 12, 12, " is disabled") == 0) {
          // The test goes by the wording: " is disabled" is 12 characters at the end of the
          // message. The item is looked up anew on each tick until it is enabled or time runs out;
          // any other error fails the line straight away.
          waitedTooLong(line, error);
          return false;
        }
        break;
      default: {
        QObject* control = controlOf(line);
        if (!control) return false;
        switch (line.command) {
          case Command::Set: error = setText(control, text, effect); break;
          case Command::Check: error = setChecked(control, line.values[0] != 0, effect); break;
          case Command::Select: error = selectItem(control, text, effect); break;
          case Command::SelectAlso: error = selectAlso(control, text, effect); break;
          case Command::Spin: error = spin(control, line.values[0], effect); break;
          case Command::Popup: {
            if (line.text.empty()) {
              error = openPopup(control, nullptr, effect);
              break;
            }
            QPoint at;
            error = pointNamed(control, line.text, at);
            if (error.empty()) error = openPopup(control, &at, effect);
            break;
          }
          case Command::Click: {
            if (line.text.empty()) {
              error = click(control, effect);
              break;
            }
            QPoint at;
            error = pointNamed(control, line.text, at);
            if (error.empty()) error = clickAt(control, at, effect);
            break;
          }
          case Command::DblClick: {
            QPoint at;
            if (!line.text.empty()) error = pointNamed(control, line.text, at);
            // Without a point name a null position is passed, not the point (0,0).
            if (error.empty()) error = doubleClick(control, line.text.empty() ? nullptr : &at, effect);
            break;
          }
          case Command::Key: error = sendKeys(control, text, effect); break;
          case Command::Drag:
            if (!line.text.empty()) {
              int x = 0, y = 0;
              auto* w = qobject_cast<QWidget*>(control);
              if (!w || !Ui::namedPoint(w, line.text, x, y)) {
                error = describeControl(control) + " names no point " + line.text;
                break;
              }
              // With a named point the last two values are a distance, not a position: a point at
              // (100,20) moved by +48 +0 is dragged to (148,20). Without a name, the four values
              // are the start and end positions.
              error = drag(control, QPoint(x, y), QPoint(x + line.values[2], y + line.values[3]), effect);
              break;
            }
            error = drag(control, QPoint(line.values[0], line.values[1]), QPoint(line.values[2], line.values[3]),
                         effect);
            break;
          default: break;
        }
      }
    }
    if (!error.empty()) {
      fail(&line, error);
      return false;
    }
    // Logged before the effect is posted, so the line stands in the log ahead of the answers its
    // effect calls for.
    log(line);
    if (effect) post(std::move(effect));
    return true;
  }

  // Looks only through the unbroken run of pending answer lines at the cursor; a pending line of
  // another kind ends the search. With answers for "Save" and "Delete" waiting, a delete question
  // may come first: it takes the second line and leaves the first pending.
  std::optional<std::string> answer(std::string_view what, std::string_view text, std::string_view caption) {
    if (failed) return std::nullopt;
    const Line* next = current();
    for (std::size_t i = cursor; i < lines.size(); ++i) {
      if (done[i]) continue;
      const Line& line = lines[i];
      if (line.command != Command::Answer) break;
      if (!answerMatches(line.text, text, caption)) continue;
      done[i] = true;
      lastAnswer = &line;
      // The wait clock belongs to the line at the cursor, so taking a later answer must not
      // restart it.
      if (i == cursor) waitingSince = -1;
      log(line, "(" + std::string(what) + " " + quoteForLog(text) + ")");
      return line.result;
    }
    fail(next, "unexpected " + std::string(what) + " " + quoteForLog(text) +
                   (next ? " (the line is: " + next->source + ")" : " after the last line"));
    return std::nullopt;
  }

  void modalShown(QWidget* w) {
    // Each opening is new: the script takes it up again.
    addressedModals.removeAll(QPointer<QWidget>(w));
    // After the end no tick comes to check dialogs, so it is done here. Before the end, the next
    // idle tick does it in modalAccepted().
    if (ended) fail(nullptr, "unexpected dialog " + describeWindow(w) + " after the last line");
  }

  void quitting() {
    if (failed || ended) return;
    // Quitting with lines left is a failure. If all are done but the closing tick has not run yet,
    // there is no current line and the quit is accepted.
    if (const Line* line = current()) fail(line, "the program ended before this line ran");
  }
};

Driver::Driver(std::vector<Line> lines, DriverOptions options)
    : fImpl(std::make_unique<Impl>(std::move(lines), std::move(options))) {}

Driver::~Driver() {
  // Takes the prompts out only if they are still the installed ones, so a later replacement is
  // left in place. When start() never ran there is nothing to undo.
  if (fImpl->prompts && &prompts() == fImpl->prompts.get()) setPrompts(nullptr);
}

void Driver::start() {
  fImpl->prompts = std::make_unique<ScriptPrompts>(*this);
  setPrompts(fImpl->prompts.get());
  // The watcher's callback may be called after the driver is gone. The context dies with Impl,
  // which turns this pointer null and keeps the callback from using a dead driver.
  QPointer<QObject> alive(&fImpl->context);
  watchModalWindows([this, alive](QWidget* w) {
    if (alive) fImpl->modalShown(w);
  });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &fImpl->context, [this] { fImpl->quitting(); });
  fImpl->schedule(0);
}

bool Driver::finished() const { return fImpl->ended; }

std::optional<std::string> Driver::answer(std::string_view what, std::string_view text, std::string_view caption) {
  return fImpl->answer(what, text, caption);
}

void Driver::failAnswer(const std::string& why) {
  // Falls back to the current line when no answer has been taken yet.
  fImpl->fail(fImpl->lastAnswer ? fImpl->lastAnswer : fImpl->current(), why);
}

const std::string& Driver::folder() const { return fImpl->options.folder; }

void startScriptFile(const std::string& path) {
  // Does not return, so the code after each check can count on the file being open and the script
  // being parsed.
  auto failStart = [&](const std::string& why) {
    std::fprintf(stderr, "ui script: failed: %s: %s\n", path.c_str(), why.c_str());
    std::fflush(nullptr);
    std::_Exit(kScriptFailedExitCode);
  };
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) failStart("cannot read the script");
  const QByteArray text = file.readAll();
  Parsed parsed = parseScript(std::string_view(text.constData(), std::size_t(text.size())));
  if (!parsed.error.empty()) failStart(parsed.error);
  DriverOptions options;
  // Relative shot and file paths start at the script's own folder, whatever the working directory
  // is.
  options.folder = QFileInfo(file).absolutePath().toStdString();
  // Lives until exit: the prompts and the modal watcher call into it.
  static Driver* driver = nullptr;
  if (!driver) driver = new Driver(std::move(parsed.lines), std::move(options));
  driver->start();
}

}  // namespace Ui::Script
