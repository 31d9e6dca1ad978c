/*
 * Stands in for the user at modal prompts: a question is put together, handed to the driver, and
 * the word that comes back is turned into the value the calling code expects. No word, or the word
 * "cancel" in any case, makes the prompt look cancelled. A word that cannot be read, or does not
 * fit the prompt, is also reported through failAnswer, and the caller still gets a cancelled
 * prompt, so program code carries on along its normal cancel path.
 */
#include "ScriptPrompts.h"

#include <QDir>
#include <QString>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "ScriptDriver.h"

namespace Ui::Script {

namespace {

// One row ties a script word to its modal result and to the button bit that must be offered for
// it.
struct ResultName {
  const char* name;
  ModalResult result;
  MessageButton button;
};

// Names are lower case because parseModalResult lowers the word before comparing. Numbers are
// looked up here too, so a result without a row cannot be given in either form.
constexpr ResultName kResults[] = {
    {"ok", ModalResult::Ok, mbOK},           {"cancel", ModalResult::Cancel, mbCancel},
    {"abort", ModalResult::Abort, mbAbort},  {"retry", ModalResult::Retry, mbRetry},
    {"ignore", ModalResult::Ignore, mbIgnore}, {"yes", ModalResult::Yes, mbYes},
    {"no", ModalResult::No, mbNo},           {"all", ModalResult::All, mbAll},
    {"notoall", ModalResult::NoToAll, mbNoToAll}, {"yestoall", ModalResult::YesToAll, mbYesToAll},
};

bool isCancel(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = char(std::tolower((unsigned char)c));
  return lower == "cancel";
}

}  // namespace

// The whole word must be a number to count as one: "6" is looked up by value, while "6x" falls
// through to the names and gives nothing.
std::optional<ModalResult> parseModalResult(std::string_view word) {
  int number = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (ec == std::errc() && end == word.data() + word.size()) {
    for (const ResultName& r : kResults)
      if (int(r.result) == number) return r.result;
    return std::nullopt;
  }
  std::string lower(word);
  for (char& c : lower) c = char(std::tolower((unsigned char)c));
  for (const ResultName& r : kResults)
    if (lower == r.name) return r.result;
  return std::nullopt;
}

ModalResult ScriptPrompts::message(std::string_view text, MessageKind, MessageButtons buttons,
                                   std::string_view caption) {
  // The driver gets both text and caption, since an answer line may match either of them.
  const std::optional<std::string> word = fDriver.answer("message", text, caption);
  if (!word) return ModalResult::Cancel;
  const std::optional<ModalResult> result = parseModalResult(*word);
  if (!result) {
    fDriver.failAnswer("answer " + *word + ": no such result");
    return ModalResult::Cancel;
  }
  // Closing the box answers Cancel; any other answer must be one of its buttons.
  const MessageButtons offered = buttons ? buttons : MessageButtons(mbOK);
  // A box given no buttons counts as having OK alone, so "yes" is refused there while "ok" and
  // "cancel" pass.
  for (const ResultName& r : kResults)
    if (r.result == *result && r.result != ModalResult::Cancel && !(offered & r.button)) {
      fDriver.failAnswer("answer " + *word + ": the message has no such button");
      return ModalResult::Cancel;
    }
  return *result;
}

bool ScriptPrompts::inputText(std::string_view caption, std::string_view prompt, std::string& value) {
  const std::optional<std::string> word = fDriver.answer("input box", prompt, caption);
  // On cancel the caller's value stays untouched. It also means the word "cancel" cannot be
  // entered as text.
  if (!word || isCancel(*word)) return false;
  value = *word;
  return true;
}

std::optional<std::string> ScriptPrompts::fileAnswer(const char* what, std::string_view caption) {
  const std::optional<std::string> word = fDriver.answer(what, caption, {});
  if (!word || isCancel(*word)) return std::nullopt;
  // absoluteFilePath leaves an absolute path as it is and puts the script's folder before a
  // relative one.
  return QDir(QString::fromStdString(fDriver.folder())).absoluteFilePath(QString::fromStdString(*word)).toStdString();
}

std::optional<std::string> ScriptPrompts::openFileName(std::string_view caption, std::string_view, std::string_view) {
  return fileAnswer("open file dialog", caption);
}

std::optional<std::string> ScriptPrompts::saveFileName(std::string_view caption, std::string_view, std::string_view) {
  return fileAnswer("save file dialog", caption);
}

std::optional<Color> ScriptPrompts::chooseColor(Color) { return colourAnswer("colour"); }

std::optional<Color> ScriptPrompts::chooseColorWithCustom(Color, const std::vector<Color>& custom) {
  std::string question = "colour, custom colours";
  for (std::size_t i = 0; i < custom.size() && i < std::size_t(kCustomColourCount); ++i) {
    // Room for '#', six hex digits and the closing null.
    char text[8];
    const Color c = resolveColor(custom[i]);
    std::snprintf(text, sizeof text, "#%02X%02X%02X", redOf(c), greenOf(c), blueOf(c));
    question += std::string(" ") + text;
  }
  return colourAnswer(question);
}

std::optional<Color> ScriptPrompts::colourAnswer(std::string_view question) {
  const std::optional<std::string> word = fDriver.answer("colour dialog", question, {});
  if (!word || isCancel(*word)) return std::nullopt;
  unsigned value = 0;
  const std::string& w = *word;
  // Parsing starts after the '#', or at the end of an empty word so that the start never passes
  // the end. For "#FF8000" the value is 0xFF8000, which splits into 255, 128 and 0.
  auto [end, ec] = std::from_chars(w.data() + (w.empty() ? 0 : 1), w.data() + w.size(), value, 16);
  if (w.size() != 7 || w[0] != '#' || ec != std::errc() || end != w.data() + w.size()) {
    fDriver.failAnswer("answer " + w + ": a colour is written #RRGGBB");
    return std::nullopt;
  }
  return rgb(int(value >> 16) & 0xFF, int(value >> 8) & 0xFF, int(value & 0xFF));
}

std::optional<PrintDialogChoice> ScriptPrompts::printDialog(const PrintDialogSetup& setup) {
  const std::string question =
      "Print pages " + std::to_string(setup.minPage) + " to " + std::to_string(setup.maxPage);
  const std::optional<std::string> word = fDriver.answer("print dialog", question, {});
  if (!word || isCancel(*word)) return std::nullopt;
  PrintDialogChoice choice;
  // The parser returns its complaint as text; an empty one means the choice has been filled in.
  if (const std::string error = parsePrintAnswer(*word, setup, fDriver.folder(), choice); !error.empty()) {
    fDriver.failAnswer("answer " + *word + ": " + error);
    return std::nullopt;
  }
  return choice;
}

std::optional<PaperSetup> ScriptPrompts::paperDialog(const PaperSetup& setup) {
  const std::optional<std::string> word = fDriver.answer("paper dialog", "Paper", {});
  if (!word || isCancel(*word)) return std::nullopt;
  PaperSetup paper;
  if (const std::string error = parsePaperAnswer(*word, setup, paper); !error.empty()) {
    fDriver.failAnswer("answer " + *word + ": " + error);
    return std::nullopt;
  }
  return paper;
}

}  // namespace Ui::Script
