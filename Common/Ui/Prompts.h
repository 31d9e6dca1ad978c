// Every message box, question, input box and file or colour dialog of the
// client goes through this service, so that tests script the answers and no
// window opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "Color.h"
#include "Font.h"
#include "ModalResult.h"
#include "PrintPrompts.h"

namespace Ui {

enum class MessageKind { Information, Warning, Error, Confirmation, Custom };

enum MessageButton : unsigned {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
  mbAbort = 16,
  mbRetry = 32,
  mbIgnore = 64,
  mbAll = 128,
  mbNoToAll = 256,
  mbYesToAll = 512,
};
using MessageButtons = unsigned;

// The colour dialog's custom colours ("ColorA" to "ColorP").
constexpr int kCustomColourCount = 16;

// The button sets of the window library's message boxes.
constexpr MessageButtons mbYesNo = mbYes | mbNo;
constexpr MessageButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr MessageButtons mbOKCancel = mbOK | mbCancel;
constexpr MessageButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;
constexpr MessageButtons mbYesAllNoAllCancel = mbYes | mbYesToAll | mbNo | mbNoToAll | mbCancel;

// An open or save dialog as the programs describe it.
struct FileDialogOptions {
  std::string caption;
  std::string directory;
  std::string fileName;
  // "Project Files|*.tpj|All Files|*.*" (FileFilter.h).
  std::string filter;
  // The filter shown first, counted from 1.
  int filterIndex = 1;
  // Added to a chosen name without an extension ("tpj" or ".tpj").
  std::string defaultExt;
  // Save: ask before replacing an existing file.
  bool overwritePrompt = false;
  // Open: several files may be chosen.
  bool multiSelect = false;
};

class Prompts {
public:
  virtual ~Prompts();

  // A message box; the answer is the button pressed (Cancel when closed).
  virtual ModalResult message(std::string_view text, MessageKind kind, MessageButtons buttons,
                              std::string_view caption = {}) = 0;
  // An input box; false when cancelled (value is then unchanged).
  virtual bool inputText(std::string_view caption, std::string_view prompt, std::string& value) = 0;
  virtual std::optional<std::string> openFileName(std::string_view caption, std::string_view directory,
                                                  std::string_view filter) = 0;
  virtual std::optional<std::string> saveFileName(std::string_view caption, std::string_view directory,
                                                  std::string_view filter) = 0;
  virtual std::optional<Color> chooseColor(Color initial) = 0;
  // The same with the dialog's custom colours preset in order; the dialog
  // holds kCustomColourCount of them and takes the first ones.
  std::optional<Color> chooseColor(Color initial, const std::vector<Color>& customColours) {
    return chooseColorWithCustom(initial, customColours);
  }
  // A font dialog; nullopt when cancelled. Without an override: cancelled.
  virtual std::optional<Font> chooseFont(const Font& initial);

  // The print dialog and the paper (page set-up) dialog; nullopt when
  // cancelled. Without an override: cancelled.
  virtual std::optional<PrintDialogChoice> printDialog(const PrintDialogSetup& setup);
  virtual std::optional<PaperSetup> paperDialog(const PaperSetup& setup);

  // Open and save dialogs with the programs' filters. The defaults go through
  // openFileName and saveFileName (with Qt's filter text), then apply the
  // default extension and, for saving, the overwrite question as a Yes/No
  // warning. Empty / nullopt when cancelled.
  virtual std::vector<std::string> openFiles(const FileDialogOptions& options);
  virtual std::optional<std::string> saveFile(const FileDialogOptions& options);

  // Conveniences: an OK notice, and a Yes/No warning that answers true for Yes.
  void notice(std::string_view text) { message(text, MessageKind::Information, mbOK); }
  bool confirm(std::string_view text) {
    return message(text, MessageKind::Warning, mbYes | mbNo) == ModalResult::Yes;
  }

protected:
  // Without an override the custom colours are not offered.
  virtual std::optional<Color> chooseColorWithCustom(Color initial, const std::vector<Color>& customColours);
};

// The prompts service: Qt dialogs unless replaced.
Prompts& prompts();
// Replaces the service (nullptr restores the Qt dialogs); the caller keeps ownership.
void setPrompts(Prompts* p);

class ScopedPrompts {
public:
  explicit ScopedPrompts(Prompts& p);
  ~ScopedPrompts();
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
  Prompts* fPrevious;
};

}  // namespace Ui
