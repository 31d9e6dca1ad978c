// Both kinds of exported file, a project's and a task template's, unpack
// within the export archive's limits: a crafted file that expands past any
// of them (all files, one file, the number of files) is refused with the
// archive's error, changes nothing and leaves no temporary folder; the
// real limits hold for a file of too many records and, for projects, for a
// file too large to be one. Normal files still go out and come back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "../Window/OrgWindowFixture.h"
#include "ProjectArchive.h"
#include "TaskTemplateFile.h"
#include "Tests/Support/CraftedArchive.h"

namespace OrgWindowTest {
namespace {

using Vexil::Storage::VsaFileError;
using Vexil::Storage::VsaLimits;
using Vexil::Testing::CraftedArchive;

class ExportFileLimits : public OrgWindowFixture {
protected:
  // Imports the file as a project or as a template; the archive's error
  // text, or "" when it was imported.
  using Import = std::function<void(ExportFileLimits&, const std::string& path, const VsaLimits& limits)>;
  std::string errorOf(const Import& import, const std::string& path, const VsaLimits& limits) {
    try {
      import(*this, path, limits);
    } catch (const VsaFileError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not an archive error: ") + e.what();
    }
    return "";
  }
  static void asProject(ExportFileLimits&, const std::string& path, const VsaLimits& limits) {
    AppLogic::readProjectFile(path, [](Project*) { ADD_FAILURE() << "the project was handed on"; }, limits);
  }
  static void asTemplate(ExportFileLimits& t, const std::string& path, const VsaLimits& limits) {
    EXPECT_EQ(OrgStructWindow::importTaskTemplateFile(path, t.orgRoot->getTaskTemplatesFolder(), t.storage.get(),
                                                      {}, limits),
              nullptr);
  }
  std::uint32_t templateCount() { return orgRoot->getTaskTemplatesFolder()->size(); }
};

TEST_F(ExportFileLimits, EachLimitRefusesTheFileAndLeavesNothing) {
  // What an export database looks like, blown up: 2 MiB of data file.
  CraftedArchive crafted;
  crafted.addZeros("export.odb", 2 << 20).addZeros("export.lim", 4096).addZeros("BLOBS\\AB\\AA\\AA", 300000);
  const std::string path = dir.path("crafted.tpj");
  crafted.writeTo(path);
  struct Case {
    const char* what;
    VsaLimits limits;
    const char* error;
  };
  const Case cases[] = {
      {"records", {UINT64_MAX, UINT64_MAX, 2}, "The archive holds more than 2 files"},
      {"one file", {UINT64_MAX, 1 << 20, 3}, "File export.odb in the archive is larger than 1048576 bytes"},
      {"all files", {(2 << 20) + 100000, UINT64_MAX, 3},
       "The files in the archive come to more than 2197152 bytes"},
  };
  const std::pair<const char*, Import> imports[] = {{"project", asProject}, {"template", asTemplate}};
  const std::uint32_t projects = localProjects()->count(), templates = templateCount();
  for (const auto& [kind, import] : imports)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + c.what);
      EXPECT_EQ(errorOf(import, path, c.limits), c.error);
      EXPECT_TRUE(tmpEntries().empty());
    }
  EXPECT_EQ(localProjects()->count(), projects);
  EXPECT_EQ(templateCount(), templates);
}

TEST_F(ExportFileLimits, TheRealLimitsRefuseTooManyFilesAndTooLargeAProjectFile) {
  const std::string many = dir.path("many.tpj");
  CraftedArchive().addEmptyFiles("f", AppLogic::kExportArchiveLimits.entryCount + 1).writeTo(many);
  for (const Import& import : {Import(asProject), Import(asTemplate)})
    EXPECT_EQ(errorOf(import, many, AppLogic::kExportArchiveLimits), "The archive holds more than 100000 files");
  EXPECT_TRUE(tmpEntries().empty());

  // Through the main window's command: refused before a byte is read.
  const std::string huge = dir.path("huge.tpj");
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(AppLogic::kMaxProjectFileSize + 1)), 0);  // sparse: no disk
  ::close(fd);
  EXPECT_THROW(ops.importProject(huge), AppLogic::ProjectFileTooLarge);
  EXPECT_THROW(ops.importProject(many), VsaFileError);
  EXPECT_TRUE(tmpEntries().empty());
  EXPECT_TRUE(windows.shown.empty());
}

TEST_F(ExportFileLimits, NormalFilesStillRoundTrip) {
  const std::string project = dir.path("Apollo.tpj");
  ops.exportProject(p, project);
  Project* copy = ops.importProject(project);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->name().c_str()), "Apollo");
  EXPECT_EQ(task(copy, 1)->predecessorCount(), 1u);

  const std::string taskTemplate = dir.path("A.ttt");
  const std::uint8_t uuid[16] = {};
  OrgStructWindow::writeTaskTemplateFile(a, uuid, taskTemplate);
  TaskTreeNode* imported =
      OrgStructWindow::importTaskTemplateFile(taskTemplate, orgRoot->getTaskTemplatesFolder(), storage.get(), {});
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->subNodeCount(), 1);
  EXPECT_TRUE(tmpEntries().empty());
}

}  // namespace
}  // namespace OrgWindowTest
