// The task-template file: a round trip without to-do entries, the name
// clash answers, and files that are no task-template files.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "ProjectArchive.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "OrgWindowFixture.h"
#include "TaskTemplateFile.h"
#include "_OdbStorage.h"
#include "Storage/_vsafile.h"

namespace OrgWindowTest {
namespace {

using namespace OrgStructWindow;

class TaskTemplateFile : public OrgWindowFixture {
protected:
  std::string file() { return dir.path("A.ttt"); }
  SyncObjectFolder* templates() { return orgRoot->getTaskTemplatesFolder(); }
  TaskTreeNode* import(const std::string& path = {}) {
    return importTaskTemplateFile(path.empty() ? file() : path, templates(), storage.get(), questions());
  }
  ImportQuestions questions() {
    ImportQuestions q;
    q.overwrite = [this](const std::string& name) {
      asked.push_back(name);
      return overwriteAnswer;
    };
    q.newName = [this](std::string& name) {
      ++nameAsks;
      if (names.empty()) return false;
      name = names.front();
      names.pop_front();
      return true;
    };
    return q;
  }
  std::string nameAt(std::uint32_t i) { return text(dynamic_cast<TaskTreeNode*>(templates()->at(i))->name()); }

  ClashAnswer overwriteAnswer = ClashAnswer::Cancel;
  std::deque<std::string> names;
  std::vector<std::string> asked;
  int nameAsks = 0;
  const std::uint8_t uuid[16] = {1, 2, 3};
};

TEST_F(TaskTemplateFile, RoundTripCopiesTheTreeWithoutToDoEntries) {
  writeTaskTemplateFile(a, uuid, file());
  EXPECT_TRUE(tmpEntries().empty());
  TaskTreeNode* copy = import();
  EXPECT_TRUE(tmpEntries().empty());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_EQ(text(copy->name()), "A");
  ASSERT_EQ(copy->subNodeCount(), 1);
  EXPECT_EQ(text(copy->subNode(0)->name()), "A1");
  EXPECT_EQ(todoEntries(copy), 0u);
  EXPECT_EQ(todoEntries(a), 1u);
  // Filed at the end of the folder, in the folder's group; its sub tasks
  // stay in the new group.
  ASSERT_EQ(templates()->size(), 1u);
  EXPECT_EQ(templates()->at(0), copy);
  EXPECT_EQ(copy->groupId(), templates()->groupId());
  EXPECT_NE(copy->subNode(0)->groupId(), templates()->groupId());
  EXPECT_TRUE(asked.empty());
}

TEST_F(TaskTemplateFile, ANameClashIsSettledByTheAnswers) {
  writeTaskTemplateFile(a, uuid, file());
  struct Case {
    const char* what;
    ClashAnswer answer;
    std::deque<std::string> names;
    std::vector<std::string> expected;  // the folder's names afterwards
    int nameAsks;
  };
  const Case cases[] = {
      {"Yes replaces the first equal name", ClashAnswer::Yes, {}, {"B", "A", "A"}, 0},
      {"No with a new name keeps both", ClashAnswer::No, {"A", "A (2)"}, {"A", "B", "A", "A (2)"}, 2},
      {"No, then Cancel", ClashAnswer::No, {}, {"A", "B", "A"}, 1},
      {"Cancel", ClashAnswer::Cancel, {}, {"A", "B", "A"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder: A, B, A (two equal names; only the first is offered).
    inBlock([&] {
      while (templates()->size() > 0) templates()->removeAt(0, true);
      for (const char* n : {"A", "B", "A"}) {
        auto* t = new (storage.get()) TaskTreeNode();
        t->setName(n);
        templates()->append(t, true);
      }
    });
    const std::uint32_t firstId = templates()->at(0)->getId();
    overwriteAnswer = c.answer;
    names = c.names;
    nameAsks = 0;
    asked.clear();
    const TaskTreeNode* copy = import();
    EXPECT_EQ(asked, std::vector<std::string>{"A"});
    EXPECT_EQ(nameAsks, c.nameAsks);
    std::vector<std::string> now;
    for (std::uint32_t i = 0; i < templates()->size(); ++i) now.push_back(nameAt(i));
    EXPECT_EQ(now, c.expected);
    EXPECT_EQ(storage->isAllocated(firstId), c.answer != ClashAnswer::Yes);
    EXPECT_EQ(copy != nullptr, c.expected.size() == 4 || c.answer == ClashAnswer::Yes);
    EXPECT_TRUE(tmpEntries().empty());
  }
}

// Writes an archive holding the given (name, content) records.
void writeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& records) {
  Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), true);
  for (const auto& [name, content] : records)
    archive.addBuffer(content.data(), unsigned(content.size()), Vexil::String::String(name.c_str()));
}

TEST_F(TaskTemplateFile, HostileFilesAreRefusedWithoutChangingTheFolderOrLeavingFiles) {
  const std::string project = dir.path("project.tpj");
  AppLogic::writeProjectFile(p, uuid, project);
  writeTaskTemplateFile(a, uuid, file());
  std::string good;
  {
    std::ifstream in(file(), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"not an archive", [](const std::string& f) { std::ofstream(f) << "plain text, no archive"; }},
      {"empty file", [](const std::string& f) { std::ofstream{f}; }},
      {"truncated archive", [&](const std::string& f) { std::ofstream(f, std::ios::binary) << good.substr(0, good.size() / 2); }},
      {"no export database", [](const std::string& f) { writeArchive(f, {{"notes.txt", "hello"}}); }},
      {"climbing entry", [](const std::string& f) { writeArchive(f, {{"..\\..\\escaped.txt", "x"}}); }},
      {"absolute entry", [](const std::string& f) { writeArchive(f, {{"\\tmp\\escaped.txt", "x"}}); }},
      {"garbage database", [](const std::string& f) { writeArchive(f, {{"export.odb", std::string(4096, '\x5a')}}); }},
      {"a project file", [&](const std::string& f) { std::filesystem::copy_file(project, f); }},
      {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("hostile" + std::to_string(n++) + ".ttt");
    c.make(path);
    EXPECT_ANY_THROW(import(path));
    EXPECT_EQ(templates()->size(), 0u);
    EXPECT_TRUE(tmpEntries().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path("escaped.txt")));
    EXPECT_FALSE(std::filesystem::exists(tmp + "/../escaped.txt"));
  }
  // The good file still goes in afterwards.
  EXPECT_NE(import(), nullptr);
}

TEST_F(TaskTemplateFile, ExportReplacesAFileWhereTheUserChose) {
  std::filesystem::create_directories(dir.path("chosen"));
  const std::string path = dir.path("chosen/My template.ttt");
  std::ofstream(path) << "older contents";
  writeTaskTemplateFile(a, uuid, path);
  EXPECT_NE(import(path), nullptr);
  EXPECT_TRUE(tmpEntries().empty());
}

}  // namespace
}  // namespace OrgWindowTest
