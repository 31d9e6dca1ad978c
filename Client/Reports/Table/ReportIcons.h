// Row icons: the rows of a report show a few pictures many times over. A
// row's icon, once drawn, is swapped for an equal one drawn before, so rows
// that show the same picture share its pixels (a sorted table or a preview
// keeps every row) instead of holding a copy each.
#pragma once

class TblCellValue;

// Shares the cell's picture with an equal one seen before; a cell without
// a picture stays as it is.
void shareRowIcon(TblCellValue& cell);
