// The window system's paper codes (1 Letter ... 9 A4 ... 26 E sheet), which
// stored page set-ups keep, and Qt's page sizes.
#pragma once

#include <QPageSize>
#include <QSizeF>
#include <string_view>

namespace Ui {

constexpr int kPaperA4 = 9;

// The sheet of a paper code in millimetres, portrait; codes outside 1..26
// give A4.
QSizeF paperSizeMillimetres(int paperCode);
QPageSize pageSizeOfPaperCode(int paperCode);
// The code of a sheet: keep when that code is of the same size (several
// codes share a size), else the first code of that size, else keep.
int paperCodeOf(const QPageSize& size, int keep);
// A code written as its number or its name ("A4", "Letter", case and
// blanks ignored); 0 for neither.
int paperCodeOfText(std::string_view text);

}  // namespace Ui
