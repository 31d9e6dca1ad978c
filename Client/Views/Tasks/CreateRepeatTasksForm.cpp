/*
 * Asks for the name, start, duration, count and interval of a series of tasks. ask takes the
 * project and the duration text from the caller and shows the dialog; FormShow resets the name,
 * start and interval kind. OKBtnClick passes the raw texts to checkRepeatTasks together with
 * fAnswer and closes the dialog only if they are accepted, after which ask copies fAnswer to the
 * caller. The count and the three interval numbers are not reset, so they stay from one showing to
 * the next.
 */
#include "CreateRepeatTasksForm.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "DayZero.h"
#include "GuardedCall.h"
#include "TaskTreeDialogRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

QPointer<TCreateRepeatTasksForm> CreateRepeatTasksForm;

namespace {

constexpr int kUpDownMax = 9999;

// Moves between Qt's Julian day and the program's day count by a fixed offset: the date five days
// after day zero becomes day 5. The time travels as milliseconds since midnight.
Vexil::DateTime::GDateTime gdateTimeOf(const QDateTime& d) {
  return Vexil::DateTime::GDateTime::fromParts(int(d.date().toJulianDay() - kJulianOfDayZero),
                                                d.time().msecsSinceStartOfDay());
}

// The exact inverse of gdateTimeOf, so a start that the check leaves alone comes back to the
// picker unchanged.
QDateTime qdateTimeOf(const Vexil::DateTime::GDateTime& d) {
  return QDateTime(QDate::fromJulianDay(d.dayNumber() + kJulianOfDayZero),
                   QTime::fromMSecsSinceStartOfDay(d.msOfDay()));
}

// An edit with its up-down, counting from 1.
Ui::TEdit* numberEdit(QWidget* parent, const char* name, Ui::TUpDown*& upDown, const char* upDownName) {
  auto* edit = new Ui::TEdit(parent, name);
  edit->setText(QStringLiteral("1"));
  edit->setMaximumWidth(48);
  upDown = new Ui::TUpDown(parent, upDownName);
  upDown->setRange(1, kUpDownMax);
  upDown->setPosition(1);
  upDown->setAssociate(edit);
  return edit;
}

}  // namespace

TCreateRepeatTasksForm::TCreateRepeatTasksForm(QWidget* parent)
    : Ui::Form("CreateRepeatTasksForm", "TCreateRepeatTasksForm", parent) {
  setWindowTitle(QStringLiteral("Create Repeat Tasks..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  NameEdit = new Ui::TEdit(this, "NameEdit");
  StartDateDTP = new Ui::TDateTimePicker(this, "StartDateDTP");
  DurEdit = new Ui::TEdit(this, "DurEdit");
  DurEdit->setText(QStringLiteral("0"));
  DurEdit->setMaximumWidth(80);
  NumberEdit = numberEdit(this, "NumberEdit", UpDown1, "UpDown1");
  // The buddy gives the caption's accelerator a target: its key moves the focus to the field
  // beside it.
  auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  Label1 = label("Label1", "&Name:", NameEdit);
  Label2 = label("Label2", "&Start: ", StartDateDTP);
  Label3 = label("Label3", "&Duration:", DurEdit);
  Label4 = label("Label4", "&Count:", NumberEdit);

  IntervalRG = new Ui::TRadioGroup(this, "IntervalRG");
  IntervalRG->setTitle(QStringLiteral("Interval"));
  IntervalRG->setItems({QStringLiteral("Every                     &Hours"),
                        QStringLiteral("Every                     &Days"),
                        QStringLiteral("Every                     &Weeks")});
  IntervalRG->setItemIndex(0);
  // The edits are children of the radio buttons so that they can sit inside the captions. No
  // layout manages them; placeIntervalEdits sets their positions.
  HourEdit = numberEdit(IntervalRG->button(0), "HourEdit", UpDown2, "UpDown2");
  DayEdit = numberEdit(IntervalRG->button(1), "DayEdit", UpDown3, "UpDown3");
  WeekEdit = numberEdit(IntervalRG->button(2), "WeekEdit", UpDown4, "UpDown4");

  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(NameEdit, 0, 1, 1, 3);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(StartDateDTP, 1, 1, 1, 3, Qt::AlignLeft);
  fields->addWidget(Label3, 2, 0);
  fields->addWidget(DurEdit, 2, 1, Qt::AlignLeft);
  fields->addWidget(Label4, 3, 0);
  auto* countRow = new QHBoxLayout;
  countRow->setSpacing(1);
  countRow->addWidget(NumberEdit);
  countRow->addWidget(UpDown1);
  countRow->addStretch(1);
  fields->addLayout(countRow, 3, 1, 1, 3);
  fields->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(Button2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(fields);
  outer->addWidget(IntervalRG);
  outer->addStretch(1);
  outer->addLayout(buttons);
  setMinimumSize(outer->minimumSize().expandedTo(QSize(320, 280)));
  resize(minimumSize());

  connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
  connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TCreateRepeatTasksForm::~TCreateRepeatTasksForm() {
  if (CreateRepeatTasksForm == this) CreateRepeatTasksForm = nullptr;
}

// Puts each number edit and its up-down into the gap of its radio caption. It measures with the
// button's real font, style and height, so it runs at showing time and not in the constructor. The
// rows have to stay in the order of the captions.
void TCreateRepeatTasksForm::placeIntervalEdits() {
  const struct {
    Ui::TEdit* edit;
    Ui::TUpDown* upDown;
  } rows[] = {{HourEdit, UpDown2}, {DayEdit, UpDown3}, {WeekEdit, UpDown4}};
  for (int i = 0; i < 3; ++i) {
    QRadioButton* item = IntervalRG->button(i);
    if (!item) continue;
    QString caption = item->text();
    // The accelerator mark is not drawn as a character, so it must not count in the measured text.
    caption.remove(QLatin1Char('&'));
    // The edit covers the run of blanks; a caption without one gets it after its text.
    const int blanks = caption.indexOf(QStringLiteral("  "));
    // Two blanks in a row mark the gap, so single spaces between words are passed over. For "Every
    // Hours" with four blanks, blanks is 5 and runEnd is 9.
    const int runEnd = blanks < 0 ? caption.size() : caption.indexOf(QRegularExpression(QStringLiteral("[^ ]")), blanks);
    QStyleOptionButton option;
    option.initFrom(item);
    // The rectangle of the caption alone, which leaves out the round indicator.
    const QRect text = item->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, item);
    const QFontMetrics metrics(item->font());
    // Starts one blank into the gap, to keep the edit off the word before it; in that example the
    // width of "Every " is added.
    const int left = text.left() + metrics.horizontalAdvance(caption.left(blanks < 0 ? caption.size() : blanks + 1));
    const int width = blanks < 0 ? 60 : metrics.horizontalAdvance(caption.mid(blanks, runEnd - blanks)) - 4;
    const int upDownWidth = rows[i].upDown->sizeHint().width();
    const int height = std::min(item->height(), rows[i].edit->sizeHint().height());
    const int top = (item->height() - height) / 2;
    // The edit and the up-down share the gap, but the edit keeps at least 24 pixels. With an
    // up-down of 18, a gap of 80 leaves 62 for the edit, while a gap of 30 gives 24 and the pair
    // runs 12 over.
    rows[i].edit->setGeometry(left, top, std::max(24, width - upDownWidth), height);
    // QRect's right is the last pixel inside the edit, so one more makes the up-down touch it
    // without overlapping.
    rows[i].upDown->setGeometry(rows[i].edit->geometry().right() + 1, top, upDownWidth, height);
  }
}

void TCreateRepeatTasksForm::formShow() {
  // Resets the fields before the base class continues; the interval edits are placed last.
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
  placeIntervalEdits();
}

// The duration is left alone here because ask has already set it before showing the dialog.
void TCreateRepeatTasksForm::FormShow() {
  StartDateDTP->setDateTime(QDateTime::currentDateTime());
  NameEdit->clear();
  IntervalRG->setItemIndex(0);
}

void TCreateRepeatTasksForm::OKBtnClick() {
  TaskDialogs::RepeatTasksEntry entry;
  // The numbers go over as typed text; judging them is left to checkRepeatTasks.
  entry.name = NameEdit->text().toStdString();
  entry.start = gdateTimeOf(StartDateDTP->dateTime());
  entry.duration = DurEdit->text().toStdString();
  entry.count = NumberEdit->text().toStdString();
  entry.intervalKind = IntervalRG->itemIndex();
  entry.hours = HourEdit->text().toStdString();
  entry.days = DayEdit->text().toStdString();
  entry.weeks = WeekEdit->text().toStdString();
  fAnswer.project = project;
  const TaskDialogs::RepeatTasksCheck check = TaskDialogs::checkRepeatTasks(entry, fAnswer);
  // The name and start are written back even when the entry is refused, so the user sees the
  // values the check ended up with.
  NameEdit->setText(QString::fromStdString(check.name));
  StartDateDTP->setDateTime(qdateTimeOf(check.start));
  if (!check.accepted) {
    // After the message the dialog stays open with the entries in place, ready to be corrected.
    Ui::prompts().message(check.error, Ui::MessageKind::Error, Ui::mbOK);
    return;
  }
  setModalResult(Ui::ModalResult::Ok);
}

bool TCreateRepeatTasksForm::ask(Views::RepeatTasksAnswer& answer) {
  project = answer.project;
  DurEdit->setText(QString::fromStdString(answer.durationText));
  // Starting from the caller's answer means that whatever the check does not set goes back as it
  // came.
  fAnswer = answer;
  // Any result but OK leaves the caller's answer as it was, even if a refused attempt has already
  // changed fAnswer.
  if (showModal() != Ui::ModalResult::Ok) return false;
  answer = fAnswer;
  return true;
}
