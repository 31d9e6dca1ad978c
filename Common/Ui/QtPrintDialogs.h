// The system's print and page set-up dialogs behind the prompts service.
#pragma once

#include <optional>

#include "PrintPrompts.h"

namespace Ui {

std::optional<PrintDialogChoice> runQtPrintDialog(const PrintDialogSetup& setup);
std::optional<PaperSetup> runQtPaperDialog(const PaperSetup& setup);

}  // namespace Ui
