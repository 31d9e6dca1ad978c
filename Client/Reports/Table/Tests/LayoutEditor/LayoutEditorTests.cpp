// The summary layout editor offscreen: placing and naming labels, mouse
// drags in 4-pixel steps, the resize zones by kind, Param and the stored
// element classes, positions kept while scrolled, the rubber band, the key
// limits, the description's comma text and a Radio Group's item lines.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "../Support/SummaryDesignFixture.h"
#include "CommaText.h"
#include "DesignForm.h"
#include "LayoutModel.h"
#include "SharedLists.h"
#include "SummaryDesignListLogic.h"
#include "SummaryLayoutElements.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace summary_layout_editor_tests {

using namespace SummaryLayout;

// Sends one event straight to the widget, so its effect can be checked as soon as the call
// returns. A move names no changed button but still reports the held one, while a release reports
// none held, as Qt does for real input.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : buttons, modifiers);
  QApplication::sendEvent(w, &e);
}

// Press at `from`, move to `to`, release there (element coordinates).
void drag(QWidget* w, QPoint from, QPoint to) {
  mouse(w, QEvent::MouseButtonPress, from);
  // The target is fixed in global coordinates because the element may move or resize under the
  // pointer during the move. Mapping it back again for the release keeps the pointer at the same
  // screen point; reusing the local point would add the element's own shift to the drag.
  const QPoint global = w->mapToGlobal(from);
  mouse(w, QEvent::MouseMove, w->mapFromGlobal(global + (to - from)));
  mouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(global + (to - from)));
}

// Each test gets a new design in the list and a form opened on it. Tests act through the form's
// handlers and mouse events, then check the form's model, its widgets, or the stored design after
// OKBtnClick.
class SummaryLayoutEditor : public SummaryDesignTest::SummaryDesignFixture {
protected:
  void SetUp() override {
    SummaryDesignFixture::SetUp();
    inBlock([&] {
      design = new (storage.get()) SummaryReportDesign(list()->groupId());
      list()->append(design);
      design->setTitle("Owner sheet");
    });
    form = std::make_unique<TDesignForm>();
    form->fDesign = design;
    // The handler is called directly, so the form loads its design without being shown. It needs
    // fDesign set first; tests call it again to reload what was saved.
    form->FormShow();
  }
  void TearDown() override {
    // The form holds a pointer to the design, so it goes before the base fixture is torn down.
    form.reset();
    SummaryDesignFixture::TearDown();
  }
  // A click on the design area with the kind's tool pressed.
  UControl* place(int kind, QPoint at) {
    // The kind doubles as the index of its tool button. The new element becomes the current one,
    // which is how the return value is found.
    form->ToolButton1Click(form->ToolButtons[std::size_t(kind)]);
    mouse(form->PB, QEvent::MouseButtonPress, at);
    mouse(form->PB, QEvent::MouseButtonRelease, at);
    return form->element(form->model().current());
  }
  // Needs a current element, since the result of find is dereferenced unchecked.
  const Element& current() const { return *form->model().find(form->model().current()); }

  SummaryReportDesign* design = nullptr;
  std::unique_ptr<TDesignForm> form;
};

TEST_F(SummaryLayoutEditor, ClicksPlaceNumberedLabelsOfTheCaptionsSize) {
  UControl* first = place(kLabel, QPoint(40, 40));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fName, "Label1");
  EXPECT_EQ(first->fText, "Label1");
  EXPECT_EQ(first->pos(), QPoint(40, 40));
  // The probe is a child of the design area so that it inherits the same font. Its text is one
  // character longer than the caption shown, and that wider size is the one expected.
  QLabel probe(QStringLiteral("Label22"), form->PB);
  probe.adjustSize();
  EXPECT_EQ(first->size(), probe.size());
  // A tool serves for one placement; -1 means none is pressed.
  EXPECT_EQ(form->fTool, -1);
  EXPECT_FALSE(form->ToolButton1->isChecked());
  EXPECT_EQ(place(kLabel, QPoint(40, 80))->fName, "Label2");

  // Entering an existing name and running the change handler picks that element, and the button
  // then deletes it, from the model as well as from the name list.
  form->NameCB->setEditText("Label1");
  form->NameCBChange();
  form->ToolButton10Click();
  EXPECT_EQ(form->model().elements().size(), 1u);
  EXPECT_EQ(form->NameCB->count(), 1);
  EXPECT_EQ(place(kLabel, QPoint(40, 120))->fName, "Label2");
  // A press on the empty area with no tool deselects everything.
  mouse(form->PB, QEvent::MouseButtonPress, QPoint(400, 400));
  mouse(form->PB, QEvent::MouseButtonRelease, QPoint(400, 400));
  EXPECT_TRUE(form->model().selectedIds().empty());
  EXPECT_FALSE(form->Edit1->isEnabled());
}

TEST_F(SummaryLayoutEditor, DragsMoveAndResizeInStepsOfFour) {
  UControl* label = place(kLabel, QPoint(40, 40));
  // The element follows in whole steps, so 9 pixels to the right move it by 8, from 40 to 48.
  drag(label, QPoint(5, 5), QPoint(14, 5));
  EXPECT_EQ(label->pos(), QPoint(48, 40));
  // A drag of exactly 4 pixels both ways leaves the label where it is.
  drag(label, QPoint(5, 5), QPoint(9, 9));
  EXPECT_EQ(label->pos(), QPoint(48, 40));
  // Steps are cut toward zero: -5 and -6 both become -4, giving 44 and 36.
  drag(label, QPoint(5, 5), QPoint(0, -1));
  EXPECT_EQ(label->pos(), QPoint(44, 36));

  // The corner band resizes a Label both ways, and back.
  const QSize size = label->size();
  const QPoint corner(size.width() - 2, size.height() - 2);
  drag(label, corner, corner + QPoint(9, 9));
  EXPECT_EQ(label->size(), size + QSize(8, 8));
  // The corner moved by 8 with the first drag, so the second press has to start 8 further out to
  // hit the band again.
  drag(label, corner + QPoint(8, 8), corner + QPoint(8, 8) - QPoint(9, 9));
  EXPECT_EQ(label->size(), size);

  // An Edit resizes sideways only: the 12 pixels across give a width of 112, while the 12 down
  // leave the height at 21.
  UControl* edit = place(kEdit, QPoint(200, 40));
  drag(edit, QPoint(98, 19), QPoint(98 + 12, 19 + 12));
  EXPECT_EQ(edit->size(), QSize(112, 21));
  EXPECT_EQ(edit->pos(), QPoint(200, 40));

  // A Check Box has no resize zone. Even a press 2 pixels from its corner moves it, here by 8 both
  // ways.
  UControl* check = place(kCheckBox, QPoint(200, 100));
  drag(check, QPoint(11, 11), QPoint(11 + 8, 11 + 8));
  EXPECT_EQ(check->size(), QSize(13, 13));
  EXPECT_EQ(check->pos(), QPoint(208, 108));
}

TEST_F(SummaryLayoutEditor, ParamStoresADetailThenALabelWithItsText) {
  place(kLabel, QPoint(40, 40));
  // Entry 0 of the list stands for a plain label, so entry 1 is stored as detail kind 0. A bound
  // element takes its text from the detail, which is why the text field is disabled.
  form->ParamCB->setCurrentIndex(1);
  EXPECT_EQ(current().text, "Project Name");
  EXPECT_FALSE(form->Edit5->isEnabled());
  EXPECT_TRUE(current().bound);
  form->OKBtnClick();
  // The count stays at one through all three saves: saving replaces the stored element, even when
  // its class changes.
  ASSERT_EQ(design->elementCount(), 1u);
  auto* detail = dynamic_cast<SummaryReportStandardDetail*>(design->elementAt(0));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->detailKind(), 0);
  EXPECT_EQ(detail->flags() & 1, 1);

  // Unbinding keeps the text last shown, and the label is stored with it as its own.
  form->ParamCB->setCurrentIndex(0);
  EXPECT_TRUE(form->Edit5->isEnabled());
  form->OKBtnClick();
  ASSERT_EQ(design->elementCount(), 1u);
  auto* label = dynamic_cast<SummaryReportLabel*>(design->elementAt(0));
  ASSERT_TRUE(label);
  EXPECT_EQ(std::string(label->displayText().c_str()), "Project Name");

  // A custom detail: entry 6 is the first live descriptor.
  form->ParamCB->setCurrentIndex(kFirstCustomParam + 1);
  form->OKBtnClick();
  auto* custom = dynamic_cast<SummaryReportCustomDetail*>(design->elementAt(0));
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->descriptorId(), descr(1)->getId());
  // Loading has to turn the stored descriptor id back into the same list entry and fetch the
  // descriptor's name for the text.
  form->FormShow();
  EXPECT_EQ(current().param, kFirstCustomParam + 1);
  EXPECT_EQ(current().text, "Budget");
}

TEST_F(SummaryLayoutEditor, ALayoutSavedWhileScrolledReloadsInPlace) {
  // The form is made smaller than the design area and really shown, because a scroll bar clamps
  // its value to a range it has only after layout. Without the processed events the values set
  // below could be cut to 0.
  form->resize(560, 527);
  form->show();
  QApplication::processEvents();
  form->ScrollBox->horizontalScrollBar()->setValue(100);
  form->ScrollBox->verticalScrollBar()->setValue(60);
  QApplication::processEvents();
  ASSERT_EQ(form->PB->pos(), QPoint(-100, -60));
  // The click is given in the design area's own coordinates, which scrolling does not change.
  UControl* label = place(kLabel, QPoint(300, 200));
  EXPECT_EQ(label->pos(), QPoint(300, 200));
  // The panel shows the design area's client coordinates.
  EXPECT_EQ(form->Edit1->text(), "200");
  form->OKBtnClick();
  EXPECT_EQ(design->elementAt(0)->left(), 300);
  EXPECT_EQ(design->elementAt(0)->top(), 200);

  form->ScrollBox->horizontalScrollBar()->setValue(0);
  form->ScrollBox->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  form->FormShow();
  ASSERT_EQ(form->elements().size(), 1u);
  EXPECT_EQ(form->elements()[0]->pos(), QPoint(300, 200));
  form->hide();
}

TEST_F(SummaryLayoutEditor, RubberBandsEitherWaySelectTheSame) {
  inBlock([&] { SummaryDesigns::addDefaultLayout(*design, nullptr); });
  form->FormShow();
  // The band ends at 45, just 5 pixels into the row at 40, and still takes that row's label, so
  // touching an element is enough.
  drag(form->PB, QPoint(5, 5), QPoint(135, 45));
  const std::vector<int> forward = form->model().selectedIds();
  // Project Name's and Start Time's labels (10..130 across, rows at 10 and 40).
  ASSERT_EQ(forward.size(), 2u);
  EXPECT_EQ(form->model().current(), forward.front());
  EXPECT_EQ(form->Edit5->text(), "Project Name");
  // Starting from the opposite corner gives a rectangle of negative extent, which must select the
  // same elements in the same order.
  drag(form->PB, QPoint(135, 45), QPoint(5, 5));
  EXPECT_EQ(form->model().selectedIds(), forward);
  EXPECT_FALSE(form->fBandActive);
  drag(form->PB, QPoint(500, 500), QPoint(520, 520));
  EXPECT_TRUE(form->model().selectedIds().empty());
}

TEST_F(SummaryLayoutEditor, KeysStopAtTheOriginAndAtTwoPixels) {
  place(kLabel, QPoint(0, 30));
  // Control with an arrow moves by one pixel. At x 0 the left arrow has no effect, whereas the up
  // arrow takes y from 30 to 29.
  form->FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
  form->FormKeyUp(Qt::Key_Left);
  EXPECT_EQ(current().rect.topLeft(), QPoint(0, 30));
  form->FormKeyDown(Qt::Key_Up, Qt::ControlModifier);
  form->FormKeyUp(Qt::Key_Up);
  EXPECT_EQ(current().rect.topLeft(), QPoint(0, 29));
  form->Edit4->setText("2");
  // Leaving one field applies the whole panel, so the height typed into Edit4 takes effect through
  // Edit1's handler.
  form->Edit1Exit();
  EXPECT_EQ(current().rect.height(), 2);
  form->FormKeyDown(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(current().rect.height(), 2);
  // With both modifiers held the element moves, from x 0 to 1.
  form->FormKeyDown(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
  form->FormKeyUp(Qt::Key_Right);
  EXPECT_EQ(current().rect.x(), 1);
  EXPECT_EQ(current().rect.width(), form->elements()[0]->width());
  // A field that holds no number is refused; what stands before it applies.
  form->Edit1->setText("7");
  form->Edit2->setText("x");
  EXPECT_ANY_THROW(form->Edit1Exit());
  EXPECT_EQ(current().rect.topLeft(), QPoint(7, 29));
  // Deleting happens on the release of the key; no key press is needed before it.
  form->FormKeyUp(Qt::Key_Delete);
  EXPECT_TRUE(form->model().elements().empty());
}

TEST_F(SummaryLayoutEditor, RenamesAndTheDescriptionRoundTrip) {
  place(kLabel, QPoint(10, 10));
  place(kLabel, QPoint(10, 50));
  // Typed without the change handler: a taken name is refused silently.
  form->fUpdating = true;
  form->NameCB->setEditText("Label1");
  form->fUpdating = false;
  // Leaving the field restores the old name in the box as well, so box and model agree again.
  form->NameCBExit();
  EXPECT_EQ(current().name, "Label2");
  EXPECT_EQ(form->NameCB->currentText(), "Label2");
  form->NameCB->setEditText("Signature");
  form->NameCBExit();
  EXPECT_EQ(current().name, "Signature");
  EXPECT_EQ(form->NameCB->itemText(1), "Signature");

  // The three lines contain a comma, spaces and quotes, the characters comma text has to quote.
  // Each line must come back as one item.
  const QString description = "For the board, monthly\nSay \"final\" only\nplain";
  form->DescriptionEdit->setPlainText(description);
  form->TitleEdit->setText("Board sheet");
  form->OKBtnClick();
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(std::string(design->title().c_str()), "Board sheet");
  EXPECT_EQ(splitCommaText(design->description().c_str()),
            (std::vector<std::string>{"For the board, monthly", "Say \"final\" only", "plain"}));
  // The box is emptied first, so the text compared below can come only from the stored design.
  form->DescriptionEdit->clear();
  form->FormShow();
  EXPECT_EQ(form->DescriptionEdit->toPlainText(), description);
  // Loading selects only the last element.
  EXPECT_EQ(form->model().selectedIds().size(), 1u);
  EXPECT_EQ(form->model().current(), form->model().elements().back().id);
}

TEST_F(SummaryLayoutEditor, ThreeRadioItemsStandAtQuartersOfTheHeight) {
  Fradiogroup group(nullptr);
  group.resize(100, 100);
  group.fText = "Pick";
  // The height is divided by one more than the number of items: 100 / 4 puts the three lines at
  // 25, 50 and 75.
  group.fItems = joinCommaText({"one", "two", "three"});
  const QImage image = group.grab().toImage();
  // Looks for a dark pixel in the strip from x 8 to 19, where the item marks are drawn; the bottom
  // row is excluded.
  auto darkIn = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 8; x < 20; ++x)
        if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
  };
  for (int line : {25, 50, 75}) EXPECT_TRUE(darkIn(line, line + 12)) << line;
  // The gaps between the items must stay light; otherwise marks at wrong heights could still
  // satisfy the check above.
  EXPECT_FALSE(darkIn(38, 49));
  EXPECT_FALSE(darkIn(63, 74));

  Fradiogroup empty(nullptr);
  empty.resize(100, 100);
  const QImage frame = empty.grab().toImage();
  for (int y = 20; y < 90; ++y)
    for (int x = 8; x < 20; ++x) ASSERT_GE(qGray(frame.pixel(x, y)), 100) << x << "," << y;
}

}  // namespace summary_layout_editor_tests
