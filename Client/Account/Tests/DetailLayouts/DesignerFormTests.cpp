// The real designer and item editor offscreen on the task-detail layout:
// the list and the surface after a refresh, Add, Edit, Remove and Size
// through the editor and the prompts, placing with the tools, dragging and
// the decoration menus, and the layout stored again after a reopen.
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "DesignControls.h"
#include "DetailLayoutFixture.h"
#include "FormSupport.h"
#include "GetSizeForm.h"
#include "UserDetailDesignForm.h"
#include "UserDetailEditForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace DetailLayoutTest {
namespace {

// Drives the designer window through its real controls and compares three views of the same data:
// the list rows, the controls on the surface and the stored layout. The fixture supplies the
// layout, show() hands it to the form, and the tests then click buttons or send mouse events.
// Dialogs block their caller, so whatever answers them has to be queued before the click that
// opens them: the editor through a timer, message and input prompts through the scripted prompts.
// Surface positions are stored positions shifted by the form's origin.
class DesignerForm : public DetailLayoutFixture {
protected:
  void SetUp() override {
    DetailLayoutFixture::SetUp();
    // Qt needs its application object before the first widget is constructed, so this comes before
    // the form.
    Ui::ensureApplication();
    form = std::make_unique<TUserDetailDesignForm>();
  }
  void TearDown() override {
    // The form holds a pointer to the layout, so it goes before the base class tears down the
    // profile behind it.
    form.reset();
    DetailLayoutFixture::TearDown();
  }
  // The designer shown (not modally) on the layout.
  void show() {
    // The layout has to be set before the form is shown, because the tests expect the list and
    // surface to be filled right after show().
    form->fDescrList = layout;
    form->show();
    ASSERT_TRUE(form->isVisible());
  }
  // Answers the item editor when it shows: `body` fills it, then it ends with
  // OK (a click; if it stays open, Cancel) or Cancel.
  void whenEditorShows(std::function<void(TUserDetailEditForm&)> body, bool ok) {
    // A zero timer fires when an event loop next runs, which here is the loop of the editor opened
    // by the following click. With the form as context, the call is dropped if the form is
    // destroyed first.
    QTimer::singleShot(0, form.get(), [this, body, ok] {
      TUserDetailEditForm* e = form->editor();
      body(*e);
      if (ok) e->OKBtn->click();
      // Reached with a visible editor when Cancel was asked for or OK was refused. Without this
      // click the dialog would stay open and the test would hang.
      if (e->isVisible()) e->CancelBtn->click();
    });
  }
  // Joins the visible columns of each row as name|type|width|height, so a single comparison covers
  // both the texts and their order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < form->DetailLV->itemCount(); ++r)
      out.push_back(form->DetailLV->itemCaption(r).toStdString() + "|" + form->DetailLV->subItem(r, 1).toStdString() +
                    "|" + form->DetailLV->subItem(r, 2).toStdString() + "|" +
                    form->DetailLV->subItem(r, 3).toStdString());
    return out;
  }

  Ui::ScriptedPrompts prompts;
  // Declared after the prompts it refers to, so it is destroyed before them.
  Ui::ScopedPrompts scoped{prompts};
  std::unique_ptr<TUserDetailDesignForm> form;
};

TEST_F(DesignerForm, RefreshListsTheDetailsAndBuildsTheSurfaceAtTheStoredPlaces) {
  detail({"Department", 0, 110, 10, 150, 21, 10});
  detail({"Notes", 1, 110, 40, 220, 50, 10});
  detail({"Contract", 2, 110, 100, 120, 21, 10, "Full,\"Part time\""});
  detail({"Active", 3, 110, 130, 15, 15, 10});
  decoration(0, 10, 160, 320, 2);
  decoration(1, 10, 170, 150, 21, false, "Internal use only");
  show();
  EXPECT_EQ(form->windowTitle(), "Details...");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Department|String|150|21", "Notes|Simple Text|220|50",
                                              "Contract|Pop-up List|120|21", "Active|Check Box|15|15"}));
  EXPECT_EQ(form->DetailLV->selectedIndex(), 0);
  EXPECT_TRUE(form->EditBtn->isEnabled());
  EXPECT_TRUE(form->RemoveBtn->isEnabled());
  // The next free place is the bottom of the lowest detail plus a gap of 8: 130 + 15 + 8 = 153.
  EXPECT_EQ(form->fNextTop, 130 + 15 + 8);
  EXPECT_EQ(form->fTool, -1);

  ASSERT_EQ(form->itemControls().size(), 4u);
  ASSERT_EQ(form->decorControls().size(), 2u);
  // Layout coordinates do not start at the surface's corner; the origin has to be added to every
  // stored position before comparing it with a widget.
  const QPoint o = form->origin();
  EXPECT_EQ(form->itemControls()[1]->geometry(), QRect(110 + o.x(), 40 + o.y(), 220, 50));
  EXPECT_EQ(form->itemControls()[1]->fKind, Fedit::kMultiLine);
  EXPECT_EQ(form->itemControls()[1]->caption(), "Simple Text");
  EXPECT_NE(dynamic_cast<Fcombohbox*>(form->itemControls()[2]), nullptr);
  EXPECT_NE(dynamic_cast<Fchbox*>(form->itemControls()[3]), nullptr);
  // A caption stands at its own stored left and 3 pixels below the top of its input: 40 + 3 = 43.
  EXPECT_EQ(form->captionLabels()[1]->pos(), QPoint(10 + o.x(), 43 + o.y()));
  EXPECT_EQ(form->captionLabels()[1]->text(), "Notes");
  EXPECT_EQ(form->captionLabels()[1]->buddy(), form->itemControls()[1]);
  EXPECT_NE(dynamic_cast<FLine*>(form->decorControls()[0]), nullptr);
  EXPECT_EQ(form->decorControls()[1]->caption(), "Internal use only");
  // The panel follows the lowest detail, 130 + 15 + 24 = 169, although the label decoration
  // reaches down to 170 + 21 = 191.
  EXPECT_EQ(form->BootomPanel->y(), 130 + 15 + 24) << "decorations below the details do not count";
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(form->ToolButtons[std::size_t(i)]->isChecked());
  EXPECT_EQ(form->ToolButtons[4]->toolTip(), "Pop-up Date Calendar");
  EXPECT_EQ(form->ToolButtons[8]->toolTip(), "Label");
  form->resize(600, 520);
  // The new size has to be laid out and painted before the picture is taken.
  QApplication::processEvents();
  keepPicture(form.get(), "detail_designer.png");
}

TEST_F(DesignerForm, AnEmptyLayoutThenAddWithOkAndWithCancel) {
  show();
  EXPECT_EQ(form->DetailLV->itemCount(), 0);
  EXPECT_FALSE(form->EditBtn->isEnabled());
  EXPECT_FALSE(form->RemoveBtn->isEnabled());
  form->RemoveBtnClick();  // the Delete key with nothing selected
  EXPECT_TRUE(prompts.asked().empty());

  // Starts as true, so the check for false after the click also proves that the editor was shown
  // and the body ran.
  bool editing = true;
  whenEditorShows([&](TUserDetailEditForm& e) {
    editing = e.fEditing;
    EXPECT_EQ(e.NameEdit->text(), "Detail1");
    // 13 is the starting place in an empty layout; there is no detail yet to stand below.
    EXPECT_EQ(e.TopEdit->text(), "13");
    EXPECT_EQ(e.LeftEdit->text(), "100");
    e.NameEdit->setText("Room");
  }, true);
  form->AddBtn->click();
  EXPECT_FALSE(editing);
  EXPECT_EQ(rows(), std::vector<std::string>{"Room|String|150|21"});
  EXPECT_EQ(layout->at(0)->labelLeft(), 10);

  whenEditorShows([](TUserDetailEditForm& e) { e.NameEdit->setText("Gone"); }, false);
  form->AddBtn->click();
  EXPECT_EQ(rows(), std::vector<std::string>{"Room|String|150|21"});
  EXPECT_EQ(layout->lastId(), 2u) << "the cancelled detail used up its id";
  // The empty body accepts the proposed values. The new detail gets id 3, because id 2 went to the
  // cancelled one, but its top is 13 + 21 + 8 = 42, as the cancelled one left no trace in the
  // layout.
  whenEditorShows([](TUserDetailEditForm&) {}, true);
  form->AddBtn->click();
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(layout->at(1)->top(), 13 + 21 + 8);
}

TEST_F(DesignerForm, EditKeepsOrReplacesTheDetailByTheTypeChange) {
  detail({"First", 0, 100, 10, 150, 21, 10});
  detail({"Second", 0, 100, 40, 150, 21, 10});
  show();
  // Show leaves row 0 selected, so Edit opens "First". Index 1 is Simple Text, and the unchanged
  // ids below show that the detail was altered in place.
  whenEditorShows([](TUserDetailEditForm& e) { e.TypeCB->setCurrentIndex(1); }, true);
  form->EditBtn->click();
  EXPECT_TRUE(prompts.asked().empty()) << "String to Simple Text asks nothing";
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(layout->at(0)->type(), 1);

  // Check Box: No keeps the editor open (then Cancel), Yes replaces.
  prompts.answerMessage(Ui::ModalResult::No);
  // The No answer returns to the open editor, so OK does not close it and the helper's Cancel ends
  // the dialog. Type 1 from the previous edit has to survive this.
  whenEditorShows([](TUserDetailEditForm& e) { e.TypeCB->setCurrentIndex(3); }, true);
  form->EditBtn->click();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, "Warning, changing detail type will discard all associated existing details.");
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(layout->at(0)->type(), 1);

  prompts.answerMessage(Ui::ModalResult::Yes);
  whenEditorShows([](TUserDetailEditForm& e) { e.TypeCB->setCurrentIndex(3); }, true);
  form->EditBtn->click();
  // A confirmed type change removes id 1 and appends a copy under a new id, 3. The order therefore
  // becomes Second, First, and the edited detail is now at index 1.
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Second", "First"}));
  EXPECT_EQ(layout->at(1)->type(), 3);
  // The width went from 150 to 15, the fixed size of a check box, without being typed.
  EXPECT_EQ(layout->at(1)->width(), 15);
  EXPECT_EQ(form->DetailLV->selectedIndex(), 0);
}

TEST_F(DesignerForm, RemoveAsksAndSizeStoresBothOrNothing) {
  detail({"First", 0, 100, 10, 150, 21, 10});
  detail({"Second", 0, 100, 40, 150, 21, 10});
  show();
  form->DetailLV->setSelectedIndex(1);
  // Each answer is queued before its click; the prompt blocks inside click() and could not be
  // answered later.
  prompts.answerMessage(Ui::ModalResult::No);
  form->RemoveBtn->click();
  EXPECT_EQ(layout->size(), 2u);
  EXPECT_EQ(prompts.asked().back().text, "Are you sure you want to delete user detail component? ");
  prompts.answerMessage(Ui::ModalResult::Yes);
  form->RemoveBtn->click();
  EXPECT_EQ(names(), std::vector<std::string>{"First"});

  // Queues the answer to the size dialog. It also checks that the dialog opens with the stored
  // width, which shows that a cancelled or refused size is not remembered.
  const auto answerSize = [this](const char* w, const char* h, bool ok) {
    QTimer::singleShot(0, form.get(), [this, w, h, ok] {
      TGetSizeForm* s = form->sizeForm();
      EXPECT_EQ(s->WidthEdit->text(), QString::number(layout->layoutWidth()));
      s->WidthEdit->setText(w);
      s->HeightEdit->setText(h);
      (ok ? s->Button1 : s->Button2)->click();
    });
  };
  // Valid numbers ended with Cancel: the layout has to keep its 420.
  answerSize("600", "500", false);
  form->SizeBtnClick();
  EXPECT_EQ(layout->layoutWidth(), 420);
  // Only the width is malformed. The height 500 could be converted, yet the stored 328 has to
  // stay, since the two are written together or not at all.
  answerSize("6x0", "500", true);
  // The handler is called directly, so the exception reaches the test without passing through Qt's
  // signal delivery.
  EXPECT_THROW(form->SizeBtnClick(), std::invalid_argument);
  EXPECT_EQ(layout->layoutWidth(), 420);
  EXPECT_EQ(layout->layoutHeight(), 328);
  answerSize("600", "500", true);
  form->SizeBtnClick();
  EXPECT_EQ(layout->layoutWidth(), 600);
  EXPECT_EQ(layout->layoutHeight(), 500);
}

TEST_F(DesignerForm, ToolsPlaceObjectsWithEitherButtonAndAreReleasedAfterwards) {
  show();
  press(form->surface(), {40, 60});
  EXPECT_EQ(layout->size(), 0u) << "no tool, no object";
  form->ToolButtons[3]->click();
  EXPECT_EQ(form->fTool, 3);
  EXPECT_TRUE(form->ToolButtons[3]->isChecked());
  const QPoint o = form->origin();
  // The origin is added to the press and taken off again when storing, so the detail ends up at
  // exactly 30, 60.
  press(form->surface(), o + QPoint(30, 60), Qt::RightButton);
  ASSERT_EQ(layout->size(), 1u);
  EXPECT_EQ(layout->at(0)->type(), 3);
  EXPECT_EQ(layout->at(0)->left(), 30);
  EXPECT_EQ(layout->at(0)->top(), 60);
  // The caption starts 50 to the left of the input: 30 - 50 = -20. The negative value is stored as
  // it is.
  EXPECT_EQ(layout->at(0)->labelLeft(), -20);
  // A tool serves for one placement and is then released, so every further object needs its button
  // clicked again.
  EXPECT_EQ(form->fTool, -1);
  EXPECT_FALSE(form->ToolButtons[3]->isChecked());

  // Label, line, label: the number in a label's text counts all decorations before it, not just
  // labels. The third object is therefore "Label2", although it is the second label.
  form->ToolButtons[8]->click();
  press(form->surface(), o + QPoint(200, 10));
  form->ToolButtons[7]->click();
  press(form->surface(), o + QPoint(10, 100));
  form->ToolButtons[8]->click();
  press(form->surface(), o + QPoint(200, 40));
  ASSERT_EQ(layout->decorations().size(), 3u);
  EXPECT_STREQ(decorationAt(0)->caption().c_str(), "Label0");
  EXPECT_EQ(decorationAt(1)->kind(), CustomDetailDecoration::dkLine);
  EXPECT_STREQ(decorationAt(2)->caption().c_str(), "Label2");
  EXPECT_EQ(form->decorControls().size(), 3u);

  // A detail placed far down scrolls into view.
  form->resize(514, 419);
  // Lets the resize take effect, so the scroll range and viewport height used below belong to the
  // new size.
  QApplication::processEvents();
  form->ToolButtons[0]->click();
  press(form->surface(), o + QPoint(100, 900));
  auto* bar = form->ScrollBox->verticalScrollBar();
  EXPECT_GT(bar->value(), 0);
  // The lower edge of the visible part has to reach the bottom of the detail with 16 to spare: 900
  // + 21 + 16 = 937.
  EXPECT_GE(bar->value() + form->ScrollBox->viewport()->height(), 900 + 21 + 16);
}

TEST_F(DesignerForm, DraggingMovesAndSizesInStepsAndStoresOnRelease) {
  detail({"Name", 0, 100, 40, 150, 21, 10});
  detail({"Flag", 3, 100, 80, 15, 15, 10});
  detail({"Notes", 1, 100, 120, 150, 50, 10});
  show();
  Fedit* name = form->itemControls()[0];
  const QRect start = name->geometry();
  // Mouse positions are relative to the control, so 50, 10 is the grab point inside the input.
  // Pressing also selects the detail's row.
  press(name, {50, 10});
  EXPECT_EQ(form->DetailLV->selectedIndex(), 0);
  moveTo(name, {53, 10});
  EXPECT_EQ(name->geometry(), start) << "3 pixels move nothing";
  // 54 - 50 = 4 is a full step. The control moves under the mouse, so the next position is again
  // measured against the same grab point, 50.
  moveTo(name, {54, 10});
  EXPECT_EQ(name->x(), start.x() + 4);
  moveTo(name, {52, 2});  // 2 right of the grab point in the moved control; up 8
  EXPECT_EQ(name->x(), start.x() + 4);
  EXPECT_EQ(name->y(), start.y() - 8);
  EXPECT_EQ(form->captionLabels()[0]->y(), start.y() - 8 + 3) << "the caption follows up and down";
  EXPECT_EQ(layout->at(0)->left(), 100) << "nothing stored before the release";
  release(name, {52, 2});
  // Both steps are written at the release: left 100 + 4 = 104, top 40 - 8 = 32. The caption's own
  // left stays at 10, since it follows its input vertically but not sideways.
  EXPECT_EQ(layout->at(0)->left(), 104);
  EXPECT_EQ(layout->at(0)->top(), 32);
  EXPECT_EQ(layout->at(0)->labelLeft(), 10);
  EXPECT_FALSE(form->dragState().moving);

  // A check box pressed at its right edge moves; a simple text pressed in its
  // corner sizes both ways.
  Fedit* flag = form->itemControls()[1];
  // 13 of 15 is within the edge zone that would size a text input; a check box has a fixed size,
  // so the press starts a move.
  press(flag, {13, 5});
  EXPECT_TRUE(form->dragState().moving);
  moveTo(flag, {21, 5});
  release(flag, {21, 5});
  EXPECT_EQ(layout->at(1)->left(), 108);
  EXPECT_EQ(layout->at(1)->width(), 15);
  Fedit* notes = form->itemControls()[2];
  press(notes, {148, 48});
  EXPECT_TRUE(form->dragState().sizingBoth);
  // The corner grows by the distance from the grab point: 156 - 148 = 8 gives width 158, and 60 -
  // 48 = 12 gives height 62.
  moveTo(notes, {156, 60});
  release(notes, {156, 60});
  EXPECT_EQ(layout->at(2)->width(), 158);
  EXPECT_EQ(layout->at(2)->height(), 62);

  // Pressed and released without a step: nothing is written.
  const std::string before = describe(layout);
  press(form->captionLabels()[0], {2, 2});
  release(form->captionLabels()[0], {2, 2});
  EXPECT_EQ(describe(layout), before);
  // Dragged far left it stops at 0.
  press(name, {50, 10});
  // A pull of 400 to the left goes far beyond the surface, so the control stops at surface
  // position 0. Stored in layout coordinates, that is minus the origin.
  moveTo(name, {-350, 10});
  release(name, {-350, 10});
  EXPECT_EQ(layout->at(0)->left(), -form->origin().x());
}

TEST_F(DesignerForm, LineAndLabelMenusTurnRetextAndRemoveDecorations) {
  decoration(0, 100, 50, 150, 2);
  decoration(1, 10, 10, 150, 21, false, "Label0");
  show();
  Fedit* line = form->decorControls()[0];
  press(line, {10, 1}, Qt::RightButton);
  release(line, {10, 1}, Qt::RightButton);
  // The menu handlers have no argument for the control; they act on the one recorded at the last
  // release. A press and release therefore has to come before each group of handler calls.
  EXPECT_EQ(form->fReleaseTarget, line);
  form->DecorMenuPopup();
  // The menu item names the orientation the line would get, not the one it has.
  EXPECT_EQ(form->Properties2->caption(), "Vertical");
  form->DecorMenu->menu()->close();
  form->Properties2Click();
  EXPECT_TRUE(decorationAt(0)->isVertical());
  // The line turns about its middle: left 100 + 75 = 175, top 50 - 75 = -25. The negative top is
  // stored unclamped.
  EXPECT_EQ(decorationAt(0)->left(), 175);
  EXPECT_EQ(decorationAt(0)->top(), -25);
  EXPECT_EQ(decorationAt(0)->width(), 2);
  EXPECT_EQ(decorationAt(0)->height(), 150);
  form->DecorMenuPopup();
  EXPECT_EQ(form->Properties2->caption(), "Horizontal");

  Fedit* label = form->decorControls()[1];
  press(label, {3, 3}, Qt::RightButton);
  release(label, {3, 3}, Qt::RightButton);
  form->LabelMenu->menu()->close();
  // Queued first, because Text1Click asks for the text and returns only once it has an answer.
  prompts.answerInput(std::string("Office hours"));
  form->Text1Click();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].caption, "Caption...");
  EXPECT_EQ(prompts.asked()[0].text, "New Caption");
  EXPECT_STREQ(decorationAt(1)->caption().c_str(), "Office hours");
  EXPECT_EQ(decorationAt(1)->width(), label->width());
  EXPECT_LT(decorationAt(1)->width(), 150) << "the label takes the size of its text";

  // Still acts on the label, the last control released. Its removal leaves the line as decoration
  // 0, and the count of one prompt is the caption question from before.
  form->Remove2Click();
  EXPECT_EQ(prompts.asked().size(), 1u) << "removal asks nothing";
  ASSERT_EQ(layout->decorations().size(), 1u);
  EXPECT_EQ(decorationAt(0)->kind(), CustomDetailDecoration::dkLine);
  EXPECT_EQ(form->decorControls().size(), 1u);
}

TEST_F(DesignerForm, TheLayoutReadsBackTheSameAfterAReopen) {
  show();
  form->ToolButtons[2]->click();
  press(form->surface(), form->origin() + QPoint(120, 20));
  form->ToolButtons[7]->click();
  press(form->surface(), form->origin() + QPoint(8, 60));
  whenEditorShows([](TUserDetailEditForm& e) {
    e.TypeCB->setCurrentIndex(2);
    // A space inside a choice and embedded quotes are the texts that would come back changed if
    // the choices were not quoted properly when stored.
    e.Memo1->setPlainText("Red\nLight Blue\nsay \"hi\"");
  }, true);
  form->AddBtn->click();
  Fedit* first = form->itemControls()[0];
  // Pressing 148 of 150 grabs the right edge, so the drag by 8 widens the detail to 158.
  press(first, {148, 5});
  moveTo(first, {156, 5});
  release(first, {156, 5});
  const std::string before = describe(layout);
  // The form points into the open profile and has to be gone before the profile is closed and
  // opened again.
  form.reset();

  reopen();
  // The list is fetched anew from the root after the reopen instead of using the fixture's old
  // pointer.
  AccountExtraParamDescrList* again = common()->taskExtraParamDescrs();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(describe(again), before);
  // Equality alone would also hold if the sizing had never been stored; this proves that the
  // dragged width was in the text compared.
  EXPECT_NE(before.find("158x21"), std::string::npos) << before;
}

}  // namespace
}  // namespace DetailLayoutTest
