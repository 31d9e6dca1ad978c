// A new blank project, and the project file's way out and back in.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "ProjectArchive.h"
#include "SampleProject.h"
#include "_OdbStorage.h"
#include "Storage/_vsafile.h"

namespace ProjectOperationsTest {
namespace {

using NewProject = OperationsFixture;

// Each name is built from the host's user, "'s Project " and the length of the local list plus
// one, so an empty list gives 1 and a list of one gives 2.
TEST_F(NewProject, IsNamedAfterTheUserAndTheNumberOfLocalProjects) {
  Project* first = ops.newProject(false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->name().c_str()), "Admin's Project 1");
  Project* second = ops.newProject(false);
  EXPECT_EQ(std::string(second->name().c_str()), "Admin's Project 2");
  ASSERT_EQ(localProjects()->count(), 2u);
  // A new project goes to the end of the list, so the second one sits at index 1.
  EXPECT_EQ(localProjects()->at(1), second);
  EXPECT_FALSE(second->isOnServer());
  // Opened without the information step, with documents and assignments shown.
  ASSERT_EQ(windows.shown.size(), 2u);
  EXPECT_EQ(windows.shown[1].projectId, second->getId());
  EXPECT_FALSE(windows.shown[1].informationStep);
  EXPECT_EQ(windows.showChecks, 2);

  // The count, not a running number: a removed project's number comes back.
  inBlock([&] { localProjects()->removeProject(first, true); });
  // Only second is left in the list, so the new number is 1 + 1 = 2, the number second already
  // bears: names are not unique. An empty user name adds nothing before the "'s".
  host.user = "";
  EXPECT_EQ(std::string(ops.newProject(false)->name().c_str()), "'s Project 2");
}

// Tests that send the sample project p out to a file and bring it back into the same profile.
class ProjectFile : public SampleProjectFixture {
protected:
  // The file lies beside the private temporary folder, not in it, so tmpEntries() lists just what
  // an export or import left behind.
  std::string file() { return dir.path("Apollo.tpj"); }
};

// One file is imported twice next to its source, so a copy that shared objects with the source or
// with the other copy would show up in the pointer comparisons.
TEST_F(ProjectFile, ImportIntoTheSameProfileGivesAnIndependentProjectWithoutPeople) {
  ops.exportProject(p, file());
  EXPECT_TRUE(tmpEntries().empty());
  // Twice: two independent copies.
  Project* copy = ops.importProject(file());
  Project* again = ops.importProject(file());
  EXPECT_TRUE(tmpEntries().empty());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(copy, p);
  EXPECT_NE(copy, again);
  // Different project objects are not enough: the task nodes below them must be separate too.
  EXPECT_NE(task(copy, 0), task(again, 0));

  EXPECT_EQ(std::string(copy->name().c_str()), "Apollo");
  EXPECT_FALSE(copy->isOnServer());
  // The source, copy and again make three. SetUp added the source first and imports are appended,
  // so copy is at index 1.
  ASSERT_EQ(localProjects()->count(), 3u);
  EXPECT_EQ(localProjects()->at(1), copy);
  ASSERT_EQ(windows.shown.size(), 2u);
  // Each import shows the form once, and the first entry belongs to the first copy.
  EXPECT_EQ(windows.shown[0].projectId, copy->getId());
  EXPECT_TRUE(windows.shown[0].informationStep);

  // The plan, its link and its document come along; people's things do not.
  ASSERT_EQ(copy->taskTreeRoot()->subNodeCount(), 2);
  TaskTreeNode* ca = task(copy, 0);
  TaskTreeNode* cb = task(copy, 1);
  EXPECT_EQ(std::string(ca->name().c_str()), "A");
  EXPECT_NE(ca, a);
  ASSERT_EQ(cb->predecessorCount(), 1u);
  // The link must start at the copy's own A. A link still pointing at the source's task a would
  // tie the two projects together.
  EXPECT_EQ(TaskLinks::predecessorLink(cb, 0)->fromTask(), ca);
  EXPECT_EQ(ca->documentCount(), 1u);
  EXPECT_EQ(todoEntries(ca), 0u);
  EXPECT_EQ(ca->assignmentCount(), 0u);
  EXPECT_EQ(copy->options()->getAccessRightCount(), 0u);
  // The profile's first state models, the source's untouched.
  EXPECT_NE(copy->taskStateModel(), nullptr);
  // The same three things that are missing from the copy are counted on the source, to show that
  // the export removed them from the copy alone.
  EXPECT_EQ(todoEntries(a), 1u);
  EXPECT_EQ(a->assignmentCount(), 1u);
  EXPECT_EQ(p->options()->getAccessRightCount(), 1u);

  // Changing the copy leaves the source alone.
  inBlock([&] { ca->setName("A (imported)"); });
  EXPECT_EQ(std::string(a->name().c_str()), "A");
}

// The file starts out as plain text. The import can only succeed if the export replaced those
// bytes and did not add to them.
TEST_F(ProjectFile, ExportReplacesAnExistingFile) {
  std::ofstream(file()) << "old contents that are no archive";
  ops.exportProject(p, file());
  EXPECT_NE(ops.importProject(file()), nullptr);
}

// The project is stored before its form is shown, so a cancelled form has to undo a finished
// import and not just stop one.
TEST_F(ProjectFile, CancellingTheInformationStepDeletesTheImportedProject) {
  ops.exportProject(p, file());
  windows.cancelInformation = true;
  EXPECT_EQ(ops.importProject(file()), nullptr);
  ASSERT_EQ(windows.shown.size(), 1u);
  // The window notes the id before it answers, which leaves the test an id to look up after the
  // project is gone.
  EXPECT_FALSE(storage->isAllocated(windows.shown[0].projectId));
  EXPECT_EQ(localProjects()->count(), 1u);
  // This searches the storage itself, so a copy that was taken off the local list but not deleted
  // would be found as a second "Apollo".
  EXPECT_EQ(projectsNamed("Apollo").size(), 1u);
  EXPECT_TRUE(tmpEntries().empty());
}

// ---- files that are no project file ----

void writeArchive(const std::string& path, const std::function<void(Vexil::Storage::VsaFile&)>& fill) {
  // The archive object is local and is destroyed on return, before a caller hands the path to the
  // import.
  Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), true);
  fill(archive);
}

// The name is passed on as it is given, which lets the cases below use absolute and climbing
// paths. The length comes from the string, so no terminating zero is stored.
void addText(Vexil::Storage::VsaFile& archive, const char* name, const std::string& text) {
  archive.addBuffer(text.data(), unsigned(text.size()), Vexil::String::String(name));
}

// Declared early because the two types need each other: a case holds a function taking the
// fixture, and the fixture derives from an interface over the case.
class HostileFiles;

// One unusable file: make writes it to the given path, and error is the text the import must fail
// with. The name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct HostileCase {
  const char* name;
  std::function<void(HostileFiles&, const std::string& path)> make;
  const char* error;  // the expected message, or null for the archive's own
};

class HostileFiles : public ProjectFile, public ::testing::WithParamInterface<HostileCase> {
public:
  // Public because the make functions are lambdas outside the class and cannot reach the protected
  // dir.
  std::string pathOf(const char* name) { return dir.path(name); }
  // A closed database named "export" whose root is the desktop, archived.
  void archiveOtherRoot(const std::string& path) {
    // Kept outside the temporary folder, as tmpEntries() must come out empty at the end of the
    // test.
    const std::string folder = dir.path("other");
    std::filesystem::create_directories(folder);
    {
      Vexil::Odb::OdbStorage other(Vexil::String::String((folder + "/export").c_str()), 5000000, true, 8);
      ASSERT_TRUE(other.open());
      // The database is sound and has the expected file name; the class of its root is all that
      // differs from a real export.
      other.setRoot(new (&other) ProfileDesktop());
      other.commit();
      other.close();
    }
    // Packing waits until the block above has committed, closed and destroyed the database.
    writeArchive(path, [&](Vexil::Storage::VsaFile& archive) {
      archive.setBaseDirectory(Vexil::String::String(folder.c_str()));
      archive.addDirectory(Vexil::String::String(folder.c_str()));
    });
  }
  // Starts from a real export and cuts it to half its size, so the beginning is genuine and the
  // end is missing.
  void truncatedProjectFile(const std::string& path) {
    ops.exportProject(p, path);
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, size / 2);
  }
};

// Each case writes its file, then the import has to throw. Afterwards the local list, the windows
// and the folders are compared with their state before the call.
TEST_P(HostileFiles, AreRefusedWithoutChangingTheProfileOrLeavingAFolder) {
  const std::string path = dir.path("hostile.tpj");
  GetParam().make(*this, path);
  // Counted after make has run, so the comparison covers the import alone.
  const std::uint32_t projects = localProjects()->count();
  // A normal return is a failure, even with a null result. An exception outside ExceptionBase is
  // not caught here and fails the test as well.
  try {
    ops.importProject(path);
    ADD_FAILURE() << "imported";
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    // Without an expected text it is enough that the import threw; the wording is left to the
    // archive code.
    if (GetParam().error) {
      EXPECT_STREQ(e.message(), GetParam().error);
    }
  }
  EXPECT_EQ(localProjects()->count(), projects);
  EXPECT_TRUE(windows.shown.empty());
  EXPECT_TRUE(tmpEntries().empty());
  // Nothing was written beside the temporary folder or the file.
  EXPECT_FALSE(std::filesystem::exists(dir.path("evil.txt")));
  // The place a climbing entry would reach if it were followed out of a folder made directly in
  // tmp.
  EXPECT_FALSE(std::filesystem::exists(tmp + "/evil.txt"));
}

// The last argument names each test after its case, so a failure reads as Truncated or ParentEntry
// and not as an index.
INSTANTIATE_TEST_SUITE_P(
    Import, HostileFiles,
    ::testing::Values(
        HostileCase{"NoExportDatabase",
                    [](HostileFiles&, const std::string& path) {
                      // A readable archive that lacks the database, so the refusal comes from
                      // looking for it and not from unpacking.
                      writeArchive(path, [](auto& a) { addText(a, "notes.txt", "no database here"); });
                    },
                    "not a project file"},
        HostileCase{"AnotherRootClass",
                    [](HostileFiles& t, const std::string& path) {
                      t.archiveOtherRoot(path);
                    },
                    "not a project file"},
        HostileCase{"AbsoluteEntry",
                    [](HostileFiles& t, const std::string& path) {
                      // The absolute path points into the test's own folder, where a file written
                      // by mistake can be found and does no harm elsewhere.
                      const std::string evil = t.pathOf("evil.txt");
                      writeArchive(path, [&](auto& a) { addText(a, evil.c_str(), "escaped"); });
                    },
                    nullptr},
        HostileCase{"ParentEntry",
                    [](HostileFiles&, const std::string& path) {
                      // From the unpacking folder, export goes one level down and the two parent
                      // steps go two up, which ends one level above that folder.
                      writeArchive(path, [](auto& a) { addText(a, "export\\..\\..\\evil.txt", "escaped"); });
                    },
                    nullptr},
        HostileCase{"Truncated",
                    [](HostileFiles& t, const std::string& path) {
                      t.truncatedProjectFile(path);
                    },
                    nullptr},
        HostileCase{"NoArchiveAtAll",
                    [](HostileFiles&, const std::string& path) { std::ofstream(path) << "plain text"; }, nullptr}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ProjectOperationsTest
