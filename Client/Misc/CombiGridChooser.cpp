/*
 * Holds the state of the grid's drop-down, either a list of entries or a calendar, and mirrors it
 * into a pop-up window that is created on first use. showList and showCalendar set the state and
 * syncPopup copies it to the widgets. Keys and clicks come back through the pop-up, change the
 * selection or date, and end in the grid's chooseListEntry, chooseDate or closeDropDown. fSyncing
 * is set while the chooser itself changes the widgets, so that handlers testing it do not take
 * those changes for user input.
 */
#include "CombiGridChooser.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "CombiGrid.h"
#include "Ui/DateFormat.h"
#include "Ui/Keyboard.h"
#include "Ui/QtConvert.h"
#include "Ui/QtInput.h"

// The pop-up form: a frame in the window-frame colour around the list or the
// calendar. Keys typed in either go to the chooser's rules.
class CombiGridChooser::Popup final : public QFrame {
public:
  explicit Popup(CombiGridChooser& chooser) : QFrame(nullptr, Qt::Popup), fChooser(chooser) {
    setObjectName("CombiGridDropForm");
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    fList = new QListWidget(this);
    fList->setFrameShape(QFrame::NoFrame);
    // Without mouse tracking, itemEntered would come only while a button is held, and the entry
    // under the pointer would not be followed.
    fList->setMouseTracking(true);
    fList->installEventFilter(this);
    fCalendar = new QCalendarWidget(this);
    fCalendar->setGridVisible(false);
    fCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    fCalendar->installEventFilter(this);
    layout->addWidget(fList);
    layout->addWidget(fCalendar);
    QObject::connect(fList, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
      if (!fChooser.fSyncing) fChooser.listMouseMove(fList->row(item));
    });
    QObject::connect(fList, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
      fChooser.listMouseDown(fList->row(item));
    });
    // A single click only stores the date; the activated signal below is what hands it to the
    // grid.
    QObject::connect(fCalendar, &QCalendarWidget::clicked, this, [this](QDate d) {
      if (!fChooser.fSyncing) fChooser.fDate = Ui::fromQDate(d);
    });
    QObject::connect(fCalendar, &QCalendarWidget::activated, this, [this](QDate d) {
      fChooser.fDate = Ui::fromQDate(d);
      // The signal carries no position, so the height within the pop-up is read from the cursor.
      fChooser.calendarDblClick(mapFromGlobal(QCursor::pos()).y());
    });
  }

  QListWidget* fList;
  QCalendarWidget* fCalendar;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      int key = Ui::toVirtualKey(static_cast<QKeyEvent*>(event));
      switch (key) {
        case Ui::Keys::Left: case Ui::Keys::Right: case Ui::Keys::Up: case Ui::Keys::Down:
        case Ui::Keys::Return: case Ui::Keys::Escape:
          fChooser.keyDown(key);
          // The key is used up here; otherwise the widget would handle it too and move its own
          // selection a second time.
          return true;
        default: break;
      }
    }
    return QFrame::eventFilter(watched, event);
  }
  void hideEvent(QHideEvent* e) override {
    QFrame::hideEvent(e);
    // Qt closes a pop-up when it loses the activation (a click elsewhere).
    if (!fChooser.fSyncing && fChooser.fOpen) fChooser.deactivated();
  }

private:
  CombiGridChooser& fChooser;
};

CombiGridChooser::CombiGridChooser(CombiGrid& grid) : fGrid(grid) {}

CombiGridChooser::~CombiGridChooser() {
  // Set first so that the handlers stay quiet while the widgets go, since the grid may be in its
  // own destructor. The pop-up has no parent, so it is deleted here.
  fSyncing = true;
  delete fPopup;
}

void CombiGridChooser::setSelected(int index) {
  // An index outside the entries becomes -1, meaning no selection: with three entries, 3 gives -1.
  fSelected = (index >= 0 && index < static_cast<int>(fEntries.size())) ? index : -1;
  if (fPopup && !fSyncing) {
    fSyncing = true;
    fPopup->fList->setCurrentRow(fSelected);
    fSyncing = false;
  }
}

void CombiGridChooser::setDate(double date) {
  fDate = date;
  if (fPopup && !fSyncing) {
    fSyncing = true;
    fPopup->fCalendar->setSelectedDate(Ui::toQDate(date));
    fSyncing = false;
  }
}

void CombiGridChooser::showList(std::vector<std::string> entries, int selected, const Ui::Rect& geometry) {
  fEntries = std::move(entries);
  fShowsList = true;
  fGeometry = geometry;
  fOpen = true;
  // Checked against the new entries, which is why they are stored first.
  fSelected = (selected >= 0 && selected < static_cast<int>(fEntries.size())) ? selected : -1;
  syncPopup();
}

void CombiGridChooser::showCalendar(double date, const Ui::Rect& geometry) {
  fShowsList = false;
  fDate = date;
  fGeometry = geometry;
  fOpen = true;
  syncPopup();
}

void CombiGridChooser::hide() {
  // Cleared before the window goes, so that hideEvent does not report this as a loss of
  // activation. The pop-up itself is kept for the next opening.
  fOpen = false;
  if (fPopup) {
    fSyncing = true;
    fPopup->hide();
    fSyncing = false;
  }
}

// Shows the form when the grid has a window; a grid without one keeps the
// state only.
void CombiGridChooser::syncPopup() {
  if (!fGrid.hasWidget() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!fPopup) fPopup = new Popup(*this);
  // Clearing, filling and selecting make the widgets emit signals, and the flag covers all of
  // these steps up to the focus change.
  fSyncing = true;
  fPopup->fList->setVisible(fShowsList);
  fPopup->fCalendar->setVisible(!fShowsList);
  if (fShowsList) {
    fPopup->fList->clear();
    for (const std::string& e : fEntries) fPopup->fList->addItem(QString::fromStdString(e));
    fPopup->fList->setCurrentRow(fSelected);
  } else {
    fPopup->fCalendar->setSelectedDate(Ui::toQDate(fDate));
  }
  fPopup->setGeometry(fGeometry.left, fGeometry.top, fGeometry.width(), fGeometry.height());
  fPopup->show();
  if (fShowsList) fPopup->fList->setFocus();
  else fPopup->fCalendar->setFocus();
  fSyncing = false;
}

void CombiGridChooser::keyDown(int key) {
  if (!fOpen) return;
  if (key == Ui::Keys::Escape) {
    fGrid.closeDropDown();
    return;
  }
  if (fShowsList) {
    switch (key) {
      case Ui::Keys::Return: {
        int index = fSelected;
        // Return with nothing selected still reports to the grid, with index -1 and an empty text.
        fGrid.chooseListEntry(index, index >= 0 ? fEntries[static_cast<size_t>(index)] : std::string());
        break;
      }
      // The selection stops at both ends instead of wrapping. From -1, Down goes to the first
      // entry and Up does nothing.
      case Ui::Keys::Up: if (fSelected > 0) setSelected(fSelected - 1); break;
      case Ui::Keys::Down:
        if (fSelected + 1 < static_cast<int>(fEntries.size())) setSelected(fSelected + 1);
        break;
      default: break;
    }
    return;
  }
  // One unit of the date is a day, so Left and Right step by a day, and Up and Down by a week,
  // which is one row of the calendar.
  switch (key) {
    case Ui::Keys::Left: setDate(fDate - 1); break;
    case Ui::Keys::Right: setDate(fDate + 1); break;
    case Ui::Keys::Up: setDate(fDate - 7); break;
    case Ui::Keys::Down: setDate(fDate + 7); break;
    case Ui::Keys::Return: fGrid.chooseDate(fDate); break;
    default: break;
  }
}

void CombiGridChooser::listMouseDown(int index) {
  if (!fOpen || !fShowsList) return;
  // setSelected brings the index into range first, so the lookup below uses fSelected and not the
  // raw index.
  setSelected(index);
  fGrid.chooseListEntry(fSelected, fSelected >= 0 ? fEntries[static_cast<size_t>(fSelected)] : std::string());
}

void CombiGridChooser::calendarDblClick(int y) {
  // Double clicks on the month title page through the months.
  if (!fOpen || fShowsList || y < kTitleHeight) return;
  fGrid.chooseDate(fDate);
}

void CombiGridChooser::deactivated() {
  if (fOpen) fGrid.closeDropDown();
}
