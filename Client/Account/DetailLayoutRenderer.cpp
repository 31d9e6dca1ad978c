/*
 * Builds Qt widgets for a stored layout and carries values between them and the database. build
 * creates the widgets and records a descriptor id and type per detail; loadValues and storeValues
 * then look the descriptors up again by id and go through setValue and value. Those two cast the
 * widget by the recorded type, so their cases must agree with createEntryControl. Before storing,
 * callers run normaliseNumericDetails to learn of a bad number, because value turns one into 0.
 */
#include "DetailLayoutRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <charconv>
#include <cmath>

#include "CommaText.h"
#include "CustomDetails.h"
#include "DateEdit.h"
#include "DbCustomDetails.h"
#include "NumberText.h"
#include "TDateTime.h"
#include "_OdbStorage.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;

namespace {

constexpr int kCaptionGap = 4;

// The area becomes the Qt parent. An unknown type gets a line edit, which the default cases of
// value and setValue rely on.
QWidget* createEntryControl(const AccountExtraParamDescr& d, QWidget* area) {
  switch (d.type()) {
    case AccountExtraParamDescr::ptSimpleText: {
      auto* memo = new QPlainTextEdit(area);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return memo;
    }
    case AccountExtraParamDescr::ptPopupList: {
      auto* list = new QComboBox(area);
      for (const std::string& item : splitCommaText(d.listItems().c_str())) list->addItem(QString::fromStdString(item));
      // A list with items starts on the first one; -1 means no selection and is the state of an
      // empty list.
      list->setCurrentIndex(list->count() > 0 ? 0 : -1);
      return list;
    }
    case AccountExtraParamDescr::ptCheckBox:
      return new QCheckBox(area);
    case AccountExtraParamDescr::ptDateCalendar:
      return new SpecCalendar(area);
    case AccountExtraParamDescr::ptTimePicker: {
      auto* time = new QTimeEdit(area);
      time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
      return time;
    }
    case AccountExtraParamDescr::ptNumeric: {
      auto* number = new QLineEdit(area);
      number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      return number;
    }
    default:
      return new QLineEdit(area);
  }
}

QString numberText(double v) {
  char buffer[64];
  // to_chars ignores the locale, so the text has a '.' and no group separators, as
  // numericDetailValue expects: 1234.5 gives "1234.50".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  return error == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QStringLiteral("0.00");
}

}  // namespace

std::optional<double> numericDetailValue(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return 0.0;
  std::size_t pos = 0;
  double v = 0;
  // The scan may stop early, so pos must have reached the end: "12x" is refused although it starts
  // with a number. An empty result means bad text, unlike the 0.0 for an empty box.
  if (!NumberText::scanNumber(s, pos, v) || pos != s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string notANumberMessage(const std::string& text) { return "'" + text + "' is not a valid floating point value"; }

void placeDetailCaption(QLabel* caption, int labelLeft, int top, int controlLeft) {
  // Wrapping is off while measuring so that adjustSize gives the width of the caption on one line.
  caption->setWordWrap(false);
  caption->adjustSize();
  QSize size = caption->size();
  const int room = controlLeft - labelLeft - kCaptionGap;
  // With labelLeft 10 and controlLeft 100 the room is 86: a caption 120 wide is narrowed to 86 and
  // made as tall as its wrapped lines need. A caption that does not start left of its control, or
  // has no room, keeps its natural size.
  if (labelLeft < controlLeft && size.width() > room && room > 0) {
    caption->setWordWrap(true);
    size = QSize(room, caption->heightForWidth(room));
  } else {
    // Switched on after the size was taken, so the one-line size still applies.
    caption->setWordWrap(true);
  }
  caption->setGeometry(labelLeft, top + 3, size.width(), size.height());
}

DetailLayoutRenderer::DetailLayoutRenderer(QWidget* area) : fArea(area) {}

DetailLayoutRenderer::~DetailLayoutRenderer() { clear(); }

// The area may have destroyed its children already. The QPointers are null then, and deleting null
// does nothing.
void DetailLayoutRenderer::clear() {
  for (Detail& d : fDetails) {
    delete d.caption.data();
    delete d.control.data();
  }
  fDetails.clear();
  for (QPointer<QWidget>& w : fDecorations) delete w.data();
  fDecorations.clear();
}

void DetailLayoutRenderer::build(const AccountExtraParamDescrList* layout) {
  // The old widgets go first, also for a null layout, which leaves the renderer empty with an
  // invalid layout size.
  clear();
  fLayoutSize = QSize();
  fStorage = layout ? layout->storage() : nullptr;
  if (!layout) return;
  fLayoutSize = QSize(layout->layoutWidth(), layout->layoutHeight());
  const auto& decorations = layout->decorations();
  // Decorations are created before the details, so Qt stacks the entry controls above lines and
  // labels they overlap. Null slots are skipped, so an index here can be lower than the one in the
  // layout.
  for (std::uint32_t i = 0; i < decorations.size(); ++i) {
    const auto* d = static_cast<const CustomDetailDecoration*>(decorations.at(i));
    if (!d) continue;
    QWidget* w = nullptr;
    if (d->kind() == CustomDetailDecoration::dkLine) {
      auto* line = new QFrame(fArea);
      line->setFrameShape(d->isVertical() ? QFrame::VLine : QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      w = line;
    } else {
      auto* text = new QLabel(QString::fromStdString(d->caption().c_str()), fArea);
      w = text;
    }
    w->setGeometry(d->left(), d->top(), d->width(), d->height());
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    w->show();
    fDecorations.emplace_back(w);
  }
  for (std::uint32_t i = 0; i < layout->size(); ++i) {
    AccountExtraParamDescr* d = layout->at(i);
    if (!d) continue;
    auto* caption = new QLabel(QString::fromStdString(d->getName().c_str()), fArea);
    QWidget* control = createEntryControl(*d, fArea);
    control->setGeometry(d->left(), d->top(), d->width(), d->height());
    placeDetailCaption(caption, d->labelLeft(), d->top(), d->left());
    caption->setBuddy(control);
    caption->show();
    control->show();
    // The id is kept instead of the pointer because the descriptor can be removed while the
    // widgets exist.
    fDetails.push_back({d->getId(), d->type(), caption, control});
  }
}

AccountExtraParamDescr* DetailLayoutRenderer::descriptor(int i) const {
  if (i < 0 || i >= detailCount() || !fStorage) return nullptr;
  const std::uint32_t id = fDetails[std::size_t(i)].descrId;
  // The id is tested before the lookup. The dynamic_cast gives null if the object found is not a
  // descriptor.
  if (fStorage->checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) return nullptr;
  return dynamic_cast<AccountExtraParamDescr*>(fStorage->findObject(id));
}

QWidget* DetailLayoutRenderer::control(int i) const {
  return i >= 0 && i < detailCount() ? fDetails[std::size_t(i)].control.data() : nullptr;
}

QLabel* DetailLayoutRenderer::caption(int i) const {
  return i >= 0 && i < detailCount() ? fDetails[std::size_t(i)].caption.data() : nullptr;
}

QWidget* DetailLayoutRenderer::decoration(int i) const {
  return i >= 0 && i < decorationCount() ? fDecorations[std::size_t(i)].data() : nullptr;
}

PolyVar DetailLayoutRenderer::value(int i) const {
  QWidget* c = control(i);
  if (!c) return PolyVar();
  // Uses the type recorded at build, not the descriptor's present one: the widget was made for
  // that type, and the static casts depend on it.
  switch (fDetails[std::size_t(i)].type) {
    case AccountExtraParamDescr::ptString:
      return PolyVar(static_cast<QLineEdit*>(c)->text().toStdString().c_str());
    case AccountExtraParamDescr::ptSimpleText:
      return PolyVar(static_cast<QPlainTextEdit*>(c)->toPlainText().toStdString().c_str());
    case AccountExtraParamDescr::ptPopupList:
      return PolyVar(static_cast<long long>(static_cast<QComboBox*>(c)->currentIndex()));
    case AccountExtraParamDescr::ptCheckBox:
      return PolyVar(static_cast<QCheckBox*>(c)->isChecked());
    case AccountExtraParamDescr::ptDateCalendar: {
      // An empty edit is no date at all, not the library's zero day.
      const Ui::DateTimeValue date = static_cast<SpecCalendar*>(c)->getDate();
      return PolyVar(date == 0 ? GDateTime() : TDateTime(date).toGDateTime());
    }
    case AccountExtraParamDescr::ptTimePicker:
      // Just the time of day matters: 01:00:00 is stored as 3600000 ms on the origin day, and
      // setValue reads back the milliseconds and ignores the day.
      return PolyVar(GDateTime::fromParts(Vexil::DateTime::kTDateTimeOriginDay,
                                          static_cast<QTimeEdit*>(c)->time().msecsSinceStartOfDay()));
    case AccountExtraParamDescr::ptNumeric:
      return PolyVar(numericDetailValue(static_cast<QLineEdit*>(c)->text()).value_or(0.0));
    default:
      return PolyVar(static_cast<QLineEdit*>(c)->text().toStdString().c_str());
  }
}

void DetailLayoutRenderer::setValue(int i, const PolyVar& v) {
  QWidget* c = control(i);
  if (!c) return;
  switch (fDetails[std::size_t(i)].type) {
    case AccountExtraParamDescr::ptSimpleText:
      static_cast<QPlainTextEdit*>(c)->setPlainText(QString::fromStdString(v.toString().c_str()));
      break;
    case AccountExtraParamDescr::ptPopupList: {
      auto* list = static_cast<QComboBox*>(c);
      const long long index = v.toInt64();
      // An index outside the present items, for example 5 in a list of three, clears the
      // selection. value reports that state as -1, which comes back here as no selection.
      list->setCurrentIndex(index >= 0 && index < list->count() ? int(index) : -1);
      break;
    }
    case AccountExtraParamDescr::ptCheckBox:
      static_cast<QCheckBox*>(c)->setChecked(v.toBool());
      break;
    case AccountExtraParamDescr::ptDateCalendar:
      static_cast<SpecCalendar*>(c)->setDate(v.toGDateTime());
      break;
    case AccountExtraParamDescr::ptTimePicker:
      static_cast<QTimeEdit*>(c)->setTime(QTime::fromMSecsSinceStartOfDay(v.toGDateTime().msOfDay()));
      break;
    case AccountExtraParamDescr::ptNumeric:
      static_cast<QLineEdit*>(c)->setText(numberText(v.toDouble()));
      break;
    default:
      static_cast<QLineEdit*>(c)->setText(QString::fromStdString(v.toString().c_str()));
      break;
  }
}

void DetailLayoutRenderer::loadValues(DbCustomDetails& values) {
  for (int i = 0; i < detailCount(); ++i) {
    AccountExtraParamDescr* d = descriptor(i);
    // A removed descriptor and a missing entry are treated alike: the control keeps what build
    // gave it, for a pop-up list its first item.
    AccountExtraParam* entry = d ? values.findEntry(d) : nullptr;
    if (!entry) continue;
    // A pop-up list keeps its item index; reading the entry gives its text.
    if (d->type() == AccountExtraParamDescr::ptPopupList)
      setValue(i, PolyVar(static_cast<long long>(entry->intValue())));
    else
      setValue(i, DbCustomDetails::read(*entry, true));
  }
}

void DetailLayoutRenderer::storeValues(DbCustomDetails& values) const {
  // A date text that cannot be converted makes value throw, which ends the loop with earlier
  // details already set; undoing them is up to the caller's transaction.
  for (int i = 0; i < detailCount(); ++i)
    if (AccountExtraParamDescr* d = descriptor(i); d && d->type() <= AccountExtraParamDescr::ptNumeric)
      values.setValue(d, value(i));
}

int DetailLayoutRenderer::normaliseNumericDetails() {
  int bad = -1;
  for (int i = 0; i < detailCount(); ++i) {
    auto* edit = qobject_cast<QLineEdit*>(control(i));
    // The type test is needed besides the cast, since String details use a line edit too.
    if (fDetails[std::size_t(i)].type != AccountExtraParamDescr::ptNumeric || !edit) continue;
    QString text = edit->text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("0");
    edit->setText(text);
    // The loop goes on after the first bad text so that later boxes are trimmed as well. For "12",
    // "x", "y" in details 0 to 2 the result is 1.
    if (bad < 0 && !numericDetailValue(text)) bad = i;
  }
  return bad;
}
