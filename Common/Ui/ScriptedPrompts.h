// Prompts for tests: answers are queued in advance and every question is
// recorded. A question without a queued answer of its kind is a test error
// and throws std::logic_error.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "Prompts.h"

namespace Ui {

class ScriptedPrompts final : public Prompts {
public:
  enum class Kind { Message, Input, OpenFile, SaveFile, Color, Font, Print, Paper };
  struct Asked {
    Kind kind;
    std::string text;     // message text or input prompt
    std::string caption;
    MessageKind messageKind = MessageKind::Information;
    MessageButtons buttons = 0;
    std::string filter;  // file dialogs: the filter as Qt's dialog gets it
    std::vector<Ui::Color> customColours;  // colour dialogs: as preset
  };

  void answerMessage(ModalResult r) { fMessages.push_back(r); }
  // nullopt answers Cancel.
  void answerInput(std::optional<std::string> text) { fInputs.push_back(std::move(text)); }
  void answerFile(std::optional<std::string> path) { fFiles.push_back(std::move(path)); }
  void answerColor(std::optional<Ui::Color> c) { fColors.push_back(c); }
  void answerFont(std::optional<Ui::Font> f) { fFonts.push_back(std::move(f)); }
  void answerPrint(std::optional<PrintDialogChoice> c) { fPrints.push_back(std::move(c)); }
  void answerPaper(std::optional<PaperSetup> p) { fPapers.push_back(std::move(p)); }

  // Runs once, while the next message box or input box is open: what the
  // box's event loop lets happen meanwhile (a synchronisation).
  std::function<void()> whileAsking;

  const std::vector<Asked>& asked() const { return fAsked; }
  // What the print and paper dialogs were shown with, in order.
  const std::vector<PrintDialogSetup>& printSetups() const { return fPrintSetups; }
  const std::vector<PaperSetup>& paperSetups() const { return fPaperSetups; }
  bool allAnswersUsed() const {
    return fMessages.empty() && fInputs.empty() && fFiles.empty() && fColors.empty() &&
           fFonts.empty() && fPrints.empty() && fPapers.empty();
  }

  ModalResult message(std::string_view text, MessageKind kind, MessageButtons buttons,
                      std::string_view caption = {}) override;
  bool inputText(std::string_view caption, std::string_view prompt, std::string& value) override;
  std::optional<std::string> openFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override;
  std::optional<std::string> saveFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override;
  using Prompts::chooseColor;
  std::optional<Ui::Color> chooseColor(Ui::Color initial) override;
  std::optional<Ui::Font> chooseFont(const Ui::Font& initial) override;
  std::optional<PrintDialogChoice> printDialog(const PrintDialogSetup& setup) override;
  std::optional<PaperSetup> paperDialog(const PaperSetup& setup) override;

protected:
  std::optional<Ui::Color> chooseColorWithCustom(Ui::Color initial, const std::vector<Ui::Color>& custom) override;

private:
  std::deque<ModalResult> fMessages;
  std::deque<std::optional<std::string>> fInputs;
  std::deque<std::optional<std::string>> fFiles;
  std::deque<std::optional<Ui::Color>> fColors;
  std::deque<std::optional<Ui::Font>> fFonts;
  std::deque<std::optional<PrintDialogChoice>> fPrints;
  std::deque<std::optional<PaperSetup>> fPapers;
  std::vector<PrintDialogSetup> fPrintSetups;
  std::vector<PaperSetup> fPaperSetups;
  std::vector<Asked> fAsked;

  void runWhileAsking();
};

}  // namespace Ui
