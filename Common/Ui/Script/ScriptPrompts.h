// The prompts of a scripted run: each message box, input box and file or
// colour dialog takes its answer from the script's next `answer` lines.
#pragma once

#include "Ui/Prompts.h"

namespace Ui::Script {

class Driver;

// "OK", "Yes", "YesToAll", ... or the number of the modal result (6 = Yes).
std::optional<ModalResult> parseModalResult(std::string_view word);

class ScriptPrompts final : public Prompts {
public:
  explicit ScriptPrompts(Driver& driver) : fDriver(driver) {}

  ModalResult message(std::string_view text, MessageKind kind, MessageButtons buttons,
                      std::string_view caption = {}) override;
  // The answer word is the value; "Cancel" cancels.
  bool inputText(std::string_view caption, std::string_view prompt, std::string& value) override;
  // The answer word is the path, relative ones from the script's folder.
  std::optional<std::string> openFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override;
  std::optional<std::string> saveFileName(std::string_view caption, std::string_view directory,
                                          std::string_view filter) override;
  // The answer word is #RRGGBB.
  std::optional<Color> chooseColor(Color initial) override;
  // The question reads "Print pages MIN to MAX" (so the log shows the range
  // offered); the answer word as parsePrintAnswer reads it, or Cancel.
  std::optional<PrintDialogChoice> printDialog(const PrintDialogSetup& setup) override;
  // The question reads "Paper"; the answer word as parsePaperAnswer reads it.
  std::optional<PaperSetup> paperDialog(const PaperSetup& setup) override;

protected:
  // The same; the custom colours go into the logged question ("colour,
  // custom colours #RRGGBB ...").
  std::optional<Color> chooseColorWithCustom(Color initial, const std::vector<Color>& custom) override;

private:
  std::optional<Color> colourAnswer(std::string_view question);
  std::optional<std::string> fileAnswer(const char* what, std::string_view caption);

  Driver& fDriver;
};

}  // namespace Ui::Script
