// A logged-in profile with one project, a task checked out by the current
// account and its documents; the window layer offscreen; the temporary
// folder redirected into the test's own.
#pragma once

#include <QTimer>
#include <QWidget>
#include "ProjectModel.h"
#include <fstream>
#include <functional>
#include <string>

#include "../../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "../../../../AppLogic/Tests/Support/HolderFields.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DocumentContent.h"
#include "Ui/Application.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntGroupMngr.h"
#include <cstring>

namespace DocumentsTest {

class DocumentsFixture : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    Ui::ensureApplication();
    inBlock([&] {
      p = project("Apollo");
      task = addTask(p->taskTreeRoot(), "Design");
    });
  }

  TaskDocument* addDocument(const char* name, const std::string& content = "text") {
    TaskDocument* d = nullptr;
    const std::string path = writeFile(std::string(name) + ".txt", content);
    inBlock([&] {
      d = new (storage.get()) TaskDocument(task, name, "Text", ".txt", 1);
      task->addDocument(d);
      DocumentContent::storeFileContent(&d->getContentBlob(), path);
    });
    return d;
  }

  // A file in the test's folder (not the redirected temporary one).
  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = dir.path(name.c_str());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string contentOf(TaskDocument& d) {
    Vexil::Odb::OdbBlobStream stream(static_cast<const Vexil::Odb::OdbBlob&>(d.getContentBlob()));
    std::string folder = std::string(::getenv("TMPDIR"));
    const std::string target = folder + "/check-content";
    DocumentContent::extractContentToFile(&d.getContentBlob(), target);
    std::ifstream in(target, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(target.c_str());
    return text;
  }

  // Writes the check-out fields as the server's answer would (0: nobody).
  void setHolder(Vexil::Sync::SyncCheckoutable* o, std::uint32_t accountId) {
    inBlock([&] { AppLogicTest::writeHolderFields(o, accountId, admin->getId()); });
  }

  // Runs `body` once the modal dialog `form` shows (the next event).
  static void whenShown(QObject* form, std::function<void()> body) { QTimer::singleShot(0, form, std::move(body)); }

  static void picture(QWidget* widget, const char* name) {
#ifdef TOLM_TEST_OUTPUT_DIR
    EXPECT_TRUE(widget->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/" + name)) << name;
#else
    (void)widget, (void)name;
#endif
  }

  Project* p = nullptr;
  TaskTreeNode* task = nullptr;
};

}  // namespace DocumentsTest
