// Which documents ask before they open, over a fake desktop database: its
// types and default programs come from a table, the programs' commands
// from desktop entries in a data folder of the test's own. A document whose
// type is a program, or whose chosen program runs code, asks first with its
// real name and type; No opens nothing; plain documents open as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "DbTaskDocument.h"
#include "DocFileChecks.h"
#include "DocLauncher.h"
#include "DocProcessWatch.h"
#include "DocumentContent.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/Application.h"
#include "Ui/Clock.h"
#include "Ui/ScriptedPrompts.h"

using namespace TaskTest;
namespace fs = std::filesystem;

namespace {

// Types by extension and default programs by type from tables; the Exec
// lines from desktop entries, read the desktop's way.
class FakeDesktopDatabase final : public DesktopDatabase {
public:
  std::map<std::string, std::string> typeByExtension, programByType;
  std::string mimeType(const std::string& path) override {
    // The extension keeps its dot and its case, so "setup.msi" looks up ".msi"; a table key
    // without the dot would never match. An extension missing from the table gives an empty type.
    const std::string ext = fs::path(path).extension().string();
    auto it = typeByExtension.find(ext);
    return it == typeByExtension.end() ? std::string() : it->second;
  }
  std::string defaultApplication(const std::string& type) override {
    auto it = programByType.find(type);
    return it == programByType.end() ? std::string() : it->second;
  }
  // Delegated to the real XDG reader, so the Exec lines come from the .desktop files SetUp writes
  // rather than from a table.
  std::string execLine(const std::string& desktopId) override { return fEntries.execLine(desktopId); }

private:
  XdgDesktopDatabase fEntries;
};

// The chosen command is recorded, never run: a shell helper stands in.
class RecordingLauncher final : public DesktopDocLauncher {
public:
  using DesktopDocLauncher::DesktopDocLauncher;
  // Notes the planned command first, then starts a shell that exits at once with status 0. The
  // caller still gets the result of a real process, with a pid to follow, but no wine or bash from
  // the tables ever starts.
  LaunchResult launch(const LaunchPlan& plan) override {
    commands.push_back(plan.command);
    LaunchResult r = spawnWithPath({"sh", "-c", "exit 0", "sh"}, plan.path);
    pids.push_back(r.pid);
    return r;
  }
  std::vector<std::vector<std::string>> commands;
  std::vector<pid_t> pids;
};

// Runs the Qt event loop in slices of about 20 ms until done() holds, and gives up with false
// after 20 seconds. The limit is real time from steady_clock, so moving the fixture's fake clock
// neither shortens nor extends it.
bool pumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Sets an environment variable for the life of the object and puts the earlier state back
// afterwards. Only the pointer to the name is kept, so pass a string literal or something that
// lives as long.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : fName(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) fOld = old;
    // Tells a variable that was set but empty from one that was not set; fOld is empty in both
    // cases. It has to be read before setenv, after which it would always be true.
    fHad = std::getenv(name) != nullptr;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (fHad) ::setenv(fName, fOld.c_str(), 1);
    else ::unsetenv(fName);
  }

private:
  const char* fName;
  std::string fOld;
  bool fHad = false;
};

// Member order matters here: base comes before the two ScopedEnv members that take paths from it,
// and prompts and clock come before the scopes that refer to them. Destruction runs the other way
// round.
class DocumentLaunchChecks : public TaskStoreTest {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    TaskStoreTest::SetUp();
    ASSERT_TRUE(base.ok());
    watchRoot = base.path("watch");
    fs::create_directories(watchRoot);
    fs::create_directories(base.path("data/applications"));
    // Desktop ids with their Exec lines. The ids must match those in programByType below, which
    // leads from a type to its entry.
    const std::pair<const char*, const char*> entries[] = {
        {"wine.desktop", "wine start /unix %f"},     {"javaws.desktop", "/usr/bin/javaws %u"},
        {"run-in-shell.desktop", "bash %f"},         {"editor.desktop", "gedit %U"},
        {"viewer.desktop", "evince %U"},             {"office.desktop", "libreoffice --writer %U"},
        {"node.desktop", "env NODE_ENV=production node %f"}};
    // Each entry ends with an action group that has its own Exec=x. A reader that took the last
    // Exec of the file, instead of the one under [Desktop Entry], would return "x" and fail the
    // tests.
    for (const auto& [id, exec] : entries)
      std::ofstream(base.path("data/applications/") + id) << "[Desktop Entry]\nType=Application\nName=" << id
                                                          << "\nExec=" << exec << "\n[Desktop Action new]\nExec=x\n";
    auto database = std::make_unique<FakeDesktopDatabase>();
    database->typeByExtension = {{".msi", "application/x-msi"},
                                 {".jnlp", "application/x-java-jnlp-file"},
                                 {".sh", "application/x-shellscript"},
                                 {".txt", "text/plain"},
                                 {".pdf", "application/pdf"},
                                 {".odt", "application/vnd.oasis.opendocument.text"},
                                 {".js", "application/javascript"},
                                 {".exe", "application/x-ms-dos-executable"}};
    database->programByType = {{"application/x-msi", "wine.desktop"},
                               {"application/x-java-jnlp-file", "javaws.desktop"},
                               {"application/x-shellscript", "run-in-shell.desktop"},
                               {"text/plain", "editor.desktop"},
                               {"application/pdf", "viewer.desktop"},
                               {"application/vnd.oasis.opendocument.text", "office.desktop"},
                               {"application/javascript", "node.desktop"},
                               {"application/x-ms-dos-executable", "wine.desktop"}};
    launcher = std::make_unique<RecordingLauncher>(std::move(database));
    p = project("P");
    t = addTask(p->taskTreeRoot(), "T");
    DocProcessWatch::Options options;
    // A raw pointer: the fixture keeps ownership, so the launcher has to outlive the watch.
    options.launcher = launcher.get();
    options.baseFolder = watchRoot;
    options.saveBack = [](TaskDocument&, const std::string&) {};
    watch = std::make_unique<DocProcessWatch>(options);
  }
  void TearDown() override {
    // The watch goes first, while the launcher and the store with its documents still exist.
    watch.reset();
    TaskStoreTest::TearDown();
  }
  // Creates a document in the test's storage, attaches it to the task and fills its content from a
  // temporary file. That file lies beside the watch folder, not in it, so it cannot upset
  // watchFolderEmpty.
  TaskDocument* document(const std::string& name, const std::string& fileName) {
    auto* d = new (storage.get()) TaskDocument(t, name.c_str(), "File", fileName.c_str(), 1);
    t->addDocument(d);
    const std::string file = base.path("source");
    std::ofstream(file, std::ios::binary) << "bytes of " << name;
    DocumentContent::storeFileContent(&d->getContentBlob(), file);
    fs::remove(file);
    return d;
  }
  bool watchFolderEmpty() const { return fs::is_empty(watchRoot); }

  Vexil::Testing::TempDir base{"launchchecks"};
  ScopedEnv dataHome{"XDG_DATA_HOME", base.path("data")};
  // This folder is never created, so desktop entries installed on the machine cannot take part.
  ScopedEnv dataDirs{"XDG_DATA_DIRS", base.path("none")};
  std::string watchRoot;
  std::unique_ptr<RecordingLauncher> launcher;
  Project* p = nullptr;
  TaskTreeNode* t = nullptr;
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  Ui::FakeClock clock;
  Ui::ScopedClock scopedClock{clock};
  std::unique_ptr<DocProcessWatch> watch;
};

TEST_F(DocumentLaunchChecks, ProgramsAndCodeRunnersAskWithTheRealNameAndNoOpensNothing) {
  struct Case {
    const char* name;      // the document's name
    const char* fileName;  // its file name: the extension counts
    bool asks;
    const char* shown;     // the name in the question
    const char* because;   // the program or the type named there
  };
  const Case cases[] = {
      {"setup", "setup.msi", true, "setup.msi", "wine"},
      {"launch", "app.jnlp", true, "launch.jnlp", "javaws"},
      {"install", "install.sh", true, "install.sh", "bash"},
      // Its type is harmless; the program that would open it is not.
      {"tool", "tool.js", true, "tool.js", "node"},
      // A right-to-left override makes "invoice<RLO>fdp.exe" look like "invoiceexe.pdf".
      {"invoice\u202Efdp", "x.exe", true, "invoicefdp.exe", "wine"},
      {"notes", "notes.txt", false, "", ""},
      {"manual", "manual.pdf", false, "", ""},
      {"letter", "letter.odt", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    TaskDocument* d = document(c.name, c.fileName);
    // All cases share one fixture and the records of prompts and commands keep growing, so each
    // round compares with the counts taken before it.
    const std::size_t askedBefore = prompts.asked().size();
    // The answer has to be queued before openDocument, which asks during the call.
    if (c.asks) prompts.answerMessage(Ui::ModalResult::No);
    const std::size_t launched = launcher->commands.size();
    const bool opened = watch->openDocument(d);
    if (!c.asks) {
      EXPECT_TRUE(opened);
      EXPECT_EQ(prompts.asked().size(), askedBefore);
      ASSERT_EQ(launcher->commands.size(), launched + 1);
      // Fake time moves only by hand; the pump then lets the helper's exit be noticed and the
      // document leave the watch.
      clock.advance(5000);
      ASSERT_TRUE(pumpUntil([&] { return !watch->isWatched(d); }));
      continue;
    }
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompts.asked().size(), askedBefore + 1);
    EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Warning);
    const std::string question = prompts.asked().back().text;
    // The quotes are part of the search, so the whole name must match. For "launch" with file
    // "app.jnlp" that is "launch.jnlp": the document's name with the file's extension.
    EXPECT_NE(question.find("\"" + std::string(c.shown) + "\""), std::string::npos) << question;
    EXPECT_NE(question.find(c.because), std::string::npos) << question;
    EXPECT_EQ(question.find("\u202E"), std::string::npos);
    EXPECT_EQ(launcher->commands.size(), launched) << "No opens nothing";
    EXPECT_FALSE(watch->isWatched(d));
    EXPECT_TRUE(watchFolderEmpty());
  }
}

TEST_F(DocumentLaunchChecks, YesRunsTheCommandThatWasShown) {
  TaskDocument* d = document("setup", "setup.msi");
  prompts.answerMessage(Ui::ModalResult::Yes);
  ASSERT_TRUE(watch->openDocument(d));
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_NE(prompts.asked()[0].text.find("of type application/x-msi"), std::string::npos) << prompts.asked()[0].text;
  ASSERT_EQ(launcher->commands.size(), 1u);
  const std::vector<std::string>& command = launcher->commands[0];
  // "wine start /unix %f" splits into four words, the last being the path put in place of %f.
  ASSERT_EQ(command.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(command.begin(), command.begin() + 3)),
            (std::vector<std::string>{"wine", "start", "/unix"}));
  EXPECT_EQ(fs::path(command[3]).filename(), "setup.msi");
  struct stat st {};
  ASSERT_EQ(::stat(command[3].c_str(), &st), 0);
  // 0111 covers the execute bits of owner, group and others: 0644 leaves 0, 0755 would leave 0111.
  // The check comes before the clock moves, while the document is still being watched.
  EXPECT_EQ(st.st_mode & 0111, 0u) << "never executable";
  clock.advance(5000);
  ASSERT_TRUE(pumpUntil([&] { return !watch->isWatched(d); }));
}

// The expected text is the runner's name without its folder, or empty if the command runs no code.
// Wrappers are looked through: "env LANG=C -i perl" skips the assignment and the option to reach
// perl, and "nice -n 10 ruby" must also skip the option's value. Versioned names such as
// python3.11 count, but a mere shared beginning does not: monodevelop is not mono.
TEST(DocumentLaunchRules, LoadersInterpretersAndTerminalsRunCode) {
  using V = std::vector<std::string>;
  const std::pair<V, const char*> cases[] = {
      {{"/usr/bin/wine64-stable", "f"}, "wine64-stable"},
      {{"java", "-jar", "f"}, "java"},
      {{"mono", "f"}, "mono"},
      {{"/bin/sh", "-c", "f"}, "sh"},
      {{"python3.11", "f"}, "python3.11"},
      {{"env", "LANG=C", "-i", "perl", "-w", "f"}, "perl"},
      {{"nice", "-n", "10", "ruby", "f"}, "ruby"},
      {{"xterm", "-e", "f"}, "xterm"},
      {{"gedit", "f"}, ""},
      {{"monodevelop", "f"}, ""},
      {{"javascript-viewer", "f"}, ""},
      {{"env"}, ""},
      {{}, ""},
  };
  // The failure message guards command[0] because the last case is an empty command.
  for (const auto& [command, runner] : cases)
    EXPECT_EQ(DocFileChecks::codeRunnerOf(command), runner) << (command.empty() ? "" : command[0]);
}

TEST(DocumentLaunchRules, ShownTextsLoseControlAndReorderingCharacters) {
  // Eight marks go without a replacement and the nine letters close up. The hex escapes end
  // properly only because g and h are not hex digits; a letter from a to f there would become part
  // of the escape.
  EXPECT_EQ(DocFileChecks::displayText("a\u202Eb\u2066c\u2069d\u200Fe\u061Cf\x01g\x7Fh\u0085i"), "abcdefghi");
  // Ordinary non-ASCII text must survive. In UTF-8 the dash contains the bytes 0x80 and 0x93, so a
  // filter dropping control values byte by byte would damage it.
  EXPECT_EQ(DocFileChecks::displayText("Zürich – 東京.pdf"), "Zürich – 東京.pdf");
  EXPECT_EQ(DocFileChecks::watchedFileName("invoice\u202Efdp", ".exe"), "invoicefdp.exe");
}

}  // namespace
