// An offscreen tree grid over the three-level fake provider, driven by real
// Qt input events; the modifier keys come from a fake keyboard and the slow
// click timer is fired by hand.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "../FakeTreeProvider.h"
#include "TreeGridInput.h"
#include "Ui/Application.h"
#include "Ui/ImageList.h"
#include "Ui/Keyboard.h"

// Columns: 0 name, 1 integer (the fake's duration), 2 check image (read-only,
// as the client sets them), 3 date, 4 time.
class TreeGridInputFixture : public ::testing::Test {
protected:
  // Runs before the first fixture is built, whose grid member is a widget and needs the
  // application.
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  TreeGridInputFixture() : keys(keyboard) {
    // The lambda reads dates when the provider is asked, so a test can add an entry after
    // construction; ids without one get 12/03/2026. The time column returns a day fraction, not a
    // clock text.
    provider.textOf = [this](std::uint32_t id, int columnId) -> std::string {
      if (columnId == 3) return dates.count(id) ? dates[id] : "12/03/2026";
      if (columnId == 4) return "0.5";
      return "c" + std::to_string(columnId);
    };
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    for (int i = 0; i < 8; ++i) images.add(image);
    grid.widget()->show();
    grid.setClientSize({520, 260});
    grid.setColumnCount(5);
    grid.setColumnType(1, tgcInteger);
    grid.setColumnType(2, tgcCheckImage);
    grid.setColumnReadOnly(2, true);
    grid.setColumnType(3, tgcDate);
    grid.setColumnType(4, tgcTime);
    grid.setColumnWidth(0, 160);
    grid.setImages(&images);
    // Fixed separators keep date and time input independent of the machine's locale.
    input().fSeparators = {U'/', U':'};
    grid.OnRowChanged = [this](int row) { rowChanged.push_back(row); };
    grid.OnDblClick = [this] { ++dblClicks; };
    grid.OnClick = [this] { ++clicks; };
  }

  TreeGridInputController& input() { return grid.input(); }
  // A scroll area receives its mouse events on the viewport, so clicks go there while keys go to
  // the grid's own widget.
  QWidget* viewport() { return static_cast<QAbstractScrollArea*>(grid.widget())->viewport(); }
  QLineEdit* edit() { return input().editor().lineEdit(); }
  QPoint cellPoint(int col, int row, int dx = 30, int dy = 8) {
    Ui::Rect r = grid.cellRect(col, row);
    return {r.left + dx, r.top + dy};
  }
  void click(int col, int row, Ui::ShiftState modifiers = 0, int dx = 30) {
    // Modifiers are set on the fake keyboard and not on the Qt event, then cleared so that they do
    // not leak into the next input.
    keyboard.setModifiers(modifiers);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(col, row, dx));
    keyboard.setModifiers(0);
  }
  void key(int qtKey, Ui::ShiftState modifiers = 0) {
    keyboard.setModifiers(modifiers);
    QTest::keyClick(grid.widget(), static_cast<Qt::Key>(qtKey));
    keyboard.setModifiers(0);
  }
  void type(char ch) { QTest::keyClick(grid.widget(), ch); }
  std::vector<int> markedRows() {
    std::vector<int> rows;
    // Row 0 is the header and has no mark, so row r uses entry r - 1.
    for (int r = 1; r < grid.rowCount(); ++r)
      if (grid.fMarks[static_cast<size_t>(r - 1)] == TreeGrid::kMarked) rows.push_back(r);
    return rows;
  }

  // Declaration order matters: the keyboard exists before the scope that installs it, and the
  // provider before the grid that receives its address. Destruction runs the other way round.
  Ui::FakeKeyboard keyboard;
  Ui::ScopedKeyboard keys;
  FakeTreeProvider provider;
  TreeGrid grid{nullptr, &provider};
  Ui::ImageList images{16, 16};
  std::map<std::uint32_t, std::string> dates;
  std::vector<int> rowChanged;
  int dblClicks = 0;
  int clicks = 0;
};
