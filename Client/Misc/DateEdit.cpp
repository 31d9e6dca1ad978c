/*
 * Couples a text field with a pop-up month calendar. The text is the field's value, while
 * fCalendarDate holds the day chosen in the calendar and reaches the text only when it is accepted
 * by Return or a double click. The pop-up form is built on first use and passes its keys and
 * clicks back to the field. The form's fSyncing flag marks changes the field makes itself, so that
 * they are not taken for the user's.
 */
#include "DateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ScreenGeometry.h"
#include "Ui/Components.h"
#include "Ui/QtConvert.h"
#include "Ui/Keyboard.h"
#include "Ui/QtInput.h"

namespace {


// The field's edit: drops characters a date cannot hold; Alt+Down opens
// the calendar.
class DateLineEdit final : public QLineEdit {
public:
  explicit DateLineEdit(SpecCalendar& owner) : QLineEdit(&owner), fOwner(owner) {}

protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
      fOwner.dropDown();
      return;
    }
    QString text = e->text();
    // Keys without text, such as the arrows, skip the filter. Backspace and Ctrl combinations
    // arrive as control characters and pass it.
    if (!text.isEmpty()) {
      char32_t ch = text.toUcs4().value(0);
      bool allowed = (ch >= '0' && ch <= '9') || ch < 0x20 || ch == 0x7F ||
                     ch == static_cast<unsigned char>(Ui::localeFacts().dateSeparator);
      if (!allowed) return;
    }
    QLineEdit::keyPressEvent(e);
  }

private:
  SpecCalendar& fOwner;
};

}  // namespace

// The borderless drop-down form holding the month calendar.
class SpecCalendar::DropForm final : public QFrame {
public:
  // Created without a parent, so Qt does not delete it with the field; the field's destructor
  // does.
  explicit DropForm(SpecCalendar& owner) : QFrame(nullptr, Qt::Popup), fOwner(owner) {
    setObjectName("DropForm");
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    fCalendar = new QCalendarWidget(this);
    fCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    fCalendar->installEventFilter(this);
    layout->addWidget(fCalendar);
    QObject::connect(fCalendar, &QCalendarWidget::clicked, this, [this](QDate d) {
      if (!fSyncing) fOwner.fCalendarDate = Ui::fromQDate(d);
    });
    QObject::connect(fCalendar, &QCalendarWidget::activated, this, [this](QDate d) {
      fOwner.fCalendarDate = Ui::fromQDate(d);
      // The mouse position is converted to the form's coordinates, so that a double click on the
      // calendar's title can be told from one on a day.
      fOwner.calendarDblClick(mapFromGlobal(QCursor::pos()).y());
    });
  }
  void showDate(Ui::DateTimeValue v) {
    fSyncing = true;
    fCalendar->setSelectedDate(Ui::toQDate(v));
    fSyncing = false;
  }
  bool fSyncing = false;

protected:
  // Takes the arrows, Return and Escape away from the calendar widget, whose own handling would
  // move the selection without updating fCalendarDate. Other keys go on to it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      int key = Ui::toVirtualKey(static_cast<QKeyEvent*>(event));
      switch (key) {
        case Ui::Keys::Left: case Ui::Keys::Right: case Ui::Keys::Up: case Ui::Keys::Down:
        case Ui::Keys::Return: case Ui::Keys::Escape:
          fOwner.calendarKey(key);
          return true;
        default: break;
      }
    }
    return QFrame::eventFilter(watched, event);
  }
  void hideEvent(QHideEvent* e) override {
    QFrame::hideEvent(e);
    if (!fSyncing) fOwner.fOpen = false;  // deactivated: Qt closed the pop-up
  }

private:
  SpecCalendar& fOwner;
  QCalendarWidget* fCalendar;
};

SpecCalendar::SpecCalendar(QWidget* parent) : QWidget(parent) {
  Ui::registerComponent(this, "", "SpecCalendar");
  resize(128, 21);
  fEdit = new DateLineEdit(*this);
  fButton = new QToolButton(this);
  fButton->setArrowType(Qt::DownArrow);
  fButton->setFocusPolicy(Qt::NoFocus);
  QObject::connect(fButton, &QToolButton::clicked, this, [this] { dropDown(); });
  layoutButton();
}

SpecCalendar::~SpecCalendar() { delete fForm; }

void SpecCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutButton();
}

void SpecCalendar::layoutButton() {
  // The edit fills the whole field and the button lies over its right end, so the text margin
  // keeps the text clear of it. At the initial 128 x 21 the button is 17 high and 17 - 2 + 1 = 16
  // wide, placed at x = 110, with a margin of 18.
  fEdit->setGeometry(0, 0, width(), height());
  int bh = height() - 4;
  int bw = bh - bh / 6 + 1;
  fButton->setGeometry(width() - bw - 2, 2, bw, bh);
  fEdit->setTextMargins(0, 0, bw + 2, 0);
}

Ui::DateTimeValue SpecCalendar::getDate() const {
  QString text = fEdit->text().trimmed();
  if (text.isEmpty()) return 0;
  return Ui::strToDateTime(text.toStdString());
}

// The zero date clears the text but leaves fCalendarDate as it was; other dates set both.
void SpecCalendar::setDate(const Vexil::DateTime::GDateTime& date) {
  if (date.dayNumber() == 0 && date.msOfDay() == 0) {
    fEdit->clear();
    return;
  }
  Ui::DateTimeValue v = date.toTDateTime();
  setCalendarDate(v);
  fEdit->setText(QString::fromStdString(Ui::formatDateTime("ddddd", v)));
}

void SpecCalendar::setCalendarDate(Ui::DateTimeValue date) {
  fCalendarDate = date;
  if (fForm) fForm->showDate(date);
}

// Opens the calendar on the field's date, or on today when the field is blank.
void SpecCalendar::dropDown() {
  Ui::DateTimeValue date = Ui::today();
  QString text = fEdit->text().trimmed();
  // A text that is no date opens on today rather than failing in the event.
  if (!text.isEmpty()) Ui::tryStrToDateTime(text.toStdString(), date);
  setCalendarDate(date);
  QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
  // Two candidate tops are offered: right under the field, or a form height above its upper edge.
  // With the field's bottom at 700 and a height of 21 the second is 700 - 21 - 154 = 525.
  int top = ScreenGeometry::dropDownTop(bottomLeft.y(), bottomLeft.y() - height() - kFormHeight, kFormHeight);
  fFormRect = QRect(bottomLeft.x(), top, kFormWidth, kFormHeight);
  fOpen = true;
  // Without a widget application no window can be made. The open flag, the date and the geometry
  // are already set, so the calendar's keys still work.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!fForm) fForm = new DropForm(*this);
  fForm->showDate(date);
  fForm->setGeometry(fFormRect);
  fForm->fSyncing = true;
  fForm->show();
  fForm->fSyncing = false;
}

void SpecCalendar::closeDropDown() {
  fOpen = false;
  if (fForm) {
    // The flag keeps hideEvent from treating this as a pop-up closed by Qt; fOpen has already been
    // cleared here.
    fForm->fSyncing = true;
    fForm->hide();
    fForm->fSyncing = false;
  }
}

// Accepts the calendar's day: the text is written first, then the form closes. Escape closes it
// without this step, so the old text stays.
void SpecCalendar::takeCalendarDate() {
  fEdit->setText(QString::fromStdString(Ui::formatDateTime("ddddd", fCalendarDate)));
  closeDropDown();
}

// Dates count in days, so left and right step by 1 and up and down by 7, one row of the month.
// Keys are ignored while the calendar is closed.
void SpecCalendar::calendarKey(int key) {
  if (!fOpen) return;
  switch (key) {
    case Ui::Keys::Return: takeCalendarDate(); break;
    case Ui::Keys::Escape: closeDropDown(); break;
    case Ui::Keys::Left: setCalendarDate(fCalendarDate - 1); break;
    case Ui::Keys::Right: setCalendarDate(fCalendarDate + 1); break;
    case Ui::Keys::Up: setCalendarDate(fCalendarDate - 7); break;
    case Ui::Keys::Down: setCalendarDate(fCalendarDate + 7); break;
    default: break;
  }
}

// A double click in the top 32 pixels falls on the title and chooses no day.
void SpecCalendar::calendarDblClick(int y) {
  if (!fOpen || y < kTitleHeight) return;
  takeCalendarDate();
}
