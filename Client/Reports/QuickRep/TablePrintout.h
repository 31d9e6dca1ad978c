// One printout of a table (a view's grid, a table report): the print form
// over the table with its page properties and title lines, then the preview
// window or the print command; both forms are freed on every way out.
#pragma once

#include <string>
#include <vector>

class DBPageProperties;
class PageDecorSource;
class QWidget;
class TableReporterDataProvider;
class TGanttPrintForm;

enum class PrintoutMode { Preview, Print };

// pageProperties: the header, footer and paper, which the page set-up and
// print commands change; null prints A4 landscape with a footer of page
// numbers and stores nothing. titles: the title lines for the header and
// footer (kept alive by the caller; null: none). Errors pass on.
void runTablePrintout(TableReporterDataProvider& table, DBPageProperties* pageProperties,
                      const std::vector<std::string>* titles, PrintoutMode mode, QWidget* owner = nullptr);

// The steps every printout shares once its print form is made: the preview
// window, the stored paper, the titles, then the preview or the print.
void runPrintForm(TGanttPrintForm& report, DBPageProperties* pageProperties, const std::vector<std::string>* titles,
                  PrintoutMode mode, QWidget* owner);
// The page numbers in the footer, right-aligned: a printout without stored
// page properties.
PageDecorSource& pageNumbersDecor();
