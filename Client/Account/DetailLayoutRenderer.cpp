#include "DetailLayoutRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <charconv>

#include "CommaText.h"
#include "CustomDetails.h"
#include "DateEdit.h"
#include "DbCustomDetails.h"
#include "TDateTime.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;

namespace {

constexpr int kCaptionGap = 4;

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

double numberOf(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  return error == std::errc() && end == s.data() + s.size() ? v : 0.0;
}

QString numberText(double v) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  return error == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QStringLiteral("0.00");
}

}  // namespace

void placeDetailCaption(QLabel* caption, int labelLeft, int top, int controlLeft) {
  caption->setWordWrap(false);
  caption->adjustSize();
  QSize size = caption->size();
  const int room = controlLeft - labelLeft - kCaptionGap;
  if (labelLeft < controlLeft && size.width() > room && room > 0) {
    caption->setWordWrap(true);
    size = QSize(room, caption->heightForWidth(room));
  } else {
    caption->setWordWrap(true);
  }
  caption->setGeometry(labelLeft, top + 3, size.width(), size.height());
}

DetailLayoutRenderer::DetailLayoutRenderer(QWidget* area) : fArea(area) {}

DetailLayoutRenderer::~DetailLayoutRenderer() { clear(); }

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
  clear();
  fLayoutSize = QSize();
  if (!layout) return;
  fLayoutSize = QSize(layout->layoutWidth(), layout->layoutHeight());
  const auto& decorations = layout->decorations();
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
    fDetails.push_back({d, caption, control});
  }
}

const AccountExtraParamDescr* DetailLayoutRenderer::descriptor(int i) const {
  return i >= 0 && i < detailCount() ? fDetails[std::size_t(i)].descr : nullptr;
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
  const AccountExtraParamDescr* d = descriptor(i);
  QWidget* c = control(i);
  if (!d || !c) return PolyVar();
  switch (d->type()) {
    case AccountExtraParamDescr::ptString:
      return PolyVar(static_cast<QLineEdit*>(c)->text().toStdString().c_str());
    case AccountExtraParamDescr::ptSimpleText:
      return PolyVar(static_cast<QPlainTextEdit*>(c)->toPlainText().toStdString().c_str());
    case AccountExtraParamDescr::ptPopupList:
      return PolyVar(static_cast<long long>(static_cast<QComboBox*>(c)->currentIndex()));
    case AccountExtraParamDescr::ptCheckBox:
      return PolyVar(static_cast<QCheckBox*>(c)->isChecked());
    case AccountExtraParamDescr::ptDateCalendar:
      return PolyVar(TDateTime(static_cast<SpecCalendar*>(c)->getDate()).toGDateTime());
    case AccountExtraParamDescr::ptTimePicker:
      return PolyVar(GDateTime::fromParts(Vexil::DateTime::kTDateTimeOriginDay,
                                          static_cast<QTimeEdit*>(c)->time().msecsSinceStartOfDay()));
    case AccountExtraParamDescr::ptNumeric:
      return PolyVar(numberOf(static_cast<QLineEdit*>(c)->text()));
    default:
      return PolyVar(static_cast<QLineEdit*>(c)->text().toStdString().c_str());
  }
}

void DetailLayoutRenderer::setValue(int i, const PolyVar& v) {
  const AccountExtraParamDescr* d = descriptor(i);
  QWidget* c = control(i);
  if (!d || !c) return;
  switch (d->type()) {
    case AccountExtraParamDescr::ptSimpleText:
      static_cast<QPlainTextEdit*>(c)->setPlainText(QString::fromStdString(v.toString().c_str()));
      break;
    case AccountExtraParamDescr::ptPopupList: {
      auto* list = static_cast<QComboBox*>(c);
      const long long index = v.toInt64();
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
    AccountExtraParam* entry = values.findEntry(fDetails[std::size_t(i)].descr);
    if (!entry) continue;
    // A pop-up list keeps its item index; reading the entry gives its text.
    if (fDetails[std::size_t(i)].descr->type() == AccountExtraParamDescr::ptPopupList)
      setValue(i, PolyVar(static_cast<long long>(entry->intValue())));
    else
      setValue(i, DbCustomDetails::read(*entry, true));
  }
}

void DetailLayoutRenderer::storeValues(DbCustomDetails& values) const {
  for (int i = 0; i < detailCount(); ++i)
    if (fDetails[std::size_t(i)].descr->type() <= AccountExtraParamDescr::ptNumeric)
      values.setValue(fDetails[std::size_t(i)].descr, value(i));
}
