// The document window over a recording host, and the window's own host:
// read-only never saves, the first save of a check-out adds the revision,
// copies stay in a private folder that goes with the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "DocViewForm.h"
#include "DocWindowSession.h"
#include "DocumentsFixture.h"
#include "EmbeddedDocHost.h"
#include "TextDocHost.h"
#include "_SyncAbort.h"

namespace DocumentsTest {
namespace {

using AppLogic::Answer;

// Records the calls; saving writes `saveText`. Remembers what the loaded
// copy's path and mode were while it existed.
class RecordingHost : public EmbeddedDocHost {
public:
  void loadFromStorageFile(const std::string& path) override { take("load", path); }
  void createFromFile(const std::string& path) override { take("create", path); }
  void activatePrimaryVerb() override {
    calls.push_back("activate");
    if (failActivate) throw EmbeddedDocError{"server busy"};
  }
  void saveToStorageFile(const std::string& path) override {
    calls.push_back("save");
    std::ofstream(path, std::ios::binary) << saveText;
  }
  void closeWithoutSaving() override {
    calls.push_back("close");
    loaded = false;
  }
  bool hasObject() const override { return loaded; }

  std::vector<std::string> calls;
  std::string loadedPath;
  std::string loadedText;
  std::string saveText = "edited";
  mode_t folderMode = 0;
  bool loaded = false;
  bool failActivate = false;

private:
  void take(const char* what, const std::string& path) {
    calls.push_back(what);
    loadedPath = path;
    std::ifstream in(path, std::ios::binary);
    loadedText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat st {};
    ::stat(std::filesystem::path(path).parent_path().c_str(), &st);
    folderMode = st.st_mode & 0777;
    loaded = true;
  }
};

class DocWindowTest : public DocumentsFixture {
protected:
  void SetUp() override {
    DocumentsFixture::SetUp();
    document = addDocument("Notes", "original");
  }
  // A check-out after a check-in: the revision flag is cleared as the
  // server's answer to the check-out would.
  void newCheckout() {
    inBlock([&] {
      auto* bytes = reinterpret_cast<std::uint8_t*>(document);
      bytes[TaskDocumentOffsets::revisionBegun] = 0;
      document->markModified();
    });
  }
  // Another store of the document while a window shows it (its own program
  // through the document watcher, another window).
  void storeElsewhere(TaskDocument* d, const std::string& content) {
    const std::string path = writeFile("elsewhere", content);
    inBlock([&] {
      d->beginNewRevision();
      DocumentContent::storeFileContent(&d->getContentBlob(), path);
    });
  }
  TaskDocument* document = nullptr;
  RecordingHost host;
};

TEST_F(DocWindowTest, ReadOnlyClosesWithoutAQuestionAndNeverSaves) {
  DocWindowSession session(document, true, host);
  session.firstPaint();
  EXPECT_EQ(host.loadedText, "original");
  EXPECT_TRUE(session.canClose());
  session.onClose();
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"create", "activate", "close"}));
  EXPECT_EQ(document->revisionCount(), 0u);
  EXPECT_EQ(contentOf(*document), "original");
}

TEST_F(DocWindowTest, TheCloseQuestionDecidesAndCancelKeepsTheWindow) {
  DocWindowSession session(document, false, host);
  session.firstPaint();
  frame.answers = {Answer::Cancel};
  EXPECT_FALSE(session.canClose());
  frame.answers = {Answer::No};
  EXPECT_TRUE(session.canClose());
  session.onClose();
  EXPECT_EQ(contentOf(*document), "original");
  EXPECT_EQ(frame.messages, (std::vector<int>{66, 66}));
}

TEST_F(DocWindowTest, TwoSavesInOneCheckoutAddOneRevision) {
  newCheckout();
  for (const char* text : {"first edit", "second edit"}) {
    RecordingHost h;
    h.saveText = text;
    DocWindowSession session(document, false, h);
    session.firstPaint();
    frame.answers = {Answer::Yes};
    ASSERT_TRUE(session.canClose());
    session.onClose();
  }
  EXPECT_EQ(document->revisionCount(), 1u);
  EXPECT_EQ(contentOf(*document), "second edit");
  EXPECT_EQ(document->revision(0)->author(), "Admin");
}

TEST_F(DocWindowTest, CopiesLiveInAPrivateFolderThatGoesWithTheWindow) {
  std::string folder;
  {
    DocWindowSession session(document, false, host);
    session.firstPaint();
    folder = session.folderPath();
    EXPECT_EQ(host.folderMode, 0700u);
    EXPECT_EQ(std::filesystem::path(host.loadedPath).parent_path().string(), folder);
    EXPECT_EQ(std::filesystem::path(host.loadedPath).filename().string(), "content.txt");
    // The loaded copy is gone at once; the folder stays for the save.
    EXPECT_FALSE(std::filesystem::exists(host.loadedPath));
    frame.answers = {Answer::Yes};
    ASSERT_TRUE(session.canClose());
    session.onClose();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Nothing of the document is left in the temporary folder (Qt keeps its
  // own runtime folder there when the environment names none).
  std::vector<std::string> left = tmpEntries();
  std::erase(left, "runtime-root");
  EXPECT_TRUE(left.empty());
}

TEST_F(DocWindowTest, AStoredExtensionNamesNoOtherPlace) {
  struct Case {
    const char* extension;
    const char* file;
  } cases[] = {{".txt", "content.txt"},      {".tar-gz", "content.tar-gz"}, {"", "content"},
               {"/../../x", "content"},      {"./../x", "content"},         {".a/b", "content"},
               {".", "content"},             {"txt", "content"},            {".12345678901234567", "content"},
               {".1234567890123456", "content.1234567890123456"}};
  for (const Case& c : cases) EXPECT_EQ(DocWindowSession::contentFileName(c.extension), c.file) << c.extension;
}

TEST_F(DocWindowTest, ALoadFailureShowsTheServerTextOnceAndIsNotRetried) {
  host.failActivate = true;
  DocWindowSession session(document, false, host);
  EXPECT_THROW(session.firstPaint(), UserAbort);
  session.firstPaint();
  EXPECT_EQ(frame.messages, (std::vector<int>{67}));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "create"), 1);
}

TEST_F(DocWindowTest, TheWindowShowsTextInItsOwnEditorAndSavesTheEdit) {
  newCheckout();
  auto* window = new TDocViewForm(document, false);
  window->resize(420, 260);
  window->show();
  window->FormPaint();
  auto* own = dynamic_cast<TextDocHost*>(window->OleContainer);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->editor()->toPlainText().toStdString(), "original");
  EXPECT_EQ(window->windowTitle().toStdString(), "Notes");
  picture(window, "document_window.png");
  own->editor()->setPlainText(QStringLiteral("changed in the window"));
  frame.answers = {Answer::Yes};
  ASSERT_TRUE(window->canClose());
  window->onClose();
  EXPECT_EQ(contentOf(*document), "changed in the window");
  EXPECT_EQ(document->revisionCount(), 1u);
  delete window;
}

// A document made without content (as from a template that has none) opens
// as an empty document, asks nothing, and keeps what is written in it.
TEST_F(DocWindowTest, ADocumentWithoutContentOpensEmpty) {
  TaskDocument* minutes = nullptr;
  inBlock([&] {
    minutes = new (storage.get()) TaskDocument(task, "Minutes", "Text", "", 0);
    task->addDocument(minutes);
  });
  DocWindowSession session(minutes, false, host);
  session.firstPaint();
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load", "activate"}));
  EXPECT_EQ(host.loadedText, "");
  host.saveText = "agenda";
  frame.answers = {Answer::Yes};
  ASSERT_TRUE(session.canClose());
  session.onClose();
  EXPECT_EQ(contentOf(*minutes), "agenda");
}

TEST_F(DocWindowTest, ContentThatIsNoTextKeepsItsBytesAndIsOfferedToItsProgram) {
  const std::string bytes("\x89PNG\0\x01\x02", 7);
  TaskDocument* picture = addDocument("Logo", bytes);
  for (bool readOnly : {false, true}) {
    TextDocHost host(nullptr, readOnly);
    DocWindowSession session(picture, readOnly, host);
    session.firstPaint();
    EXPECT_FALSE(host.showsText());
    EXPECT_EQ(!host.OpenOutsideBtn->isHidden(), !readOnly);
    if (!readOnly) {
      frame.answers = {Answer::Yes};
      ASSERT_TRUE(session.canClose());
      session.onClose();
    }
  }
  EXPECT_EQ(contentOf(*picture), bytes);
}

// A window that changed nothing stores nothing on Yes, so what its
// document's program stored meanwhile stays.
TEST_F(DocWindowTest, AnUnchangedWindowKeepsWhatWasStoredElsewhereMeanwhile) {
  newCheckout();
  const std::string bytes("\x89PNG\0\x01\x02", 7);
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {{"shown as a notice", bytes}, {"shown as text", "plain words"}};
  for (const Case& c : cases) {
    TaskDocument* d = addDocument("Logo", c.content);
    TextDocHost own(nullptr, false);
    DocWindowSession session(d, false, own);
    session.firstPaint();
    storeElsewhere(d, c.content + " and an outside line");
    frame.messages.clear();
    frame.answers = {Answer::Yes};
    ASSERT_TRUE(session.canClose()) << c.what;
    session.onClose();
    EXPECT_EQ(contentOf(*d), c.content + " and an outside line") << c.what;
    EXPECT_EQ(frame.messages, std::vector<int>{66}) << c.what;
  }
}

// The window's own edit over a content stored elsewhere meanwhile: a second
// question; Yes replaces it, No keeps it (and the window closes), Cancel
// keeps the window open with nothing stored.
TEST_F(DocWindowTest, AnEditOverAContentStoredElsewhereIsStoredOnlyAfterAYes) {
  newCheckout();
  struct Case {
    Answer answer;
    bool closes;
    const char* stored;
  } cases[] = {{Answer::Yes, true, "window text"},
               {Answer::No, true, "original and an outside line"},
               {Answer::Cancel, false, "original and an outside line"}};
  for (const Case& c : cases) {
    TaskDocument* d = addDocument("Minutes", "original");
    TextDocHost own(nullptr, false);
    DocWindowSession session(d, false, own);
    session.firstPaint();
    own.editor()->setPlainText(QStringLiteral("window text"));
    storeElsewhere(d, "original and an outside line");
    frame.messages.clear();
    frame.texts.clear();
    frame.answers = {Answer::Yes, c.answer};
    EXPECT_EQ(session.canClose(), c.closes) << int(c.answer);
    if (c.closes) session.onClose();
    EXPECT_EQ(contentOf(*d), c.stored) << int(c.answer);
    ASSERT_EQ(frame.messages, (std::vector<int>{66, 0})) << int(c.answer);
    EXPECT_NE(frame.texts.back().find("\"Minutes\" was changed and stored elsewhere"), std::string::npos)
        << frame.texts.back();
  }
  // Without a change elsewhere the edit is stored after the one question.
  TaskDocument* d = addDocument("Agenda", "original");
  TextDocHost own(nullptr, false);
  DocWindowSession session(d, false, own);
  session.firstPaint();
  own.editor()->setPlainText(QStringLiteral("window text"));
  frame.messages.clear();
  frame.answers = {Answer::Yes};
  ASSERT_TRUE(session.canClose());
  session.onClose();
  EXPECT_EQ(contentOf(*d), "window text");
  EXPECT_EQ(frame.messages, std::vector<int>{66});
}

}  // namespace
}  // namespace DocumentsTest
