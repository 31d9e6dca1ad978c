/*
 * Answers each question from the front of a queue for its kind, without opening a dialog. A
 * question is recorded before its answer is taken, so one that throws for lack of an answer still
 * shows up in asked(). Open and save dialogs share the queue fFiles, so their answers must be
 * queued in the order in which the two are asked.
 */
#include "ScriptedPrompts.h"

#include <stdexcept>

namespace Ui {

namespace {
template <class Queue>
auto take(Queue& q, std::string_view what) {
  if (q.empty()) throw std::logic_error("unscripted " + std::string(what));
  // Copied out first, since pop_front destroys the element.
  auto v = q.front();
  q.pop_front();
  return v;
}
}  // namespace

// Runs before the outer question is recorded, so a message box opened by the callback comes first
// in asked() and takes the earlier queued answer.
void ScriptedPrompts::runWhileAsking() {
  if (!whileAsking) return;
  // Moved out and cleared before the call: a prompt asked by the callback then does not start it
  // again, and the callback may set a new one for the next box.
  const std::function<void()> run = std::move(whileAsking);
  whileAsking = nullptr;
  run();
}

ModalResult ScriptedPrompts::message(std::string_view text, MessageKind kind, MessageButtons buttons,
                                     std::string_view caption) {
  runWhileAsking();
  fAsked.push_back({Kind::Message, std::string(text), std::string(caption), kind, buttons, {}, {}});
  return take(fMessages, "message: " + std::string(text));
}

bool ScriptedPrompts::inputText(std::string_view caption, std::string_view prompt, std::string& value) {
  runWhileAsking();
  fAsked.push_back({Kind::Input, std::string(prompt), std::string(caption), MessageKind::Information, 0, {}, {}});
  auto answer = take(fInputs, "input: " + std::string(prompt));
  // A queued nullopt is Cancel and leaves value as it was.
  if (!answer) return false;
  value = *answer;
  return true;
}

std::optional<std::string> ScriptedPrompts::openFileName(std::string_view caption, std::string_view,
                                                         std::string_view filter) {
  fAsked.push_back({Kind::OpenFile, {}, std::string(caption), MessageKind::Information, 0,
                    std::string(filter), {}});
  return take(fFiles, "open file: " + std::string(caption));
}

std::optional<std::string> ScriptedPrompts::saveFileName(std::string_view caption, std::string_view,
                                                         std::string_view filter) {
  fAsked.push_back({Kind::SaveFile, {}, std::string(caption), MessageKind::Information, 0,
                    std::string(filter), {}});
  return take(fFiles, "save file: " + std::string(caption));
}

std::optional<Ui::Color> ScriptedPrompts::chooseColor(Ui::Color) {
  fAsked.push_back({Kind::Color, {}, {}, MessageKind::Information, 0, {}, {}});
  return take(fColors, "colour");
}

std::optional<Ui::Color> ScriptedPrompts::chooseColorWithCustom(Ui::Color initial,
                                                                const std::vector<Ui::Color>& custom) {
  const std::optional<Ui::Color> chosen = chooseColor(initial);
  // chooseColor has just added its record, so back() is this question. If it throws, the record
  // stays without the custom colours.
  fAsked.back().customColours = custom;
  return chosen;
}

std::optional<Ui::Font> ScriptedPrompts::chooseFont(const Ui::Font& initial) {
  fAsked.push_back({Kind::Font, initial.name, {}, MessageKind::Information, 0, {}, {}});
  return take(fFonts, "font");
}

std::optional<PrintDialogChoice> ScriptedPrompts::printDialog(const PrintDialogSetup& setup) {
  fAsked.push_back({Kind::Print, {}, {}, MessageKind::Information, 0, {}, {}});
  fPrintSetups.push_back(setup);
  return take(fPrints, "print dialog");
}

std::optional<PaperSetup> ScriptedPrompts::paperDialog(const PaperSetup& setup) {
  fAsked.push_back({Kind::Paper, {}, {}, MessageKind::Information, 0, {}, {}});
  fPaperSetups.push_back(setup);
  return take(fPapers, "paper dialog");
}

}  // namespace Ui
