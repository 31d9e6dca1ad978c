// Small controls: progress text pixels, banner steps, the size grip, the
// date field, the designer fields' cursors, the size prompt and the columns
// dialog, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "BegStr.h"
#include "Corner.h"
#include "DateEdit.h"
#include "DesignControls.h"
#include "GetSizeForm.h"
#include "ProgText.h"
#include "ScreenGeometry.h"
#include "ColumnsListForm.h"
#include "UniGridColsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Components.h"
#include "Ui/Keyboard.h"

namespace {

using Ui::resolveColor;
using namespace Ui::Colors;

// Creates the application once for the suite, because Qt widgets cannot be built without it. The
// helpers hand key events straight to the widget with sendEvent, which returns after the event is
// handled, so a test can check the result on the next line without focus or an event loop.
class SmallControls : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  // Key code 0 is sent with each character, so a control under test has to decide by the event's
  // text and not by its key.
  static void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(w, &press);
    }
  }
  static void key(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, qtKey, mods);
    QCoreApplication::sendEvent(w, &press);
  }
};

// Position 50 of the default range fills 600 * 50 / 100 = 300 pixels, so x = 299 is the last
// filled pixel and x = 300 the first plain one. Checking both sides of the edge catches an error
// of one pixel.
TEST_F(SmallControls, ProgTextFillsExactlyItsShare) {
  TProgText bar;
  bar.setClientSize({600, 20});
  bar.repaint();
  bar.setPosition(50);
  EXPECT_EQ(bar.buffer().pixel(299, 10), 0x404040u);
  EXPECT_EQ(bar.buffer().pixel(300, 10), resolveColor(clBtnFace));
  // The position is stored even when it is out of range; the picture is what stays.
  bar.setPosition(150);  // beyond the maximum: the bar stays as it was
  EXPECT_EQ(bar.position(), 150);
  EXPECT_EQ(bar.buffer().pixel(300, 10), resolveColor(clBtnFace));
  EXPECT_EQ(bar.buffer().pixel(299, 10), 0x404040u);
  // The picture spans the whole width, not 360 pixels.
  bar.setColor(clRed);
  // A full bar of 600 pixels ends at x = 599, and the redraw takes up the new colour.
  bar.setPosition(100);
  EXPECT_EQ(bar.buffer().pixel(599, 10), resolveColor(clRed));
  bar.setMaximum(0);  // position 100 is now out of range: unchanged
  EXPECT_EQ(bar.buffer().pixel(0, 10), resolveColor(clRed));
  bar.setPosition(0);  // no range: nothing filled
  EXPECT_EQ(bar.buffer().pixel(0, 10), resolveColor(clBtnFace));
}

// Follows the lines through their states: still before the first paint, one step for a paint while
// stopped, one step a timer tick while running, and a plain background after the stop.
TEST_F(SmallControls, BannerMovesOneStepATickAndStopsPlain) {
  QWidget parent;
  parent.resize(200, 30);
  TBegStr banner(&parent);
  EXPECT_EQ(banner.lineX(0), -47);
  EXPECT_EQ(banner.lineX(47), 0);
  Ui::Color back = banner.background();
  EXPECT_EQ(banner.lineColor(10), Ui::rgb(std::max(0, Ui::redOf(back) - 20), std::max(0, Ui::greenOf(back) - 20),
                                         std::max(0, Ui::blueOf(back) - 20)));
  banner.tick();  // before the first paint nothing moves
  EXPECT_EQ(banner.lineX(47), 0);
  banner.repaint();  // a stopped banner paints one step
  EXPECT_EQ(banner.lineX(47), 1);
  banner.startAnimation();
  for (int i = 0; i < 3; ++i) banner.timer().fire();
  EXPECT_EQ(banner.lineX(47), 4);
  EXPECT_EQ(banner.lineX(0), -43);
  EXPECT_EQ(banner.buffer().pixel(4, 15), banner.lineColor(47));
  banner.repaint();  // painting while running leaves the lines to the timer
  EXPECT_EQ(banner.lineX(47), 4);
  // Stopping must wipe the lines from the buffer too, so pixels across the whole width are
  // sampled, seven apart.
  banner.stopAnimation();
  EXPECT_FALSE(banner.running());
  for (int x = 0; x < 200; x += 7) ASSERT_EQ(banner.buffer().pixel(x, 15), back) << x;
}

// The grip's place is measured from the owner's far corner: 400 - 20 = 380 and 300 - 39 = 261.
// After the drag the same distances give 410 - 20 = 390 and 320 - 39 = 281, once the grip has been
// painted again.
TEST_F(SmallControls, CornerSitsInTheOwnersCornerAndResizesIt) {
  QWidget owner;
  owner.resize(400, 300);
  TCorner corner(&owner);
  corner.repaint();
  EXPECT_EQ(corner.widget()->pos(), QPoint(380, 261));
  corner.mouseDown(Ui::MouseButton::Left, 0, 5, 5);
  // The owner grows by the distance from the press point: 15 - 5 = 10 wide and 25 - 5 = 20 high.
  corner.mouseMove(Ui::ssLeft, 15, 25);
  EXPECT_EQ(owner.size(), QSize(410, 320));
  corner.mouseUp(Ui::MouseButton::Left, 0, 15, 25);
  // The release ends the drag, so a later move changes nothing.
  corner.mouseMove(0, 30, 30);
  EXPECT_EQ(owner.size(), QSize(410, 320));
  corner.repaint();
  EXPECT_EQ(corner.widget()->pos(), QPoint(390, 281));

  // A maximized window keeps its size: the same press and a move of 45 pixels are ignored.
  owner.setWindowState(Qt::WindowMaximized);
  QSize before = owner.size();
  corner.mouseDown(Ui::MouseButton::Left, 0, 5, 5);
  corner.mouseMove(Ui::ssLeft, 50, 50);
  EXPECT_EQ(owner.size(), before);
}

TEST_F(SmallControls, SpecCalendarZeroDateLettersAndButtonLayout) {
  // The field takes its day order and separator from the current locale facts, so they are pinned
  // before it is built; otherwise the texts below would depend on the machine.
  Ui::ScopedLocaleFacts english(Ui::LocaleFacts::english());
  SpecCalendar field;
  EXPECT_EQ(field.size(), QSize(128, 21));
  // bh is 17 and bw is 17 - 2 + 1 = 16 (17 / 6 is cut to 2), which puts the button at x = 128 - 16
  // - 2 = 110, two pixels inside the edge.
  int bh = 21 - 4, bw = bh - bh / 6 + 1;
  EXPECT_EQ(field.button()->geometry(), QRect(128 - bw - 2, 2, bw, bh));
  field.setDate(Vexil::DateTime::GDateTime(2026, 3, 12));
  EXPECT_EQ(field.edit()->text(), "12/03/2026");
  EXPECT_EQ(field.getDate(), Ui::encodeDate(2026, 3, 12));
  // An empty date shows as an empty text, and an empty text reads back as 0 rather than as an
  // error.
  field.setDate(Vexil::DateTime::GDateTime());
  EXPECT_EQ(field.edit()->text(), "");
  EXPECT_EQ(field.getDate(), 0);
  // The letters a, b, x and Z are dropped as they are typed; what remains is 12/03/2026.
  type(field.edit(), "1a2/b0x3/2Z026");
  EXPECT_EQ(field.edit()->text(), "12/03/2026");
  // setText goes past the key filter, so an impossible month reaches getDate, which throws instead
  // of returning 0.
  field.edit()->setText("13/13/2026");
  EXPECT_THROW(field.getDate(), std::invalid_argument);
}

TEST_F(SmallControls, SpecCalendarOpensAboveNearTheBottomAndDownAddsAWeek) {
  Ui::ScopedLocaleFacts english(Ui::LocaleFacts::english());
  // A pinned 800 by 600 screen makes the choice between above and below independent of the real
  // display.
  ScreenGeometry::Scoped screen{Ui::Rect{0, 0, 800, 600}};
  SpecCalendar field;
  field.move(40, 500);
  field.edit()->setText("12/03/2026");
  QPoint bottom = field.mapToGlobal(QPoint(0, 21));
  key(field.edit(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(field.isDropDownOpen());
  // The field's lower edge is at 500 + 21 = 521, and 521 + 154 = 675 would pass the screen's 600.
  // The calendar therefore ends at the field's top, 500, and starts at 346.
  EXPECT_EQ(field.dropDownGeometry(), QRect(bottom.x(), bottom.y() - 21 - 154, 191, 154));
  // Down adds seven days, and Right and Left cancel out: 12 March becomes 19 March. The edit takes
  // the date over only on Return.
  field.calendarKey(Ui::Keys::Down);
  field.calendarKey(Ui::Keys::Right);
  field.calendarKey(Ui::Keys::Left);
  EXPECT_EQ(field.calendarDate(), Ui::encodeDate(2026, 3, 19));
  field.calendarDblClick(10);  // the month title
  EXPECT_TRUE(field.isDropDownOpen());
  field.calendarKey(Ui::Keys::Return);
  EXPECT_FALSE(field.isDropDownOpen());
  EXPECT_EQ(field.edit()->text(), "19/03/2026");

  // Higher up there is room below: 121 + 154 = 275 is less than 600, so the calendar starts at the
  // field's lower edge.
  field.move(40, 100);
  bottom = field.mapToGlobal(QPoint(0, 21));
  field.dropDown();
  EXPECT_EQ(field.dropDownGeometry().top(), bottom.y());
  field.calendarKey(Ui::Keys::Escape);
  EXPECT_FALSE(field.isDropDownOpen());
  EXPECT_EQ(field.edit()->text(), "19/03/2026");
}

// The zone that sizes is three pixels deep: from x = 97 in a width of 100 and from y = 37 in a
// height of 40. One-line and drop-down fields size in width only, multi-line ones also in height
// and at the corner, while check boxes and labels can only be moved.
TEST_F(SmallControls, DesignFieldCursorZones) {
  struct Case {
    int kind, x, y;
    Ui::Cursor expected;
  };
  const int w = 100, h = 40;
  const Case cases[] = {
      {Fedit::kOneLine, 97, 20, Ui::Cursor::SizeWE},   {Fedit::kOneLine, 96, 20, Ui::Cursor::SizeAll},
      {Fedit::kOneLine, 50, 39, Ui::Cursor::SizeAll},  {Fedit::kOneLine, 99, 39, Ui::Cursor::SizeWE},
      {Fedit::kDropDown, 99, 39, Ui::Cursor::SizeWE},  {Fedit::kMultiLine, 99, 39, Ui::Cursor::SizeNWSE},
      {Fedit::kMultiLine, 99, 10, Ui::Cursor::SizeWE}, {Fedit::kMultiLine, 10, 37, Ui::Cursor::SizeNS},
      {Fedit::kMultiLine, 10, 36, Ui::Cursor::SizeAll}, {Fedit::kCheckBox, 99, 39, Ui::Cursor::SizeAll},
      {Fedit::kLabel, 99, 39, Ui::Cursor::SizeAll},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fedit::cursorFor(c.kind, w, h, c.x, c.y), c.expected) << c.kind << " " << c.x << "," << c.y;

  // The page is declared first and so destroyed last. Each control is deleted by its unique_ptr
  // before that and leaves the page's child list, so nothing is deleted twice.
  QWidget page;
  std::unique_ptr<Fedit> multi(createDesignControl(1, &page));
  EXPECT_EQ(multi->fKind, Fedit::kMultiLine);
  std::unique_ptr<Fedit> list(createDesignControl(4, &page));
  EXPECT_TRUE(list->fDropButton);
  std::unique_ptr<Fedit> check(createDesignControl(3, &page));
  EXPECT_EQ(check->fKind, Fedit::kCheckBox);
  EXPECT_EQ(check->size(), QSize(15, 15));
}

// grab renders the label without showing it, which counts as a paint. The first one fits the size
// and clears the pending flag; after that a longer caption leaves the size alone.
TEST_F(SmallControls, LabelFitsItsTextOnTheFirstPaintOnly) {
  FLabel label;
  label.setCaption("A decoration text");
  // Starting far too small makes the fit visible as growth.
  label.resize(5, 5);
  label.grab();
  QSize fitted = label.size();
  EXPECT_GT(fitted.width(), 5);
  EXPECT_FALSE(label.resizePending());
  label.setCaption("A much longer decoration text than before");
  label.grab();
  EXPECT_EQ(label.size(), fitted);
}

TEST_F(SmallControls, SizePromptEnterConfirmsEscapeCancels) {
  TGetSizeForm form;
  form.WidthEdit->setText("640");
  // showModal blocks, so the key press is queued first and arrives once the dialog's own event
  // loop runs.
  QTimer::singleShot(0, &form, [&] { key(form.WidthEdit, Qt::Key_Return); });
  EXPECT_EQ(form.showModal(), Ui::ModalResult::Ok);
  EXPECT_EQ(static_cast<int>(form.modalResult()), 1);
  // The same form is shown again: Escape gives 2, and the width typed before is still there.
  QTimer::singleShot(0, &form, [&] { key(form.HeightEdit, Qt::Key_Escape); });
  EXPECT_EQ(static_cast<int>(form.showModal()), 2);
  EXPECT_EQ(form.WidthEdit->text(), "640");
}

// Drives the dialog from a queued lambda while execute blocks, then reads the result from the
// exchange structure that execute fills on OK.
TEST_F(SmallControls, ColumnsDialogWidthsVisibilityAndOrder) {
  TUniGridColsForm dialog;
  CombiGridColumnsExchange ex;
  for (int f = 0; f < 4; ++f) {
    CombiGrid::ColState s;
    s.field = f;
    s.width = 60;
    s.caption = "C" + std::to_string(f);
    // Column 1 starts hidden, so that the double click below has something to show.
    s.visible = f != 1;
    ex.columns.push_back(s);
  }
  ex.treeLines = true;
  TUniGridStrip& strip = *dialog.FUniGrid;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.TextEdit->text(), "C0");
    // Of the three widths only 3 is taken; after 2 the strip keeps 60, and after 1000 it keeps 3.
    dialog.WidthEdit->setText("2");
    EXPECT_EQ(strip.colWidth(0), 60);
    dialog.WidthEdit->setText("3");
    EXPECT_EQ(strip.colWidth(0), 3);
    dialog.WidthEdit->setText("1000");
    EXPECT_EQ(strip.colWidth(0), 3);
    // A double click on the hidden column's header shows it.
    Ui::Rect h1 = strip.cellRect(1, 0);
    // A press and release on the same header selects that column, which is why the check box then
    // shows its hidden state. The double click is a separate call, as these direct calls bypass
    // Qt's own click detection.
    strip.mouseDown(Ui::MouseButton::Left, 0, h1.left + 5, h1.top + 5);
    strip.mouseUp(Ui::MouseButton::Left, 0, h1.left + 5, h1.top + 5);
    EXPECT_FALSE(dialog.VisChB->isChecked());
    strip.dblClick();
    EXPECT_TRUE(dialog.VisChB->isChecked());
    // Drag the third column to the first place.
    Ui::Rect h2 = strip.cellRect(2, 0), h0 = strip.cellRect(0, 0);
    // Releasing over the left edge of another header drops the column in front of it, and the
    // moved column stays selected.
    strip.mouseDown(Ui::MouseButton::Left, 0, h2.left + 10, h2.top + 5);
    strip.mouseUp(Ui::MouseButton::Left, 0, h0.left + 1, h0.top + 5);
    EXPECT_EQ(dialog.TextEdit->text(), "C2");
#ifdef TOLM_TEST_OUTPUT_DIR
    dialog.grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/columns_dialog_sample.png");
#endif
    // Without this click the modal loop would not end and execute would not return.
    dialog.OKBtn->click();
  });
  ASSERT_TRUE(dialog.execute(ex));
  // Moving field 2 to the front turns 0, 1, 2, 3 into 2, 0, 1, 3. Field 0 with its width of 3 is
  // therefore at index 1, and the column shown again, field 1, at index 2.
  std::vector<int> fields;
  for (const auto& c : ex.columns) fields.push_back(c.field);
  EXPECT_EQ(fields, (std::vector<int>{2, 0, 1, 3}));
  EXPECT_EQ(ex.columns[1].width, 3);
  EXPECT_TRUE(ex.columns[2].visible);
  EXPECT_TRUE(ex.treeLines);

  QTimer::singleShot(0, &dialog, [&] { dialog.CancelBtn->click(); });
  CombiGridColumnsExchange unchanged = ex;
  EXPECT_FALSE(dialog.execute(unchanged));
}

// The columns as a list: moved, ticked off, resized (3 <= w < 1000) and
// renamed there; after OK the strip shows them so, and the owner reads them.
TEST_F(SmallControls, TheColumnsListReordersHidesAndResizesTheColumns) {
  TUniGridColsForm dialog;
  CombiGridColumnsExchange ex;
  for (int f = 0; f < 3; ++f) {
    CombiGrid::ColState s;
    s.field = f;
    s.width = 60 + f;
    s.caption = "C" + std::to_string(f);
    // Read-only flag and sort mark differ between columns, so the checks at the end can tell that
    // they travel with their column instead of staying at an index.
    s.readOnly = f == 1;
    s.sortMark = static_cast<std::uint32_t>(f);
    ex.columns.push_back(s);
  }
  TColumnsListForm& list = *dialog.ColumnsListForm;
  // Two modal loops are nested. The outer lambda runs inside execute and queues the inner one
  // before it opens the list; the inner one runs in the list's loop and closes it with OK, after
  // which the outer lambda goes on to the dialog's own OK.
  QTimer::singleShot(0, &dialog, [&] {
    QTimer::singleShot(0, &list, [&] {
      Ui::TListView& items = *list.ListView1;
      ASSERT_EQ(items.itemCount(), 3);
      EXPECT_EQ(items.selectedIndex(), 0);
      // The first item cannot go up and the last cannot go down, so the buttons follow the
      // selection.
      EXPECT_FALSE(list.UpBtn->isEnabled());
      items.setSelectedIndex(2);
      EXPECT_FALSE(list.DownBtn->isEnabled());
      // The selection moves with the item, so two clicks carry C2 from the last place to the
      // first, giving C2, C0, C1. The tick and the widths below apply to C2.
      list.UpBtn->click();
      list.UpBtn->click();
      EXPECT_EQ(items.itemCaption(0), "C2");
      items.setItemChecked(0, false);
      list.WidthEdit->setText("2");  // refused
      list.WidthEdit->setText("250");
      // Item 1 is C0 at this point, so the new name belongs to field 0, which the drop then moves
      // to the end.
      items.setSubItem(1, 0, "First");
      // A drop below the items puts the dragged one last.
      items.OnDragDrop(&items, 1, -1);
      list.OKBtn->click();
    });
    dialog.ColumnsListBtnClick();
    dialog.OKBtn->click();
  });
  ASSERT_TRUE(dialog.execute(ex));
  ASSERT_EQ(ex.columns.size(), 3u);
  // The final order is 2, 1, 0, each column with its own flags, width, sort mark and caption.
  EXPECT_EQ(ex.columns[0].field, 2);
  EXPECT_FALSE(ex.columns[0].visible);
  EXPECT_EQ(ex.columns[0].width, 250);
  EXPECT_EQ(ex.columns[0].sortMark, 2u);
  EXPECT_EQ(ex.columns[1].field, 1);
  EXPECT_TRUE(ex.columns[1].readOnly);
  EXPECT_EQ(ex.columns[2].caption, "First");
  EXPECT_EQ(ex.columns[2].field, 0);
  EXPECT_EQ(dialog.FUniGrid->colWidth(0), 250);
  // The button stays hidden, as the dialog was laid out.
  EXPECT_FALSE(dialog.ColumnsListBtn->isVisibleTo(&dialog));
}

// Class and object names are looked up at run time as text, so a renamed class would break such
// lookups without a compile error.
TEST_F(SmallControls, ControlsCarryTheirClassNames) {
  TGetSizeForm form;
  EXPECT_EQ(Ui::componentClassName(&form), "TGetSizeForm");
  EXPECT_EQ(form.objectName(), "GetSizeForm");
  EXPECT_EQ(Ui::findComponent(&form, "WidthEdit"), form.WidthEdit);
  EXPECT_EQ(Ui::componentClassName(form.WidthEdit), "TEdit");
  // Controls that are not widgets themselves are asked through widget(), while the date field and
  // the combo are passed directly. They are declared after the form, so they are destroyed before
  // their parent.
  SpecCalendar field(&form);
  TProgText bar(&form);
  TCorner corner(&form);
  TBegStr banner(&form);
  CombiGrid grid(&form);
  Fcombohbox combo(&form);
  TUniGridColsForm columns;
  EXPECT_EQ(Ui::componentClassName(&field), "SpecCalendar");
  EXPECT_EQ(Ui::componentClassName(bar.widget()), "TProgText");
  EXPECT_EQ(Ui::componentClassName(corner.widget()), "TCorner");
  EXPECT_EQ(Ui::componentClassName(banner.widget()), "TBegStr");
  EXPECT_EQ(Ui::componentClassName(grid.widget()), "CombiGrid");
  EXPECT_EQ(Ui::componentClassName(&combo), "Fcombohbox");
  EXPECT_EQ(Ui::componentClassName(&columns), "TUniGridColsForm");
  EXPECT_NE(Ui::findComponent(&columns, "BoldHederChB"), nullptr);
}

}  // namespace
