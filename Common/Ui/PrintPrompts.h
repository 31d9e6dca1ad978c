// What the print dialog and the paper (page set-up) dialog show and answer,
// in the numbers that stored page set-ups keep: paper codes (PaperCodes.h),
// orientation 1 portrait or 2 landscape, margins in hundredths of a
// millimetre or thousandths of an inch. Scripted runs answer both dialogs
// with one word each, read here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Ui {

constexpr int kPortrait = 1;
constexpr int kLandscape = 2;

struct PrintDialogSetup {
  int minPage = 1, maxPage = 1;  // the page range offered
  int fromPage = 1, toPage = 1;  // preset
  int paperCode = 9;
  int orientation = kLandscape;
  std::string printerName;  // preselected; empty: the default printer
};

struct PrintDialogChoice {
  std::string printerName;  // the printer chosen, when no file is
  std::string outputFile;   // a PDF file; empty: the printer
  bool pageRange = false;
  int fromPage = 0, toPage = 0;
  int copies = 1;
  bool collate = false;
  int paperCode = 9;
  int orientation = kLandscape;
};

struct PaperSetup {
  int paperCode = 9;
  int orientation = kLandscape;
  std::array<std::int32_t, 4> margins{};  // left, top, right, bottom
  bool metric = true;  // margins in hundredths of a millimetre, else thousandths of an inch
  friend bool operator==(const PaperSetup&, const PaperSetup&) = default;
};

// "FILE.pdf[,pages=A-B][,copies=N][,collate][,portrait|,landscape][,paper=CODE]":
// a PDF file (relative to folder), the range, copies, collation and the
// sheet; what is not said keeps the setup's values. Answers what is wrong,
// or empty.
std::string parsePrintAnswer(std::string_view word, const PrintDialogSetup& setup, const std::string& folder,
                             PrintDialogChoice& choice);
// "portrait|landscape[,paper=CODE][,margins=L/T/R/B,mm|in]", the margins in
// the unit named after them; what is not said keeps the setup's values.
std::string parsePaperAnswer(std::string_view word, const PaperSetup& setup, PaperSetup& paper);

}  // namespace Ui
