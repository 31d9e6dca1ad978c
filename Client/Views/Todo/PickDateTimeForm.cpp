/*
 * Lets the user pick a day in a calendar, or today with one click, to choose a timesheet week. A
 * caller can set the starting day with setDate(), show the form modally and read date() after an
 * Ok result. The day comes back as picked; finding the week it belongs to is left to the caller.
 */
#include "PickDateTimeForm.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "FormTranslation.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/PanelControls.h"

using Vexil::DateTime::GDateTime;

QPointer<TPickDateTimeForm> PickDateTimeForm;

TPickDateTimeForm::TPickDateTimeForm(QWidget* parent) : Ui::Form("PickDateTimeForm", "TPickDateTimeForm", parent) {
  setWindowTitle(QStringLiteral("Timesheet Week..."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Bevel2 = new Ui::TBevel(this, "Bevel2");
  SelWeekDayPicker = new QCalendarWidget(Bevel2);
  SelWeekDayPicker->setObjectName(QStringLiteral("SelWeekDayPicker"));
  // Qt numbers the days from Monday as 1 to Sunday as 7, while the locale value starts at 0: 0
  // becomes Monday and 6 becomes Sunday.
  SelWeekDayPicker->setFirstDayOfWeek(Qt::DayOfWeek(Ui::localeFacts().firstDayOfWeek + 1));
  SelWeekDayPicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  auto* framed = new QVBoxLayout(Bevel2);
  framed->setContentsMargins(4, 4, 4, 4);
  framed->addWidget(SelWeekDayPicker);
  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  OkBtn->setModalResult(Ui::ModalResult::Ok);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("This Week"));
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OkBtn);
  buttons->addWidget(Button1);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->addWidget(Bevel2, 1);
  row->addLayout(buttons);
  Texts::translateForm(this);
}

GDateTime TPickDateTimeForm::date() const {
  const QDate d = SelWeekDayPicker->selectedDate();
  return GDateTime(d.year(), d.month(), d.day());
}

// Only the calendar date is taken over; a time of day is dropped.
void TPickDateTimeForm::setDate(const GDateTime& date) {
  int y = 0, m = 0, d = 0;
  date.decodeDate(y, m, d);
  SelWeekDayPicker->setSelectedDate(QDate(y, m, d));
}

// Selects today and closes with Ok, so the caller reads it through date() like any other choice.
void TPickDateTimeForm::Button1Click() {
  setDate(GDateTime::now());
  setModalResult(Ui::ModalResult::Ok);
}
