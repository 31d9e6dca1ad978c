// What the page set-up dialogs edit, apart from their controls: the values
// of a page-properties set (header, footer, paper and the kinds' extras),
// read from the records and written back into them, and the fonts between
// the stored form and the window library's.
#pragma once

#include <cstdint>
#include <string>

#include "DbPageProps.h"
#include "Ui/Font.h"
#include "Ui/PrintPrompts.h"

struct HeaderFooterValues {
  bool printDateTime = false;
  bool printUserName = false;
  bool printPageNumber = false;
  DBPageHeaderFooter::Alignment alignment = DBPageHeaderFooter::alLeft;  // 0 left, 1 right, 2 centre
  std::string customText;
  LogFontDescription font;
  std::int32_t color = 0;  // 0x00BBGGRR
  // The project, to-do and timesheet kinds only.
  bool printName = false;
  bool printFilters = false;
  friend bool operator==(const HeaderFooterValues&, const HeaderFooterValues&) = default;
};

struct PageSetupValues {
  HeaderFooterValues header, footer;
  bool stretchGantt = false;  // the project kind only
  Ui::PaperSetup paper;
  friend bool operator==(const PageSetupValues&, const PageSetupValues&) = default;
};

PageSetupValues loadPageSetup(const DBPageProperties& properties);
// Writes every value into the records; the caller runs it in a client
// transaction. Fields a record's kind lacks are left alone.
void storePageSetup(const PageSetupValues& values, DBPageProperties& properties);

// A stored font shown with the window library's font (height, bold from the
// weight, italic, underline, strike-out) in the stored colour.
Ui::Font uiFontOf(const LogFontDescription& font, std::int32_t color);
// The window library's font back into a stored one; the fields it does not
// know keep those of base.
LogFontDescription logFontOf(const Ui::Font& font, const LogFontDescription& base);
