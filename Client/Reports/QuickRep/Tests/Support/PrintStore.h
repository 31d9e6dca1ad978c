// The print tests' world: a profile-like storage with the client's
// transaction manager (no server) holding a to-do page set, a table of one
// tall row per page, a fixed header and footer source, a printer list of the
// test's own, and poppler to read printouts back.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "../../../Table/Tests/FakeTable.h"
#include "DataModelInit.h"
#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "PrintCommand.h"
#include "Ui/Application.h"
#include "_OdbStorage.h"
#include "_OdbThreadAtStorage.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace PrintTest {

inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

inline QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPageCount(const QString& pdf) {
  for (const QString& line : run("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

// "842 x 595" for A4 landscape, from the first page.
inline QString pdfPageSize(const QString& pdf) {
  for (const QString& line : run("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Page size:")) {
      const QStringList words = line.mid(10).simplified().split(' ');
      if (words.size() >= 3) return QString::number(qRound(words[0].toDouble())) + " x " +
                                    QString::number(qRound(words[2].toDouble()));
    }
  return {};
}

inline QString pdfPageText(const QString& pdf, int page) {
  return run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"})
      .simplified();
}

// A fixed header and "Page n" in the footer.
class FixedDecor : public PageDecorSource {
public:
  PrintStrValue header(int) override {
    PrintStrValue v;
    v.text = "Weekly list\r\n";
    v.alignment = 1;
    v.font.height = -13;
    return v;
  }
  PrintStrValue footer(int page) override {
    PrintStrValue v;
    v.text = "Page " + std::to_string(page) + "\r\n";
    v.alignment = 2;
    v.font.height = -11;
    return v;
  }
};

// Rows taller than half a page: one row on each page.
inline VectorTableProvider tallRows(int rows) {
  VectorTableProvider t;
  t.columns.resize(2);
  t.columns[0].fWidth = 200;
  t.columns[1].fWidth = 300;
  t.header.addRow();
  t.header.addCell(0).fText = "Task";
  t.header.addCell(0).fText = "Notes";
  for (int r = 0; r < rows; ++r) {
    TableRow row{textCell(("Task " + std::to_string(r + 1)).c_str()), textCell("notes")};
    row[0].fFixedHeight = 500;
    t.rows.push_back(row);
  }
  return t;
}

// Printers of the test's own; the preview records at the PDF resolution.
class FakePrinters : public PrinterList {
public:
  std::vector<Printer> list;
  std::string defaultName;
  std::vector<Printer> printers() const override { return list; }
  std::string defaultPrinter() const override { return defaultName; }
  int previewDpi() const override { return kPdfDpi; }
};

// Counts the commits of the storage's transactions.
struct CommitCounter final : Vexil::Odb::OdbThreadHandler {
  int commits = 0;
  int onOdbSysEvent(Vexil::Odb::OdbStorage*, int code, int, Vexil::Odb::OdbStorage*) override {
    if (code == Vexil::Odb::EVC_AFTER_COMMIT) ++commits;
    return -1;
  }
};

class PrintStore : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    initDataModel();
    storage = std::make_unique<Vexil::Odb::OdbStorage>(
        Vexil::String::String(dir.filePath("store").toStdString().c_str()), 20000000, true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    Vexil::Sync::SyncClientTransactMngr::instance().init(storage.get(), nullptr);
    inBlock([&] { page = new (storage.get()) DBTodoPageProperties(); });
    storage->threadAtStorage()->attach(&commits);
    commits.commits = 0;
  }
  void TearDown() override {
    storage->threadAtStorage()->detach(&commits);
    Vexil::Sync::SyncClientTransactMngr::instance().shutdown();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->commit();
    storage->close();
    storage.reset();
  }

  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("PrintStore.h", 0);
    return g;
  }
  template <class Body>
  void inBlock(Body&& body) {
    Vexil::Sync::runTransactBlock(group(), body);
  }
  QString path(const char* name) const { return dir.filePath(name); }
  // Keeps a printout in the build folder for a person to look at.
  void keep(const QString& pdf, const char* name) const {
#ifdef TOLM_TEST_OUTPUT_DIR
    QFile::remove((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/") + name);
    QFile::copy(pdf, (QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/") + name);
#else
    (void)pdf;
    (void)name;
#endif
  }

  QTemporaryDir dir;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  DBTodoPageProperties* page = nullptr;
  CommitCounter commits;
  FakePrinters printers;
};

}  // namespace PrintTest
