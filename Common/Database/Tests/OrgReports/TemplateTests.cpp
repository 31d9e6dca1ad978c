// Document templates, template folders and template assignments.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseBase.h"
#include "DbAccounts.h"
#include "DbTemplate.h"
#include "Storage/_vsafile.h"
#include "SyncBlobContent.h"
#include "Tests/Support/ModelTestSupport.h"
#include "_OdbBlob.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace template_tests {

using namespace ModelTest;

namespace {

// Checks document templates made from a file or from an existing blob, the clearing of nested
// template folders, and assignments that keep an account or just its groups. The two ways of
// making a template store different things: a file is wrapped in an archive, while a blob is
// copied as it stands. The content tests therefore read the stored blob back through a stream,
// either by unpacking the archive or by comparing raw bytes with contentOf().
class Templates : public ModelStoreTest {
protected:
  // Sizes the buffer from the stream and rewinds before reading. An empty blob skips the read and
  // gives an empty string.
  std::string contentOf(const Vexil::Sync::SyncBlob* blob) {
    std::unique_ptr<Vexil::Streams::SizedStream> in = openSyncBlobContent(blob);
    std::string bytes(std::size_t(in->getSize()), '\0');
    in->seek(0, 0);
    if (!bytes.empty()) in->read(bytes.data(), int(bytes.size()));
    return bytes;
  }
};

// A backslash, a slash and the colon of a drive each end the path part; a name without a separator
// comes back whole.
TEST_F(Templates, NamesComeFromTheLastPathPart) {
  EXPECT_EQ(templateNameOfPath("C:\\Docs\\Plan.doc"), "Plan.doc");
  EXPECT_EQ(templateNameOfPath("/home/ann/Plan.doc"), "Plan.doc");
  EXPECT_EQ(templateNameOfPath("D:Plan.doc"), "Plan.doc");
  EXPECT_EQ(templateNameOfPath("Plan.doc"), "Plan.doc");
}

TEST_F(Templates, AFileTemplateHoldsAOneRecordArchive) {
  const std::string path = dir.path("Plan.doc");
  { std::ofstream(path) << "the plan"; }
  // The writing stream's block has ended here, so the text is flushed to disk before the
  // template's constructor opens the file.
  const std::uint32_t g = newGroup();
  auto* t = new (storage.get()) DocTemplate(g, path.c_str(), "Word", "plan.doc", false);
  // The name is the last part of the path, while the file name is the separate argument; the two
  // differ only in the case of the first letter.
  EXPECT_STREQ(t->getName().c_str(), "Plan.doc");
  EXPECT_STREQ(t->getTypeName().c_str(), "Word");
  EXPECT_STREQ(t->getFileName().c_str(), "plan.doc");
  EXPECT_FALSE(t->isFileDocument());
  EXPECT_EQ(t->groupId(), g);
  const std::string out = dir.path("out");
  {
    // The stream is declared before the archive that reads through its raw pointer, so it is
    // destroyed after it.
    std::unique_ptr<Vexil::Streams::SizedStream> in = openSyncBlobContent(static_cast<const DocTemplate*>(t));
    Vexil::Storage::VsaFile archive(in.get(), false);
    archive.extractAll(out.c_str(), {1u << 20, 1u << 20, 1});
  }
  // The record is named content whatever the source file was called, so the name has to be looked
  // up elsewhere.
  std::ifstream content(out + "/content");
  std::string text;
  std::getline(content, text);
  EXPECT_EQ(text, "the plan");
  EXPECT_NE(failureOf([&] { new (storage.get()) DocTemplate(g, dir.path("missing").c_str(), "", "", true); })
                .find("Cannot open file"),
            std::string::npos);
}

TEST_F(Templates, ADocumentTemplateCopiesTheContentByteForByte) {
  const std::uint32_t g = newGroup();
  // The sizes cover an empty blob, a whole multiple of 1024 (3072 bytes) and a size that ends
  // partway, 1500 being 1024 plus 476.
  for (std::size_t size : {std::size_t(0), std::size_t(1024 * 3), std::size_t(1500)}) {
    auto* source = new (storage.get()) MutableSyncBlob(g);
    std::string bytes(size, '\0');
    // Multiplying by 7 makes neighbouring bytes differ, and the pattern repeats only after 256
    // bytes, so a shift by a few bytes shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 7);
    {
      // The stream lives in its own block so that it is finished before the template copies the
      // blob. With size 0 nothing is written at all.
      Vexil::Odb::OdbBlobStream out(source->getBlob());
      if (size) out.writeExact(bytes.data(), unsigned(size));
    }
    auto* t = new (storage.get()) DocTemplate(g, "Brief", "Text", "brief.txt", true, source->getBlob());
    EXPECT_STREQ(t->getName().c_str(), "Brief");
    EXPECT_TRUE(t->isFileDocument());
    EXPECT_EQ(contentOf(t), bytes) << size;
  }
}

TEST_F(Templates, ClearTreeEmptiesEveryLevelAndKeepsTheFolders) {
  const std::uint32_t g = newGroup();
  auto* top = new (storage.get()) SyncObjectFolder(g);
  top->setName("Top");
  auto* mid = new (storage.get()) SyncObjectFolder(0);
  auto* low = new (storage.get()) SyncObjectFolder(0);
  // Linking goes from the top down: mid takes group g from top, and low can then take it from mid.
  top->addSubFolder(mid);
  mid->addSubFolder(low);
  std::vector<std::uint32_t> held;
  for (SyncObjectFolder* f : {top, mid, low}) {
    auto* o = new (storage.get()) TestProject(0);
    f->append(o, true);
    held.push_back(o->getId());
  }
  EXPECT_EQ(mid->getParent(), top);
  EXPECT_EQ(low->groupId(), g);
  top->clearTree();
  // The sizes are unsigned, so a sum of 0 means that all three folders are empty.
  EXPECT_EQ(top->size() + mid->size() + low->size(), 0u);
  EXPECT_EQ(top->getSubFolderCount(), 1u);
  EXPECT_EQ(top->getSubFolder(0), mid);
  EXPECT_EQ(mid->getSubFolder(0), low);
  // Clearing takes the objects out of the folders but does not delete them from the store.
  for (std::uint32_t id : held) EXPECT_NE(storage->findObject(id), nullptr);
}

TEST_F(Templates, AssignmentsKeepTheAccountOrOnlyItsGroups) {
  Accounts* directory = Accounts::createDirectory(storage.get());
  Account* ann = Account::create(directory, "ann");
  ASSERT_TRUE(directory->addAccount(ann));
  ann->addGroup(directory->findGroup("Users"));
  ann->addGroup(directory->findGroup("Managers"));
  const std::uint32_t g = newGroup();
  const DurationValue effort(0, 5400000, 1);
  // The last argument decides whether the account is kept. With false it stays null and just its
  // groups are copied, in the account's own order; two groups are used so that the order can be
  // checked.
  auto* fromTodo = new (storage.get()) TemplateAssignment(g, ann, 2, effort, "call first", false);
  EXPECT_EQ(fromTodo->getAccount(), nullptr);
  ASSERT_EQ(fromTodo->groupCount(), 2u);
  EXPECT_EQ(fromTodo->groupAt(0), ann->groupAt(0));
  EXPECT_EQ(fromTodo->groupAt(1), ann->groupAt(1));
  EXPECT_EQ(fromTodo->effort(), effort);
  EXPECT_STREQ(fromTodo->notes().c_str(), "call first");
  EXPECT_EQ(fromTodo->type(), 2);
  // From a task assignment: its type only, 0 hours and no notes.
  auto* fromAssignment = new (storage.get()) TemplateAssignment(g, ann, 1, DurationValue(0, 0, 1), "", true);
  EXPECT_EQ(fromAssignment->getAccount(), ann);
  EXPECT_EQ(fromAssignment->effort(), DurationValue(0, 0, 1));
  EXPECT_EQ(fromAssignment->groupCount(), 2u);
}

}  // namespace

}  // namespace template_tests
