// The editor of one automatic backup item: its kind with one panel per kind,
// the folder on the server machine and the overwritten file's name.
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <charconv>
#include <stdexcept>

#include "AutoBackupRules.h"
#include "BackupDialogs.h"
#include "BackupPaths.h"
#include "HandlerGuard.h"
#include "MonitorMessages.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace Systems {

using Monitor::guard;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

Ui::TLabel* label(QWidget* parent, std::string_view name, const char* text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  return l;
}

Ui::TDateTimePicker* timePicker(QWidget* parent, std::string_view name) {
  auto* p = new Ui::TDateTimePicker(parent, name);
  p->setKind(Ui::TDateTimePicker::Time);
  return p;
}

// QTime holds only 0 to 86399999 ms, so the modulo keeps a larger count valid: 86400000 shows as
// midnight and 90000000 as 01:00.
QTime timeOfDay(std::uint32_t ms) { return QTime::fromMSecsSinceStartOfDay(int(ms % 86400000u)); }

}  // namespace

// Builds the controls, connects the handlers and ends in reset(), so the fields hold usable values
// before the first show. Each control gets a parent widget, which owns and deletes it.
TAutoBackupOptionsForm::TAutoBackupOptionsForm(QWidget* parent)
    : Ui::Form("AutoBackupOptionsForm", "TAutoBackupOptionsForm", parent) {
  setWindowTitle(QStringLiteral("Auto Backup Options "));
  Label1 = label(this, "Label1", "Auto Backup: ");
  DurCB = new Ui::TComboBox(this, "DurCB");
  DurCB->setStyle(Ui::TComboBox::DropDownList);
  // The order of the texts must follow the values of Weekly, Daily and Periodic: DurCBChange
  // compares the index with them and item() stores it as the item's kind.
  DurCB->addItems({QStringLiteral("Weekly"), QStringLiteral("Dayly"), QStringLiteral("Periodic")});

  GroupBox3 = new Ui::TGroupBox(this, "GroupBox3");
  Label2 = label(GroupBox3, "Label2", "Day of week:");
  WDeysCB = new Ui::TComboBox(GroupBox3, "WDeysCB");
  WDeysCB->setStyle(Ui::TComboBox::DropDownList);
  Label3 = label(GroupBox3, "Label3", "Backup time:");
  // DateTimePicker2 belongs to the weekly panel and DateTimePicker1 to the daily one; item() picks
  // between them by kind, so the two must not be swapped.
  DateTimePicker2 = timePicker(GroupBox3, "DateTimePicker2");
  auto* weekly = new QGridLayout(GroupBox3);
  weekly->addWidget(Label2, 0, 0);
  weekly->addWidget(WDeysCB, 0, 1);
  weekly->addWidget(Label3, 1, 0);
  weekly->addWidget(DateTimePicker2, 1, 1);

  GroupBox1 = new Ui::TGroupBox(this, "GroupBox1");
  Label4 = label(GroupBox1, "Label4", "Backup time:");
  DateTimePicker1 = timePicker(GroupBox1, "DateTimePicker1");
  auto* daily = new QGridLayout(GroupBox1);
  daily->addWidget(Label4, 0, 0);
  daily->addWidget(DateTimePicker1, 0, 1);
  daily->setRowStretch(1, 1);

  GroupBox2 = new Ui::TGroupBox(this, "GroupBox2");
  Label5 = label(GroupBox2, "Label5", "Backup Every                                 Minuts.");
  Edit2 = new Ui::TEdit(GroupBox2, "Edit2");
  UpDown2 = new Ui::TUpDown(GroupBox2, "UpDown2");
  // The upper limit is repeated in fill(), which caps the position at 32000; change both together.
  UpDown2->setRange(0, 32000);
  UpDown2->setAssociate(Edit2);
  fMinutesUnit = new QLabel(GroupBox2);
  Edit2->setMaximumWidth(80);
  auto* periodic = new QHBoxLayout(GroupBox2);
  periodic->addWidget(Label5);
  periodic->addWidget(Edit2);
  periodic->addWidget(UpDown2);
  periodic->addWidget(fMinutesUnit);
  periodic->addStretch(1);

  GroupBox4 = new Ui::TGroupBox(this, "GroupBox4");
  Label6 = label(GroupBox4, "Label6", "Backup Dir:");
  Edit4 = new Ui::TEdit(GroupBox4, "Edit4");
  Edit4->setReadOnly(true);
  BrowseBtn = new Ui::TButton(GroupBox4, "BrowseBtn");
  BrowseBtn->setText(QStringLiteral("Browse..."));
  OverwriteChB = new Ui::TCheckBox(GroupBox4, "OverwriteChB");
  OverwriteChB->setText(QStringLiteral("Overwrite Backup File:"));
  FnameEdit = new Ui::TEdit(GroupBox4, "FnameEdit");
  auto* folder = new QGridLayout(GroupBox4);
  folder->addWidget(Label6, 0, 0);
  folder->addWidget(Edit4, 0, 1);
  folder->addWidget(BrowseBtn, 0, 2);
  folder->addWidget(OverwriteChB, 1, 0, 1, 2);
  folder->addWidget(FnameEdit, 2, 0, 1, 3);

  FullRG = new Ui::TRadioGroup(this, "FullRG");
  FullRG->setItems({QStringLiteral("Full Backup"), QStringLiteral("Incremental Backup")});
  FullRG->setItemIndex(0);
  FullRG->setVisible(false);

  Button1 = new Ui::TButton(this, "Button1");
  // OK gets no modal result here, unlike Cancel, because Button1Click must check the file name
  // before the dialog may close.
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);

  auto* column = new QVBoxLayout(this);
  auto* kind = new QHBoxLayout;
  kind->addWidget(Label1);
  kind->addWidget(DurCB, 1);
  column->addLayout(kind);
  // The three kind panels share one place.
  auto* panels = new QGridLayout;
  // All three go into cell 0,0, so they would draw over each other if DurCBChange did not leave at
  // most one visible.
  for (QWidget* panel : {static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox1),
                         static_cast<QWidget*>(GroupBox2)})
    panels->addWidget(panel, 0, 0);
  column->addLayout(panels);
  column->addWidget(GroupBox4);
  column->addWidget(FullRG);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  column->addLayout(buttons);
  resize(400, 330);

  QObject::connect(DurCB, &QComboBox::currentIndexChanged, this, guard([this] { DurCBChange(); }));
  // The clicked signal comes from the user only, not from setChecked(), so reset() and fill() do
  // not run this handler. formShow calls it to catch up.
  QObject::connect(OverwriteChB, &QCheckBox::clicked, this, guard([this] { OverwriteChBClick(); }));
  QObject::connect(BrowseBtn, &QPushButton::clicked, this, guard([this] { BrowseBtnClick(); }));
  QObject::connect(Button1, &QPushButton::clicked, this, guard([this] { Button1Click(); }));
  reset();
}

void TAutoBackupOptionsForm::formShow() {
  Ui::Form::formShow();
  // The caption's run of blanks is where the minutes field stands: the
  // words after it follow the field.
  const QString caption = Label5->text();
  // On the first show the run starts at 12, which leaves "Backup Every" in Label5 and "Minuts." in
  // the unit label. Later shows find no three blanks, get -1 and leave both texts alone.
  const int gap = caption.indexOf(QStringLiteral("   "));
  if (gap > 0) {
    Label5->setText(caption.left(gap));
    fMinutesUnit->setText(caption.mid(gap).trimmed());
  }
  // Brings the name field's visibility in line with the check box as reset() or fill() set it
  // before the show.
  OverwriteChBClick();
}

// Shows the panel whose kind equals the box's index. An index that matches none of the kinds hides
// all three.
void TAutoBackupOptionsForm::DurCBChange() {
  const int kind = DurCB->itemIndex();
  GroupBox3->setVisible(kind == Monitor::AutoBackupItem::Weekly);
  GroupBox1->setVisible(kind == Monitor::AutoBackupItem::Daily);
  GroupBox2->setVisible(kind == Monitor::AutoBackupItem::Periodic);
}

// Only the visibility changes. A name typed earlier stays in the hidden field, and Button1Click
// reads it only while the box is checked.
void TAutoBackupOptionsForm::OverwriteChBClick() { FnameEdit->setVisible(OverwriteChB->isChecked()); }

// Without a chooser the button does nothing, and a cancelled choice keeps the folder already
// shown.
void TAutoBackupOptionsForm::BrowseBtnClick() {
  if (fChooser && fChooser->showModal() == Ui::ModalResult::Ok) Edit4->setText(fChooser->NameEdit->text());
}

// Closes the dialog with Ok unless overwriting is chosen and the name is blank; then a message
// appears and the dialog stays open.
void TAutoBackupOptionsForm::Button1Click() {
  if (OverwriteChB->isChecked()) {
    const std::string name = trimBlanks(FnameEdit->text().toStdString());
    if (name.empty()) {
      Ui::prompts().message(Monitor::getMessage(Monitor::msgFileNameMissing), Ui::MessageKind::Information, Ui::mbOK);
      return;
    }
    // From here Edit4 holds the folder and the name together, which is what item() reads as the
    // path. The fields must be reset or filled again before the next show, or a second OK would
    // append the name once more.
    Edit4->setText(qs(joinBackupPath(Edit4->text().toStdString(), FnameEdit->text().toStdString())));
  }
  setModalResult(Ui::ModalResult::Ok);
}

void TAutoBackupOptionsForm::reset() {
  const QTime now = QTime::currentTime();
  DateTimePicker1->setTime(now);
  DateTimePicker2->setTime(now);
  // item() parses this field for every kind, so it needs a number even when the panel with the
  // minutes is hidden.
  Edit2->setText(QStringLiteral("0"));
  UpDown2->setPosition(0);
  Edit4->clear();
  FnameEdit->clear();
  FullRG->setItemIndex(0);
  OverwriteChB->setChecked(false);
  // The box is emptied first because reset() runs before each edit; otherwise the day names would
  // pile up.
  WDeysCB->clear();
  for (const std::string& day : Ui::localeFacts().longDayNames) WDeysCB->addItem(qs(day));
  WDeysCB->setItemIndex(Ui::dayOfWeek(Ui::today()));
  DurCB->setItemIndex(Monitor::AutoBackupItem::Weekly);
  // Called directly because currentIndexChanged stays silent when the index was already Weekly.
  DurCBChange();
}

// Writes only the fields that the item's kind uses, so the caller runs reset() first to clear what
// a previous item left. An unknown kind leaves the kind box as it stands.
void TAutoBackupOptionsForm::fill(const Monitor::AutoBackupItem& item) {
  switch (item.kind) {
    case Monitor::AutoBackupItem::Weekly:
      DurCB->setItemIndex(Monitor::AutoBackupItem::Weekly);
      // Both pickers get the time, so it survives a switch between Weekly and Daily in the dialog.
      DateTimePicker1->setTime(timeOfDay(item.time.ms));
      DateTimePicker2->setTime(timeOfDay(item.time.ms));
      // A day of 7 or more has no row in the box and leaves the selection as it was.
      if (item.dayOfWeek < 7) WDeysCB->setItemIndex(int(item.dayOfWeek));
      break;
    case Monitor::AutoBackupItem::Daily:
      DurCB->setItemIndex(Monitor::AutoBackupItem::Daily);
      DateTimePicker1->setTime(timeOfDay(item.time.ms));
      DateTimePicker2->setTime(timeOfDay(item.time.ms));
      break;
    case Monitor::AutoBackupItem::Periodic:
      DurCB->setItemIndex(Monitor::AutoBackupItem::Periodic);
      Edit2->setText(QString::number(item.periodMinutes));
      // The cap is applied while the value is still unsigned, so a huge period cannot turn
      // negative in the cast: 40000 gives 32000.
      UpDown2->setPosition(int(std::min<std::uint32_t>(item.periodMinutes, 32000)));
      break;
    default: break;
  }
  OverwriteChB->setChecked(item.overwrite != 0);
  // Undoes the join made in Button1Click: "D:\bak\all.TBK" goes back to folder "D:\bak" and name
  // "all.TBK".
  if (item.overwrite) {
    const SplitBackupPath split = splitBackupPath(item.path);
    FnameEdit->setText(qs(split.name));
    Edit4->setText(qs(split.folder));
  } else {
    Edit4->setText(qs(item.path));
  }
  DurCBChange();
}

Monitor::AutoBackupItem TAutoBackupOptionsForm::item() const {
  Monitor::AutoBackupItem item;
  const std::string minutes = Edit2->text().trimmed().toStdString();
  std::uint32_t period = 0;
  // The whole trimmed text must be one unsigned 32-bit number. "15" passes; "15x" stops before the
  // end, and "-5" or 4294967296 give an error, so each of these throws.
  const auto [end, error] = std::from_chars(minutes.data(), minutes.data() + minutes.size(), period);
  if (minutes.empty() || error != std::errc() || end != minutes.data() + minutes.size())
    throw std::invalid_argument("'" + minutes + "' is not a valid integer value");
  // With nothing selected the index is -1, which the cast would turn into 255; max() makes it 0.
  // The day below is held at 0 or above for the same reason.
  item.kind = std::uint8_t(std::max(DurCB->itemIndex(), 0));
  item.dayOfWeek = std::uint32_t(std::max(WDeysCB->itemIndex(), 0));
  // A periodic item also carries a time, taken from the daily picker.
  const QTime time = (item.kind == Monitor::AutoBackupItem::Weekly ? DateTimePicker2 : DateTimePicker1)->time();
  item.time = sentBackupTime(std::uint32_t(time.msecsSinceStartOfDay()));
  item.periodMinutes = period;
  item.path = Edit4->text().toStdString();
  item.overwrite = OverwriteChB->isChecked() ? 1 : 0;
  item.flag = 1;
  return item;
}

}  // namespace Systems
