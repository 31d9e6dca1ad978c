// A project window over "Alpha" offscreen: 10 summary tasks of 8 sub-tasks
// each (90 task rows), spread over 8 months, the project page set-up of a
// profile of its own, and poppler to read the printouts back.
#pragma once

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "CalendarGraph.h"
#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "GanttReporter.h"
#include "ProjectFormNonMdi.h"
#include "ProjectPrintout.h"
#include "ProjectWindowController.h"
#include "ProjectWindowOpen.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/TextControls.h"

namespace GanttPrintTest {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Waits at most two minutes and returns standard output only. A program that cannot start gives an
// empty string, which pdfPageCount turns into -1.
inline QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPageCount(const QString& pdf) {
  // The six characters of "Pages:" are cut off and the padding trimmed, so "Pages:    4" gives 4.
  for (const QString& line : run("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

inline QString pdfPageText(const QString& pdf, int page) {
  // Equal -f and -l limit the text to one page; the final "-" sends it to standard output, where
  // run() picks it up.
  return run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// The words of page n of the PDF with their boxes, in points.
struct PdfWord {
  QString text;
  double left, top, right;
};
inline std::vector<PdfWord> pdfWords(const QString& pdf, int page) {
  // Captures are left, top, right and text in that order; the bottom edge is matched but not kept.
  static const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  std::vector<PdfWord> out;
  const QString pageText = QString::number(page);
  for (const QRegularExpressionMatch& m : word.globalMatch(run("pdftotext", {"-bbox", "-f", pageText, "-l", pageText, pdf, "-"})))
    out.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
  return out;
}

// Page n of the PDF as an image at `dpi`.
inline QImage pdfPageImage(const QString& pdf, int page, int dpi, const QString& pngBase) {
  // With -singlefile the tool adds no page number to the name, so the picture is found at
  // pngBase.png. If none was written, the returned image is null.
  run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                   "-singlefile", pdf, pngBase});
  return QImage(pngBase + ".png");
}

// SetUp builds the project, open() makes windows over it and print() turns one into a PDF. The
// fixture owns the windows until TearDown, so a test may keep the references open() returns.
class GanttPrintFixture : public AppLogicTest::SampleProjectTest {
protected:
  static constexpr int kSummaries = 10;
  static constexpr int kChildren = 8;

  void SetUp() override {
    Ui::ensureApplication();
    SampleProjectTest::SetUp();
    Views::ProjectWindowHost& host = Views::projectWindowHost();
    // The host is shared by the whole process: it is cleared before its callbacks are set, and
    // again in TearDown so that none reach the next test.
    host = {};
    host.accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    host.isAdministrator = [] { return false; };
    host.addNodeRights = [](TaskTreeNode*) {};
    ASSERT_TRUE(dir2.isValid());
    inBlock([&] {
      alpha = project("Alpha");
      alpha->options()->setStartDate(GDateTime(2025, 1, 1));
      alpha->options()->setFinishDate(GDateTime(2025, 8, 31));
      const GDateTime first = GDateTime(2025, 1, 6) + GTimeDuration::hours(8);
      for (int s = 0; s < kSummaries; ++s) {
        TaskTreeNode* summary = addTask(alpha->taskTreeRoot(), ("Phase " + std::to_string(s + 1)).c_str());
        // Phases start 21 days apart and last 8 * 3 + 2 = 26, so each overlaps the next by 5 days.
        // The last starts on 14 July and ends on 9 August, inside the project's dates.
        const GDateTime start = first + GTimeDuration::days(s * 21);
        summary->setPlannedDates(start, start + GTimeDuration::days(kChildren * 3 + 2));
        summaries.push_back(summary);
        for (int c = 0; c < kChildren; ++c) {
          TaskTreeNode* t = addTask(summary, ("Step " + std::to_string(s + 1) + "." + std::to_string(c + 1)).c_str());
          // Steps start every 3 days and last 4, so neighbours overlap by a day. The eighth runs
          // from day 21 to day 25, within its phase's 26.
          const GDateTime ts = start + GTimeDuration::days(c * 3);
          t->setPlannedDates(ts, ts + GTimeDuration::days(4));
          if (c == kChildren - 1) t->setEndMilestone(true);
        }
      }
      page = new (storage.get()) DBProjectPageProperties();
    });
  }
  void TearDown() override {
    // The windows refer to the project, so they go before the base class takes the sample down.
    windows.clear();
    Views::projectWindowHost() = {};
    SampleProjectTest::TearDown();
  }

  // The window over Alpha, every row shown, at the given zoom level; the
  // tree's first `columns` columns shown (0: all).
  TProjectForm& open(int columns = 8, int zoom = 3) {
    // The vector holds pointers, so opening another window does not move the earlier ones.
    windows.push_back(std::make_unique<TProjectFormNonMdi>(nullptr, alpha));
    TProjectForm& w = *windows.back();
    w.resize(1000, 600);
    w.show();
    // Lets the show and resize events run before the grid and chart are changed.
    QApplication::processEvents();
    TreeGrid& grid = w.controller().grid();
    if (columns > 0) {
      // Column ids count from 0: with the default 8, ids 0 to 7 keep their state and the rest are
      // hidden. The grid is updated once, after the loop.
      for (int id = columns; id < static_cast<int>(grid.fAllColumns.size()); ++id) grid.setColumnVisible(id, false);
      grid.applyColumns(true);
    }
    grid.expandAll();
    if (CalendarGraph* chart = w.controller().chart()) chart->setZoom(zoom, false);
    QApplication::processEvents();
    return w;
  }

  // The window printed to a PDF through the project page set-up; each chart
  // part recorded.
  QString print(TProjectForm& w, const char* name, std::vector<GanttPrintedPart>* parts = nullptr) {
    std::unique_ptr<TGanttPrintForm> form = makeProjectPrintForm(w, page);
    if (page->paper()) applyPaperProperties(*form, *page->paper());
    const std::vector<std::string> titles = projectPrintTitles(w);
    // The form is given the vector's address, so the titles are kept in a local that lasts past
    // printToPdf.
    form->setTitles(&titles);
    // The cast to a reference throws if the form has another kind of reporter, so a wrong set-up
    // ends the test here.
    auto& reporter = dynamic_cast<GanttReporter&>(form->reporter());
    reporter.fShowProgress = false;
    // Must be set before printToPdf, because the reporter hands the callback to the printable it
    // creates for each rendering. Parts are appended, so a vector used for two printouts holds
    // both.
    if (parts) reporter.OnChartPart = [parts](const GanttPrintedPart& p) { parts->push_back(p); };
    const QString pdf = dir2.filePath(name);
    form->printToPdf(pdf);
    return pdf;
  }
  // Kept in the build folder for a person to look at.
  static void keep(const QString& file, const QString& name) {
#ifdef TOLM_TEST_OUTPUT_DIR
    const QString target = QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/" + name;
    // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
    QFile::remove(target);
    QFile::copy(file, target);
#else
    (void)file;
    (void)name;
#endif
  }

  // Holds the PDFs and page images and is deleted with the fixture; keep() copies out what should
  // remain.
  QTemporaryDir dir2;
  Project* alpha = nullptr;
  std::vector<TaskTreeNode*> summaries;
  DBProjectPageProperties* page = nullptr;
  std::vector<std::unique_ptr<TProjectForm>> windows;
};

}  // namespace GanttPrintTest
