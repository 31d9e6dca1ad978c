// The print command: the range offered after a preview and without one, a
// page range with collated and uncollated copies, the dialog's paper kept in
// the page set-up in one transaction, Cancel, a failed print, Qt's printer
// against the PDF writer, and the printer list.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include "PrintingProgressForm.h"
#include "QRPreviewForm.h"
#include "Support/PrintStore.h"
#include "Ui/Action.h"
#include "Ui/ScriptedPrompts.h"
#include "_exceptions.h"

namespace PrintTest {
namespace {

// Drives the print command with scripted dialog answers and reads the resulting PDFs back through
// poppler's tools. The fixture hands the command a printer factory that records the target and
// copy count of each job, so a test can compare what the printer was told with what landed on the
// pages. A test installs its prompts with ScopedPrompts and queues an answer before the command
// runs, since the dialog opens inside that call. The page set-up and the commit counter are shared
// with the command, which is how the tests see what was stored.
class PrintCommand : public PrintStore {
protected:
  void SetUp() override {
    PrintStore::SetUp();
    // The skip returns from SetUp here, so form stays null and services stay empty. The test body
    // is then not run, but TearDown is.
    if (!haveTool("pdfinfo") || !haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    table = tallRows(5);
    form = std::make_unique<TGanttPrintForm>(decor, table);
    applyPaperProperties(*form, *page->paper());
    // The printer each job went to, and what it was told.
    services.printers = &printers;
    services.makePrinter = [this](const PrintTarget& target, const ReportPage& sheet, int copies) {
      targets.push_back(target);
      auto printer = std::make_unique<QtReportPrinter>(target, sheet, copies, 150);
      // The count is asked of the finished printer, not taken from the argument, so it shows what
      // the printer accepted.
      toldCopies.push_back(printer->copies());
      return printer;
    };
  }
  void TearDown() override {
    form.reset();
    PrintStore::TearDown();
  }
  // Answers with the paper the page set-up already holds, so accepting it gives nothing new to
  // store. Tests that want a paper change overwrite the two fields afterwards.
  Ui::PrintDialogChoice toFile(const char* name) {
    Ui::PrintDialogChoice c;
    c.outputFile = path(name).toStdString();
    c.paperCode = page->paper()->paperSize();
    c.orientation = page->paper()->orientation();
    return c;
  }
  std::vector<QString> footers(const QString& pdf) {
    std::vector<QString> out;
    const int n = pdfPageCount(pdf);
    for (int p = 1; p <= n; ++p) {
      const QString text = pdfPageText(pdf, p);
      const int at = text.indexOf("Page ");
      // Six characters hold "Page " and one digit, so page 12 would read as "Page 1": keep to
      // documents under ten pages. A page without the word gives an empty entry, which keeps the
      // list aligned with the pages.
      out.push_back(at < 0 ? QString() : text.mid(at, 6));
    }
    return out;
  }

  FixedDecor decor;
  VectorTableProvider table;
  std::unique_ptr<TGanttPrintForm> form;
  PrintCommandServices services;
  std::vector<PrintTarget> targets;
  std::vector<int> toldCopies;
  Ui::ScriptedPrompts prompts;
};

TEST_F(PrintCommand, CollatedCopiesOfARangeAreWholeRenderingsInOneJob) {
  Ui::ScopedPrompts scoped(prompts);
  TQRPreviewForm preview;
  preview.printServices = services;
  preview.preview(*form, page);
  ASSERT_EQ(preview.pages().size(), 5u);
  Ui::PrintDialogChoice c = toFile("collated.pdf");
  c.pageRange = true;
  c.fromPage = 2;
  c.toPage = 3;
  c.copies = 2;
  c.collate = true;
  prompts.answerPrint(c);
  EXPECT_TRUE(preview.PrintAction->execute());
  ASSERT_EQ(prompts.printSetups().size(), 1u);
  // The dialog is offered the whole previewed document, 1 to 5. The 2 to 3 in the answer plays no
  // part in this.
  EXPECT_EQ(prompts.printSetups()[0].minPage, 1);
  EXPECT_EQ(prompts.printSetups()[0].maxPage, 5);
  EXPECT_EQ(prompts.printSetups()[0].fromPage, 1);
  EXPECT_EQ(prompts.printSetups()[0].toPage, 5);
  // The single entry proves one printer for the whole job, told one copy. The repetition comes
  // from rendering the range twice: 2 pages x 2 copies = 4 pages.
  EXPECT_EQ(toldCopies, std::vector<int>{1});
  EXPECT_EQ(footers(path("collated.pdf")), (std::vector<QString>{"Page 2", "Page 3", "Page 2", "Page 3"}));
  keep(path("collated.pdf"), "print_command_collated.pdf");
}

// A PDF file makes no copies of its own: each page is written its copies in
// a row.
TEST_F(PrintCommand, UncollatedCopiesOfAFileArePrintedPageByPage) {
  Ui::ScopedPrompts scoped(prompts);
  Ui::PrintDialogChoice c = toFile("uncollated.pdf");
  c.pageRange = true;
  c.fromPage = 2;
  c.toPage = 3;
  c.copies = 2;
  prompts.answerPrint(c);
  EXPECT_TRUE(runPrintCommand(*form, page, 5, services));
  // Unlike the collated job, the copy count is passed on to the printer.
  EXPECT_EQ(toldCopies, std::vector<int>{2});
  EXPECT_EQ(footers(path("uncollated.pdf")), (std::vector<QString>{"Page 2", "Page 2", "Page 3", "Page 3"}));
  keep(path("uncollated.pdf"), "print_command_uncollated.pdf");
}

TEST_F(PrintCommand, WithoutAPreviewTenThousandPagesAreOffered) {
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerPrint(toFile("all.pdf"));
  TQRPreviewForm preview;
  preview.printServices = services;
  preview.printReport(*form, page);
  ASSERT_EQ(prompts.printSetups().size(), 1u);
  EXPECT_EQ(prompts.printSetups()[0].maxPage, 10000);
  EXPECT_EQ(prompts.printSetups()[0].toPage, 10000);
  // 10000 is only an upper bound: printing ends when the table's five pages are done.
  EXPECT_EQ(pdfPageCount(path("all.pdf")), 5);
  // A4 landscape in points: 297 / 25.4 x 72 = 842 and 210 / 25.4 x 72 = 595, rounded.
  EXPECT_EQ(pdfPageSize(path("all.pdf")), "842 x 595");
}

TEST_F(PrintCommand, TheDialogsPaperIsStoredInOneTransactionAndUsedNextTime) {
  Ui::ScopedPrompts scoped(prompts);
  Ui::PrintDialogChoice c = toFile("letter.pdf");
  c.paperCode = 1;  // Letter
  c.orientation = Ui::kPortrait;
  prompts.answerPrint(c);
  EXPECT_TRUE(runPrintCommand(*form, page, 0, services));
  // Size and orientation both change, yet they share one commit.
  EXPECT_EQ(commits.commits, 1);
  EXPECT_EQ(page->paper()->paperSize(), 1);
  EXPECT_EQ(page->paper()->orientation(), 1);
  // Letter is 8.5 x 11 inches, at 72 points an inch 612 x 792.
  EXPECT_EQ(pdfPageSize(path("letter.pdf")), "612 x 792");

  // The next printout starts from it.
  TGanttPrintForm next(*page, table);
  applyPaperProperties(next, *page->paper());
  prompts.answerPrint(toFile("again.pdf"));
  EXPECT_TRUE(runPrintCommand(next, page, 0, services));
  ASSERT_EQ(prompts.printSetups().size(), 2u);
  // The second set-up is what the dialog was opened with, before its answer, so the paper must
  // have come from the stored page set-up.
  EXPECT_EQ(prompts.printSetups()[1].paperCode, 1);
  EXPECT_EQ(prompts.printSetups()[1].orientation, Ui::kPortrait);
  EXPECT_EQ(pdfPageSize(path("again.pdf")), "612 x 792");
  EXPECT_EQ(commits.commits, 1);  // the same paper again: nothing to store
}

TEST_F(PrintCommand, CancelStoresNothingAndWritesNoFile) {
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerPrint(std::nullopt);
  EXPECT_FALSE(runPrintCommand(*form, page, 5, services));
  EXPECT_EQ(commits.commits, 0);
  // Not even a printer was made, so Cancel takes effect before the output is opened.
  EXPECT_TRUE(targets.empty());
  EXPECT_EQ(page->paper()->orientation(), 2);
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}).isEmpty());
}

// Fails at the given row, after some pages were printed.
class BreakingTable : public VectorTableProvider {
public:
  std::size_t breakAt = 3;
  std::size_t served = 0;
  bool progressShown = false;
  // A new pass over the table counts from zero and again gets its three rows.
  void reset() override {
    served = 0;
    VectorTableProvider::reset();
  }
  bool nextRow(TableRow& row) override {
    // The command blocks until it ends, so a row request is the test's chance to see the progress
    // window while printing runs.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<TPrintingProgressForm*>(w) && w->isVisible()) progressShown = true;
    // With breakAt 3, calls one to three deliver rows and the fourth throws.
    if (++served > breakAt) throw Vexil::Exceptions::UserException("The table went away");
    return VectorTableProvider::nextRow(row);
  }
};

TEST_F(PrintCommand, AFailedPrintLeavesNoFileAndNoWindowAndPassesTheErrorOn) {
  Ui::ScopedPrompts scoped(prompts);
  BreakingTable broken;
  // Assigning through the base fills in the rows and columns and leaves breakAt and the counters
  // as they are.
  static_cast<VectorTableProvider&>(broken) = tallRows(5);
  TGanttPrintForm failing(decor, broken);
  prompts.answerPrint(toFile("broken.pdf"));
  EXPECT_THROW(runPrintCommand(failing, page, 0, services), Vexil::Exceptions::UserException);
  EXPECT_TRUE(broken.progressShown);
  EXPECT_FALSE(QFile::exists(path("broken.pdf")));
  // The progress window is deleted later through a posted event, and no event loop runs here.
  // Without this call it could still be listed below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TPrintingProgressForm*>(w), nullptr);

  // A file that cannot be made fails before any page.
  Ui::PrintDialogChoice nowhere = toFile("x.pdf");
  nowhere.outputFile = path("no/such/folder/x.pdf").toStdString();
  prompts.answerPrint(nowhere);
  EXPECT_THROW(runPrintCommand(*form, page, 0, services), Vexil::Exceptions::UserException);
}

TEST_F(PrintCommand, QtsPrinterAndThePdfWriterGiveTheSamePages) {
  form->printerSettings.firstPage = 1;
  {
    // The enclosing block destroys this printer before the file is read.
    QtReportPrinter printer({{}, path("qt.pdf").toStdString()}, form->page, 1, 300);
    form->printJob(printer, 1);
  }
  form->printToPdf(path("writer.pdf"), 300);
  ASSERT_EQ(pdfPageCount(path("qt.pdf")), 5);
  ASSERT_EQ(pdfPageCount(path("writer.pdf")), 5);
  EXPECT_EQ(pdfPageSize(path("qt.pdf")), pdfPageSize(path("writer.pdf")));
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(pdfPageText(path("qt.pdf"), p), pdfPageText(path("writer.pdf"), p)) << p;
}

TEST_F(PrintCommand, APrinterIsFoundByNameAndPortElseTheDefaultPrints) {
  // Two printers share a name, so only the port tells them apart. The services hold a pointer to
  // printers, so the command sees this list too.
  printers.list = {{"Office", "usb:1"}, {"Hall", ""}, {"Office", "lpt:2"}};
  printers.defaultName = "Hall";
  const struct {
    const char* name;
    const char* port;
    int index;
  } cases[] = {{"Office", "usb:1", 0}, {"Office", "lpt:2", 2}, {"Office", "com:3", -1},
               {"Hall", "anything", 1}, {"Basement", "", -1}, {"office", "usb:1", -1}};
  // Hall, listed without a port, is found whatever port is asked for, while Office with an
  // unlisted port is not. Names are case-sensitive: "office" gives -1.
  for (const auto& c : cases) EXPECT_EQ(findPrinterIndex(printers, c.name, c.port), c.index) << c.name << c.port;

  // A printer that is gone: the default printer takes the job.
  Ui::ScopedPrompts scoped(prompts);
  Ui::PrintDialogChoice gone;
  gone.printerName = "Basement";
  gone.paperCode = 9;
  prompts.answerPrint(gone);
  // Replaces the fixture's factory, so the job meant for a real printer ends in a file while its
  // target is still recorded.
  services.makePrinter = [this](const PrintTarget& target, const ReportPage& sheet, int) {
    targets.push_back(target);
    return std::make_unique<PdfReportPrinter>(path("default.pdf"), sheet, 150);
  };
  EXPECT_TRUE(runPrintCommand(*form, page, 0, services));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].printerName, "Hall");
  EXPECT_TRUE(targets[0].outputFile.empty());
  // The default printer is expressed as -1, although Hall stands at index 1 in the list.
  EXPECT_EQ(form->printerSettings.printerIndex, -1);
  EXPECT_EQ(prompts.printSetups()[0].printerName, "Hall");
}

}  // namespace
}  // namespace PrintTest
