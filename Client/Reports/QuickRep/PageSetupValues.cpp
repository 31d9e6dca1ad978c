/*
 * Copies page set-up values between the stored property objects and a plain PageSetupValues, and
 * converts fonts between their stored and dialog forms. Loading and storing mirror each other
 * field by field, so a field added to one side must be added to the other. Parts that only some
 * property sets have are found by dynamic_cast, and absent parts are skipped in both directions.
 */
#include "PageSetupValues.h"

namespace {

constexpr std::int32_t kNormalWeight = 400;
constexpr std::int32_t kBoldWeight = 700;

HeaderFooterValues loadRecord(const DBPageHeaderFooter* record) {
  HeaderFooterValues v;
  // A missing record yields the defaults of HeaderFooterValues.
  if (!record) return v;
  v.printDateTime = record->printDateTime();
  v.printUserName = record->printUserName();
  v.printPageNumber = record->printPageNumber();
  v.alignment = record->alignment();
  // A null pointer must not reach std::string, so it is read as empty text.
  v.customText = record->customText().c_str() ? record->customText().c_str() : "";
  v.font = record->font();
  v.color = record->color();
  if (auto* variant = dynamic_cast<const DBVariantPageHeaderFooter*>(record)) {
    v.printName = variant->printName();
    v.printFilters = variant->printFilters();
  }
  return v;
}

void storeRecord(const HeaderFooterValues& v, DBPageHeaderFooter* record) {
  if (!record) return;
  record->setPrintDateTime(v.printDateTime);
  record->setPrintUserName(v.printUserName);
  record->setPrintPageNumber(v.printPageNumber);
  record->setAlignment(v.alignment);
  record->setCustomText(v.customText.c_str());
  record->setFont(v.font);
  record->setColor(v.color);
  // A record of the plain type has no place for these two settings, so they are dropped.
  if (auto* variant = dynamic_cast<DBVariantPageHeaderFooter*>(record)) {
    variant->setPrintName(v.printName);
    variant->setPrintFilters(v.printFilters);
  }
}

}  // namespace

PageSetupValues loadPageSetup(const DBPageProperties& properties) {
  PageSetupValues values;
  values.header = loadRecord(properties.header());
  values.footer = loadRecord(properties.footer());
  if (auto* project = dynamic_cast<const DBProjectPageProperties*>(&properties))
    values.stretchGantt = project->stretchGanttToPage();
  // Without a paper record the defaults of Ui::PaperSetup remain.
  if (const DBPaperProperties* paper = properties.paper()) {
    values.paper.paperCode = paper->paperSize();
    values.paper.orientation = paper->orientation();
    for (int side = 0; side < 4; ++side) values.paper.margins[std::size_t(side)] = paper->margin(side);
    values.paper.metric = paper->metricMargins();
  }
  return values;
}

void storePageSetup(const PageSetupValues& values, DBPageProperties& properties) {
  storeRecord(values.header, properties.header());
  storeRecord(values.footer, properties.footer());
  if (auto* project = dynamic_cast<DBProjectPageProperties*>(&properties))
    project->setStretchGanttToPage(values.stretchGantt);
  if (DBPaperProperties* paper = properties.paper()) {
    const Ui::PaperSetup& p = values.paper;
    paper->setPaper(static_cast<std::int16_t>(p.paperCode), static_cast<std::int16_t>(p.orientation));
    // The margins go back in the index order they were read in, along with the flag for their
    // unit.
    paper->setMargins(p.margins[0], p.margins[1], p.margins[2], p.margins[3], p.metric);
  }
}

Ui::Font uiFontOf(const LogFontDescription& font, std::int32_t color) {
  Ui::Font f;
  // An empty face or a zero height means nothing was chosen, so the default of Ui::Font stays.
  if (!font.faceName.empty()) f.name = font.faceName;
  if (font.height != 0) f.height = font.height;
  // Bold starts at 700, so a stored weight of 600 shows as not bold.
  f.style = (font.weight >= kBoldWeight ? Ui::fsBold : 0u) | (font.italic ? Ui::fsItalic : 0u) |
            (font.underline ? Ui::fsUnderline : 0u) | (font.strikeOut ? Ui::fsStrikeOut : 0u);
  f.color = static_cast<Ui::Color>(color);
  return f;
}

LogFontDescription logFontOf(const Ui::Font& font, const LogFontDescription& base) {
  LogFontDescription out = base;
  out.faceName = font.name.substr(0, 31);
  out.height = font.height;
  // A weight that says the same keeps its value (0, 600, ...).
  const bool bold = font.style & Ui::fsBold;
  // A base of 600 left unbold stays 600 and 900 left bold stays 900; turning bold on makes 600
  // into 700, and turning it off makes 900 into 400.
  if (bold != (base.weight >= kBoldWeight)) out.weight = bold ? kBoldWeight : kNormalWeight;
  out.italic = (font.style & Ui::fsItalic) ? 1 : 0;
  out.underline = (font.style & Ui::fsUnderline) ? 1 : 0;
  out.strikeOut = (font.style & Ui::fsStrikeOut) ? 1 : 0;
  return out;
}
