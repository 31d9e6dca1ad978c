/*
 * Checks how header cells behave when merged and how table cells copy, clear and share their
 * picture and font. The merge tests build a small header with captions, take a copy as the
 * reference, merge a rectangle and compare cell states through stateOf and sameHeader. The cell
 * tests destroy the source cell before they look at what is left, so a picture shared or freed by
 * mistake would show.
 */
#include <gtest/gtest.h>

#include "TableOutputModel.h"
#include "Ui/Bitmap.h"
#include "Ui/Font.h"
#include "_assert.h"

namespace {

// Each caption names its own place, so captions(2, 3) runs from "0:0" to "1:2" and a moved text
// tells where it came from.
TableHeader captions(int rows, int cols) {
  TableHeader h;
  for (int r = 0; r < rows; ++r) {
    h.addRow();
    for (int c = 0; c < cols; ++c) h.addCell(static_cast<std::size_t>(r)).fText = std::to_string(r) + ":" + std::to_string(c);
  }
  return h;
}

struct CellState {
  std::string text;
  bool hidden, corner;
  int spanRow, spanCol;
};

CellState stateOf(const TableHeader& h, int r, int c) {
  const auto& x = h.cell(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
  return {x.fText, x.fHidden != 0, x.fSpanCorner != 0, x.fSpanRow, x.fSpanCol};
}

// The loop bounds come from a alone, so b must have at least the rows and cells of a.
bool sameHeader(const TableHeader& a, const TableHeader& b) {
  for (std::size_t r = 0; r < a.rowCount(); ++r)
    for (std::size_t c = 0; c < a.row(r).size(); ++c) {
      const auto x = stateOf(a, int(r), int(c)), y = stateOf(b, int(r), int(c));
      if (x.text != y.text || x.hidden != y.hidden || x.corner != y.corner || x.spanRow != y.spanRow ||
          x.spanCol != y.spanCol)
        return false;
    }
  return true;
}

}  // namespace

TEST(TableHeaderMerge, SingleCellChangesNothing) {
  TableHeader h = captions(2, 3);
  const TableHeader before = h;
  h.merge(1, 2, 1, 2);
  EXPECT_TRUE(sameHeader(h, before));
  EXPECT_FALSE(h.cell(1, 2).fSpanCorner);
}

TEST(TableHeaderMerge, VerticalSpanShowsTheTopCaptionBelow) {
  TableHeader h = captions(2, 3);
  // The arguments are row1, col1, row2, col2: column 1 over rows 0 and 1.
  h.merge(0, 1, 1, 1);
  const auto top = stateOf(h, 0, 1), bottom = stateOf(h, 1, 1);
  EXPECT_TRUE(top.hidden);
  EXPECT_FALSE(bottom.hidden);
  EXPECT_EQ(bottom.text, "0:1");
  EXPECT_TRUE(top.corner && bottom.corner);
  // A corner stores the position of the opposite corner: (0,1) points to (1,1), and (1,1) points
  // back to (0,1).
  EXPECT_EQ(top.spanRow, 1);
  EXPECT_EQ(top.spanCol, 1);
  EXPECT_EQ(bottom.spanRow, 0);
  EXPECT_EQ(bottom.spanCol, 1);
}

TEST(TableHeaderMerge, HorizontalSpanKeepsTheCaptionInItsLastColumn) {
  TableHeader h = captions(1, 6);
  h.merge(0, 2, 0, 4);
  for (int c : {2, 3}) EXPECT_TRUE(stateOf(h, 0, c).hidden) << c;
  EXPECT_FALSE(stateOf(h, 0, 4).hidden);
  EXPECT_EQ(stateOf(h, 0, 4).text, "0:2");
  EXPECT_FALSE(stateOf(h, 0, 1).hidden);
  EXPECT_FALSE(stateOf(h, 0, 5).hidden);
}

TEST(TableHeaderMerge, BadCornersFailAndLeaveTheHeaderAlone) {
  struct Case {
    int r1, c1, r2, c2;
    const char* message;
  };
  // In a header of 2 by 4, column 4 and row 2 are the first past the end. With both columns at 4
  // the failure must name col1, so that check has to precede the one of col2.
  for (const Case& k : {Case{1, 0, 0, 0, "row1 <= row2"}, Case{0, 3, 0, 2, "col1 <= col2"},
                        Case{0, 0, 0, 4, "col2 <= colCount"}, Case{0, 4, 0, 4, "col1 <= colCount"},
                        Case{0, 0, 2, 0, "row < rowCount"}}) {
    TableHeader h = captions(2, 4);
    const TableHeader before = h;
    try {
      h.merge(k.r1, k.c1, k.r2, k.c2);
      ADD_FAILURE() << "no failure for " << k.message;
    } catch (const Vexil::Debug::ExAssertFailed& e) {
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(sameHeader(h, before)) << k.message;
  }
}

TEST(TblCell, CopiesOwnTheirPictureAndFont) {
  TblCellValue copy;
  {
    // The source dies at the end of this block, so the later reads work only if the copy has its
    // own objects.
    TblCellValue source;
    source.fText = "x";
    source.bitmap(true)->setSize(4, 3, Ui::Colors::clRed);
    source.font(true)->name = "DejaVu Serif";
    copy = source;
    EXPECT_NE(copy.bitmap(), source.bitmap());
    EXPECT_NE(copy.font(), source.font());
  }
  ASSERT_NE(copy.bitmap(), nullptr);
  EXPECT_EQ(copy.bitmap()->width(), 4);
  EXPECT_EQ(copy.bitmap()->pixel(1, 1), Ui::Colors::clRed);
  EXPECT_EQ(copy.font()->name, "DejaVu Serif");
  TblCellValue second(copy);
  EXPECT_EQ(second.bitmap()->height(), 3);
}

TEST(TblCell, ClearKeepsValueHiddenMarkAndFixedHeight) {
  TblCellValue c;
  c.fText = "t";
  c.fAlignment = 2;
  c.fIndent = 3;
  c.fColor = 0xC0C0C0;
  c.fWordWrap = 1;
  c.fTotalRow = 1;
  c.fHidden = 1;
  c.fValue = 42;
  c.fFixedHeight = 19;
  c.font(true);
  c.bitmap(true);
  c.clear();
  EXPECT_EQ(c.fText, "");
  EXPECT_EQ(c.fAlignment, 0);
  EXPECT_EQ(c.fIndent, 0);
  EXPECT_EQ(c.fColor, TblCellValue::kWhite);
  EXPECT_EQ(c.fWordWrap, 0);
  EXPECT_EQ(c.fTotalRow, 0);
  EXPECT_EQ(c.font(), nullptr);
  EXPECT_EQ(c.bitmap(), nullptr);
  // These three must survive clear(), unlike the text, the looks, the font and the picture above.
  EXPECT_EQ(c.fHidden, 1);
  EXPECT_EQ(c.fValue.toInt32(), 42);
  EXPECT_EQ(c.fFixedHeight, 19);
}

TEST(TblCell, BorrowedPictureIsNotFreedOrCopiedShared) {
  // Declared outside the block, so it outlives both cells and can be read after their destructors
  // ran.
  Ui::Bitmap icon(2, 2);
  {
    TblCellValue c;
    c.setBorrowedBitmap(&icon);
    TblCellValue copy = c;
    EXPECT_NE(copy.bitmap(), &icon);
  }
  EXPECT_EQ(icon.width(), 2);
}
