// The item editor on its own (loading, type adaptation, the checks of OK,
// the choices as comma text) and the layout renderer: a control of the
// right kind per detail type at the stored places, and values written into
// the stored details and read back.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTimer>

#include "DateEdit.h"
#include "DbCustomDetails.h"
#include "DetailLayoutFixture.h"
#include "DetailLayoutRenderer.h"
#include "FormSupport.h"
#include "UserDetailEditForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace DetailLayoutTest {
namespace {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;

// Tests the item editor and the layout renderer against details kept in the fixture's storage.
// DetailEditor runs its steps from a zero timer, because showModal does not return until the form
// closes; checks of the open form are therefore made inside the body and checks of what was
// written after it. Renderer builds controls from a stored layout, stores their values inside a
// block and loads them through a second renderer, so a value can only come back by way of the
// storage. The last fixture adds the rules for empty dates and numeric texts.
class DetailEditor : public DetailLayoutFixture {
protected:
  void SetUp() override {
    DetailLayoutFixture::SetUp();
    Ui::ensureApplication();
    // Made after ensureApplication, since Qt widgets need an application object to exist first.
    form = std::make_unique<TUserDetailEditForm>();
  }
  void TearDown() override {
    // The form keeps a raw pointer to the last edited detail, so it goes before the base fixture
    // takes its own state down.
    form.reset();
    DetailLayoutFixture::TearDown();
  }
  // Shows the editor on the detail; `body` runs while it shows, then Cancel
  // ends it unless the body closed it.
  Ui::ModalResult edit(AccountExtraParamDescr* d, bool editing, std::function<void()> body) {
    // Both fields are set before showing: the boxes are already expected to hold this detail's
    // values when the body starts.
    form->fDescr = d;
    form->fEditing = editing;
    // A zero timer fires once the modal loop runs, so the body finds the form shown. Without the
    // closing Cancel, a body that leaves the form open would block the test for good.
    QTimer::singleShot(0, form.get(), [this, body] {
      body();
      if (form->isVisible()) form->CancelBtn->click();
    });
    return form->showModal();
  }

  Ui::ScriptedPrompts prompts;
  // Declared after prompts because it takes a reference to it: members are built in this order and
  // destroyed in reverse, so the prompts outlive their registration.
  Ui::ScopedPrompts scoped{prompts};
  std::unique_ptr<TUserDetailEditForm> form;
};

TEST_F(DetailEditor, ShowingPresentsTheDetailAsItsTypeAllows) {
  // The numbers are type, left, top, width, height and caption left. The stored size of 40 by 33
  // does not fit a check box, so the form shows 15 by 15 and locks both boxes.
  AccountExtraParamDescr* check = detail({"Active", 3, 120, 30, 40, 33, 10});
  EXPECT_EQ(edit(check, true,
                 [this] {
                   EXPECT_EQ(form->windowTitle(), "Detail Editing");
                   EXPECT_EQ(form->size(), QSize(457, 169));
                   EXPECT_EQ(form->NameEdit->text(), "Active");
                   EXPECT_EQ(form->TypeCB->currentIndex(), 3);
                   EXPECT_EQ(form->WidthEdit->text(), "15");
                   EXPECT_EQ(form->HeightEdit->text(), "15");
                   EXPECT_FALSE(form->WidthEdit->isEnabled());
                   EXPECT_FALSE(form->HeightEdit->isEnabled());
                   EXPECT_EQ(form->TopEdit->text(), "30");
                   EXPECT_EQ(form->UpDown3->position(), 30);
                   EXPECT_FALSE(form->Memo1->isVisible());
                   // To Simple Text: the boxes stay, the height opens.
                   form->TypeCB->setCurrentIndex(1);
                   EXPECT_TRUE(form->HeightEdit->isEnabled());
                   EXPECT_EQ(form->HeightEdit->text(), "15");
                   form->TypeCB->setCurrentIndex(2);
                   EXPECT_TRUE(form->Memo1->isVisible());
                   // The list type sets its own fixed height of 21 and locks the box again,
                   // replacing the 15 carried over from the check box.
                   EXPECT_EQ(form->HeightEdit->text(), "21");
                   EXPECT_FALSE(form->HeightEdit->isEnabled());
                   keepPicture(form.get(), "detail_item_editor.png");
                 }),
            Ui::ModalResult::Cancel);
  EXPECT_EQ(check->type(), 3) << "Cancel writes nothing";
  // The boxes showed 15 and later 21, yet the stored 33 is untouched: adapting to a type changes
  // the form and not the detail.
  EXPECT_EQ(check->height(), 33);
  // Switching the type in the combo box does not set this flag; it takes a confirmed question on
  // OK.
  EXPECT_FALSE(form->fTypeChanged);
  // The arrows stop at 400; typing does not.
  form->WidthEdit->setText(QStringLiteral("398"));
  form->UpDown1->stepUp();
  form->UpDown1->stepUp();
  EXPECT_EQ(form->UpDown1->position(), 400);
}

TEST_F(DetailEditor, OkChecksTheWidthThenAsksThenWritesEverything) {
  // One showing goes through four presses of OK: a bad width, a refused question, a bad top after
  // a confirmed question, and finally a complete save.
  AccountExtraParamDescr* d = detail({"Colour", 0, 120, 30, 150, 21, 10});
  edit(d, true, [this] {
    form->WidthEdit->setText("wide");
    // The handler is called directly, not by a click, because an exception must not travel through
    // Qt's signal delivery. The width is read before the question, so a bad one costs no prompt.
    EXPECT_THROW(form->OKBtnClick(), std::invalid_argument);
    EXPECT_TRUE(prompts.asked().empty());
    form->WidthEdit->setText("500");
    form->TypeCB->setCurrentIndex(2);
    form->Memo1->setPlainText("Red\nLight Blue\n");
    // Each question takes one queued answer, so an answer is added before every press that gets as
    // far as asking.
    prompts.answerMessage(Ui::ModalResult::No);
    form->OKBtnClick();
    EXPECT_TRUE(form->isVisible()) << "No keeps the dialog open";
    EXPECT_FALSE(form->fTypeChanged);
    prompts.answerMessage(Ui::ModalResult::Yes);
    form->TopEdit->setText("x");
    // Here the width passes, Yes sets the flag, and only then does the top fail. Since the type is
    // still 0 afterwards, no field may be written before the last number has been read.
    EXPECT_THROW(form->OKBtnClick(), std::invalid_argument);
    EXPECT_TRUE(form->fTypeChanged) << "a confirmed change stays confirmed for this showing";
    EXPECT_EQ(form->fDescr->type(), 0) << "nothing written";
    form->TopEdit->setText("44");
    // The question comes again although the flag is already set, so this press needs an answer of
    // its own; it is the third one counted below.
    prompts.answerMessage(Ui::ModalResult::Yes);
    form->OKBtn->click();
  });
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(d->type(), 2);
  // 500 is accepted when typed, although the arrows end at 400.
  EXPECT_EQ(d->width(), 500);
  EXPECT_EQ(d->top(), 44);
  // Each memo line becomes one item. The item with a space is quoted, and the final line break
  // adds no empty item.
  EXPECT_STREQ(d->listItems().c_str(), "Red,\"Light Blue\"");
  edit(d, true, [this] {
    EXPECT_EQ(form->Memo1->toPlainText(), "Red\nLight Blue");
    EXPECT_FALSE(form->fTypeChanged) << "cleared at each showing";
    // Away and back to the starting type: no question.
    form->TypeCB->setCurrentIndex(6);
    form->TypeCB->setCurrentIndex(2);
    form->OKBtn->click();
  });
  EXPECT_EQ(prompts.asked().size(), 3u) << "three questions in the first showing, none in the second";
  EXPECT_EQ(form->modalResult(), Ui::ModalResult::Ok);
}

TEST_F(DetailEditor, ANewDetailChangesTypeWithoutAQuestion) {
  AccountExtraParamDescr* d = detail({"Detail1", 0, 100, 13, 150, 21, 10});
  // With fEditing false there is no stored use of the old type to ask about: type 0 becomes 5 on
  // the first OK, and no answer is queued.
  edit(d, false, [this] {
    form->TypeCB->setCurrentIndex(5);
    form->OKBtn->click();
  });
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_FALSE(form->fTypeChanged);
  EXPECT_EQ(d->type(), 5);
}

class Renderer : public DetailLayoutFixture {
protected:
  void SetUp() override {
    DetailLayoutFixture::SetUp();
    Ui::ensureApplication();
    area = std::make_unique<QWidget>();
    area->setBackgroundRole(QPalette::Window);
    area->setAutoFillBackground(true);
  }
  void TearDown() override {
    // Renderers are locals of the tests and are built on this widget, so they are gone before it
    // is deleted here.
    area.reset();
    DetailLayoutFixture::TearDown();
  }
  // Adds one detail of each type from 0 to 6 in that order, so index and type are the same number.
  // The tests rely on this when they cast control(4) to the calendar or control(6) to a line edit.
  void sampleLayout() {
    detail({"Department:", 0, 120, 10, 150, 21, 10});
    detail({"Notes:", 1, 120, 38, 250, 50, 10});
    detail({"Contract:", 2, 120, 95, 120, 21, 10, "Full,\"Part time\",Contractor"});
    detail({"Has a car park place", 3, 120, 124, 15, 15, 10});
    detail({"Started:", 4, 120, 160, 110, 21, 10});
    detail({"Arrives at:", 5, 120, 188, 90, 21, 10});
    detail({"Hourly rate:", 6, 120, 216, 80, 21, 10});
    decoration(0, 10, 248, 360, 2);
    decoration(1, 10, 256, 300, 17, false, "Values are kept with the task.");
    inBlock([&] { layout->setLayoutWidth(400); layout->setLayoutHeight(282); });
  }

  std::unique_ptr<QWidget> area;
};

TEST_F(Renderer, EachDetailTypeGetsItsControlAtTheStoredPlace) {
  sampleLayout();
  DetailLayoutRenderer r(area.get());
  r.build(layout);
  ASSERT_EQ(r.detailCount(), 7);
  EXPECT_NE(qobject_cast<QLineEdit*>(r.control(0)), nullptr);
  auto* memo = qobject_cast<QPlainTextEdit*>(r.control(1));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  auto* list = qobject_cast<QComboBox*>(r.control(2));
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isEditable());
  EXPECT_EQ(list->count(), 3);
  // The stored choices are comma text, so the quoted "Part time" arrives as one item without its
  // quotes, and the first item is preselected.
  EXPECT_EQ(list->itemText(1), "Part time");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_NE(qobject_cast<QCheckBox*>(r.control(3)), nullptr);
  EXPECT_NE(dynamic_cast<SpecCalendar*>(r.control(4)), nullptr);
  EXPECT_NE(qobject_cast<QTimeEdit*>(r.control(5)), nullptr);
  EXPECT_NE(qobject_cast<QLineEdit*>(r.control(6)), nullptr);
  EXPECT_EQ(r.control(1)->geometry(), QRect(120, 38, 250, 50));
  // The x of 10 is the stored caption left; the y of 41 puts the caption 3 pixels below the
  // control's top of 38.
  EXPECT_EQ(r.caption(1)->pos(), QPoint(10, 41));
  EXPECT_EQ(r.caption(1)->buddy(), r.control(1));
  EXPECT_TRUE(r.caption(3)->wordWrap());
  // The caption starts at 10 and its check box at 120, which leaves it at most 110 pixels.
  EXPECT_LE(r.caption(3)->x() + r.caption(3)->width(), 120) << "a long caption wraps before its control";
  ASSERT_EQ(r.decorationCount(), 2);
  EXPECT_EQ(qobject_cast<QFrame*>(r.decoration(0))->frameShape(), QFrame::HLine);
  EXPECT_EQ(qobject_cast<QLabel*>(r.decoration(1))->text(), "Values are kept with the task.");
  EXPECT_EQ(r.layoutSize(), QSize(400, 282));
  area->resize(r.layoutSize());
  area->show();
  QApplication::processEvents();
  keepPicture(area.get(), "detail_layout_rendered.png");

  // A rebuild replaces the controls; clear leaves none.
  QPointer<QWidget> old = r.control(0);
  r.build(layout);
  // The pointer is null without any event processing in between, so build deletes the old controls
  // at once and does not defer it.
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(r.detailCount(), 7);
  r.clear();
  EXPECT_EQ(r.detailCount(), 0);
  // Looks at the parent widget itself, so captions and text decorations must really be gone, not
  // just left out of the counts.
  EXPECT_TRUE(area->findChildren<QLabel*>().isEmpty());
}

TEST_F(Renderer, ValuesGoIntoTheStoredDetailsAndComeBack) {
  sampleLayout();
  AccountParams* params = nullptr;
  inBlock([&] { params = new (storage.get()) AccountParams(layout->groupId()); });
  DetailLayoutRenderer r(area.get());
  r.build(layout);
  static_cast<QLineEdit*>(r.control(0))->setText("Sales");
  static_cast<QPlainTextEdit*>(r.control(1))->setPlainText("two\nlines");
  static_cast<QComboBox*>(r.control(2))->setCurrentIndex(2);
  static_cast<QCheckBox*>(r.control(3))->setChecked(true);
  static_cast<SpecCalendar*>(r.control(4))->setDate(GDateTime(2024, 2, 29));
  static_cast<QTimeEdit*>(r.control(5))->setTime(QTime(8, 30));
  static_cast<QLineEdit*>(r.control(6))->setText("12.5");
  EXPECT_EQ(r.value(2).toInt64(), 2);
  // A time is carried on the origin day as milliseconds: 28,800,000 for 8 hours plus 1,800,000 for
  // 30 minutes gives 30,600,000.
  EXPECT_EQ(r.value(5).toGDateTime(), GDateTime::fromParts(Vexil::DateTime::kTDateTimeOriginDay, 8 * 3600000 + 30 * 60000));
  inBlock([&] {
    params->beginModify();
    // storeValues receives only the details, so the surrounding calls announce and mark the change
    // on the object that holds them.
    r.storeValues(params->details());
    params->markModified();
  });
  // The control's value is the row number 2, while reading through the descriptor turns it into
  // the text of that choice.
  EXPECT_STREQ(params->getValue(layout->at(2)).toString().c_str(), "Contractor");
  EXPECT_TRUE(params->getValue(layout->at(3)).toBool());

  // A second renderer starts with fresh controls, so the values checked below can only come from
  // the stored details.
  DetailLayoutRenderer again(area.get());
  again.build(layout);
  again.loadValues(params->details());
  EXPECT_EQ(static_cast<QLineEdit*>(again.control(0))->text(), "Sales");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(again.control(1))->toPlainText(), "two\nlines");
  EXPECT_EQ(static_cast<QComboBox*>(again.control(2))->currentIndex(), 2);
  EXPECT_TRUE(static_cast<QCheckBox*>(again.control(3))->isChecked());
  EXPECT_EQ(again.value(4).toGDateTime(), GDateTime(2024, 2, 29));
  EXPECT_EQ(static_cast<QTimeEdit*>(again.control(5))->time(), QTime(8, 30));
  // The typed 12.5 comes back with two decimals, as loading formats the number anew.
  EXPECT_EQ(static_cast<QLineEdit*>(again.control(6))->text(), "12.50");

  // A numeric text that is no number counts as 0.
  static_cast<QLineEdit*>(again.control(6))->setText("lots");
  EXPECT_EQ(again.value(6).toDouble(), 0.0);
}

// An empty date detail is no date (not the window library's day 0, 30 Dec
// 1899, which came back as a date), and one reading of Numeric texts serves
// both the check of OK and the stored value.
class Renderer_built_ahead_faults : public Renderer {};

TEST_F(Renderer_built_ahead_faults, AnEmptyDateIsStoredAsNoDateAndShowsEmptyAgain) {
  sampleLayout();
  AccountParams* params = nullptr;
  inBlock([&] { params = new (storage.get()) AccountParams(layout->groupId()); });
  DetailLayoutRenderer r(area.get());
  r.build(layout);
  // Precondition: a freshly built calendar is empty and does not start at today's date.
  ASSERT_TRUE(static_cast<SpecCalendar*>(r.control(4))->edit()->text().isEmpty());
  inBlock([&] {
    params->beginModify();
    r.storeValues(params->details());
    params->markModified();
  });
  const GDateTime stored = params->getValue(layout->at(4)).toGDateTime();
  // Day 0 together with 0 milliseconds is how no date is stored; loading must turn it back into an
  // empty text.
  EXPECT_EQ(stored.dayNumber(), 0);
  EXPECT_EQ(stored.msOfDay(), 0);
  DetailLayoutRenderer again(area.get());
  again.build(layout);
  again.loadValues(params->details());
  EXPECT_TRUE(static_cast<SpecCalendar*>(again.control(4))->edit()->text().isEmpty());
}

TEST_F(Renderer_built_ahead_faults, NumericTextsAreCheckedAndStoredByOneReading) {
  sampleLayout();
  DetailLayoutRenderer r(area.get());
  r.build(layout);
  auto* edit = static_cast<QLineEdit*>(r.control(6));
  // The last column is the text expected in the box after the check: blanks are trimmed and an
  // empty text becomes 0, while refused texts stay as typed. 1e999 is refused because it overflows
  // a double.
  const struct {
    const char* text;
    bool number;
    double value;
    const char* normalised;
  } cases[] = {
      {"", true, 0, "0"},          {" 12.5 ", true, 12.5, "12.5"}, {"+5", true, 5, "+5"},
      {"-3", true, -3, "-3"},      {"2e3", true, 2000, "2e3"},     {"1,000", false, 0, "1,000"},
      {"abc", false, 0, "abc"},    {"3x", false, 0, "3x"},         {"1e999", false, 0, "1e999"},
      {"inf", false, 0, "inf"},    {"0x10", false, 0, "0x10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->setText(QString::fromUtf8(c.text));
    // The result is the index of a detail that does not read as a number, here 6, or -1 when all
    // of them do.
    EXPECT_EQ(r.normaliseNumericDetails(), c.number ? -1 : 6);
    EXPECT_EQ(edit->text().toStdString(), c.normalised);
    EXPECT_EQ(numericDetailValue(edit->text()).has_value(), c.number);
    if (c.number) { EXPECT_EQ(r.value(6).toDouble(), c.value); }
  }
}

}  // namespace
}  // namespace DetailLayoutTest
