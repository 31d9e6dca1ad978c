// The report the reporter collects: which files, in what order, the size
// limit of the profile, the blob listing, system.nfo, the archive and what
// each answer of the error dialog leads to. Dialogs are recorded here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BugAgent.h"
#include "BugAgentDialogs.h"
#include "Platform/_ini.h"
#include "Storage/_vsafile.h"
#include "Tests/Support/CapturingTracer.h"
#include "Tests/Support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string readWhole(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are, which the test of the blob listing depends on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeBytes(const std::string& path, std::size_t size, char fill = 'x') {
  // Creates missing parent folders first, so a test can name a file deep in a tree. An existing
  // file is replaced, which lets makeProfile be called again with another size.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// Stands in for the user: gives a preset answer to the error dialog and notes each call in order,
// so a test can compare the whole course of a report with a list. Nothing is shown and nothing
// waits.
class RecordedDialogs final : public BugAgentDialogs {
public:
  int answer = BugAgent::kForgetIt;
  std::vector<std::string> shown;  // "autoError:<text>", "finished:<text>", ...
  // The files handed to the last manualSend or cannotSend call; a later call replaces them.
  std::vector<std::string> listed;

  int autoError(const std::string& errorText) override {
    shown.push_back("autoError:" + errorText);
    return answer;
  }
  void manualSend(const std::vector<std::string>& files) override {
    shown.push_back("manualSend");
    listed = files;
  }
  void cannotSend(const std::vector<std::string>& files) override {
    shown.push_back("cannotSend");
    listed = files;
  }
  void finished(const std::string& text) override { shown.push_back("finished:" + text); }
  void errorBox(const std::string& text) override { shown.push_back("errorBox:" + text); }
};

// Gives each test a fresh data folder with a log and the three option database files. The profile
// is not made here, since several tests need it absent or of a certain size.
class Report : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fData.ok());
    writeBytes(log(), 100);
    for (const char* ext : {".odb", ".gim", ".lim"}) writeBytes(fData.path("tolmopt") + ext, 10);
  }

  std::string folder() const { return fData.path("BUGRPT"); }
  std::string log() const { return fData.path("tolmclnt.log"); }
  std::string profile() const { return fData.path("profiles/bob/main"); }
  CrashReportSources withProfile() const { return {fData.path("tolmopt"), profile()}; }
  // Profile files whose sizes add up to total.
  void makeProfile(std::size_t total) {
    // The other two files take 100 and 200 bytes and this one the rest: 1000 gives 700, 100 and
    // 200. The total must be at least 300, or the unsigned subtraction wraps around to a huge
    // size.
    writeBytes(profile() + ".odb", total - 300);
    writeBytes(profile() + ".gim", 100);
    writeBytes(profile() + ".lim", 200);
  }
  // Turns a braced list into strings for comparison. The parentheses of the call also keep the
  // list's commas from splitting the arguments of the EXPECT macros.
  std::vector<std::string> names(std::initializer_list<const char*> list) const {
    std::vector<std::string> v;
    for (const char* n : list) v.push_back(n);
    return v;
  }

  Vexil::Testing::TempDir fData;
  RecordedDialogs fDialogs;
  // Built last, because it takes the data folder's path and the dialogs declared above.
  BugAgent fAgent{fData.path("BUGRPT"), fDialogs};
};

// Three states of the program, each adding to the one before: no application object, an option
// database only, and an open profile as well. The lists are compared with their order.
TEST_F(Report, FilesDependOnTheApplicationObjectAndTheProfile) {
  makeProfile(1000);
  const std::string opt = fData.path("tolmopt");
  struct Case {
    const char* name;
    CrashReportSources sources;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"early start", {}, {folder() + "/system.nfo", log()}},
      {"nobody logged in", {opt, ""}, {folder() + "/system.nfo", log(), opt + ".odb", opt + ".gim", opt + ".lim"}},
      {"logged in",
       withProfile(),
       {folder() + "/system.nfo", log(), opt + ".odb", opt + ".gim", opt + ".lim", profile() + ".odb",
        profile() + ".gim", profile() + ".lim", folder() + "/blobs.lst"}},
  };
  for (const Case& c : cases) {
    // Without this a blobs.lst left by another case could hide a wrong result, as the next line
    // but one also checks that the listing is absent.
    fs::remove_all(folder());
    EXPECT_EQ(fAgent.collectReport(log(), c.sources), c.files) << c.name;
    // Only the full list has nine files: system.nfo, the log, three option files, three profile
    // files and the listing.
    EXPECT_EQ(fs::exists(folder() + "/blobs.lst"), c.files.size() == 9) << c.name;
  }
  // The folder is private, its files too.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  // The last case had a profile, so both files exist at this point.
  for (const char* f : {"/system.nfo", "/blobs.lst"})
    EXPECT_EQ(fs::status(folder() + f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << f;
}

TEST_F(Report, ProfileUpTo8MegabytesIsIncluded) {
  // The limit is inclusive and counts the three profile files together: 8388608 bytes, which is 8
  // * 1024 * 1024, still fit, and one byte more does not.
  for (const auto& [total, included] : {std::pair<std::size_t, bool>{8388608, true}, {8388609, false}}) {
    makeProfile(total);
    const std::vector<std::string> files = fAgent.collectReport(log(), withProfile());
    // Over the limit the profile's three files and the blob listing go together, which leaves 9 -
    // 4 = 5.
    EXPECT_EQ(files.size(), included ? 9u : 5u) << total;
    EXPECT_EQ(std::count(files.begin(), files.end(), profile() + ".odb"), included ? 1 : 0) << total;
    EXPECT_EQ(std::count(files.begin(), files.end(), folder() + "/blobs.lst"), included ? 1 : 0) << total;
  }
}

TEST_F(Report, UnreadableFilesAreLeftOutWithALogLineAndTheReportGoesOn) {
  makeProfile(1000);
  // Three files are missing in all: one from the profile, one from the option database, and the
  // log, whose path below names no file.
  fs::remove(profile() + ".lim");
  fs::remove(fData.path("tolmopt.gim"));
  Vexil::Testing::RecordingTracer tracer;
  Vexil::Debug::setCurrentTracer(&tracer);
  const std::vector<std::string> files = fAgent.collectReport(fData.path("no-such.log"), withProfile());
  // The tracer is a local object, so it is taken out before the test can end and leave the library
  // with a dangling pointer.
  Vexil::Debug::setCurrentTracer(nullptr);
  const std::string opt = fData.path("tolmopt");
  // The remaining six keep their usual order; a missing file leaves no gap and does not stop those
  // after it.
  EXPECT_EQ(files, (std::vector<std::string>{folder() + "/system.nfo", opt + ".odb", opt + ".lim", profile() + ".odb",
                                             profile() + ".gim", folder() + "/blobs.lst"}));
  int leftOut = 0;
  // Adds one for each line that holds the phrase, so the check below asks for exactly one line per
  // missing file.
  for (const std::string& line : tracer.lines) leftOut += line.find("is left out of the report") != std::string::npos;
  EXPECT_EQ(leftOut, 3);
}

TEST_F(Report, BlobListingIsDepthFirstWithCrLf) {
  makeProfile(1000);
  const std::string blobs = fData.path("profiles/bob/BLOBS");
  // The tree has nested folders, an empty file, a folder beside the numbered ones and an empty
  // folder, so that each kind of line occurs.
  writeBytes(blobs + "/00/01/0A", 7);
  writeBytes(blobs + "/00/01/0B", 0);
  writeBytes(blobs + "/00/02/0C", 12);
  writeBytes(blobs + "/LOG/BLOB.LOG", 3);
  fs::create_directories(blobs + "/EMPTY");
  fAgent.collectReport(log(), withProfile());

  const std::string text = readWhole(folder() + "/blobs.lst");
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  // Splits the text at CR LF. The assertion stops the test when a last piece has no line end,
  // since going on from npos would start at a wrong place.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    // A bare line feed would have survived the split inside a line, so this shows that each line
    // end is the full pair.
    EXPECT_EQ(lines.back().find('\n'), std::string::npos);
    at = end + 2;
  }
  // Folders are listed with size 0 and a slash at the end, files with their size in bytes. The
  // BLOBS folder itself has no line.
  const std::vector<std::string> expected = {
      "0," + blobs + "/00/",      "0," + blobs + "/00/01/", "7," + blobs + "/00/01/0A", "0," + blobs + "/00/01/0B",
      "0," + blobs + "/00/02/",   "12," + blobs + "/00/02/0C", "0," + blobs + "/LOG/", "3," + blobs + "/LOG/BLOB.LOG",
      "0," + blobs + "/EMPTY/"};
  // Compared without regard to order, because the file system decides in which order siblings are
  // returned.
  EXPECT_TRUE(std::is_permutation(lines.begin(), lines.end(), expected.begin(), expected.end()));
  // Every entry comes after its folder's line, and a folder's entries form one
  // block right behind it (depth first, whatever order siblings come in).
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Cuts off the size and its comma. Only folders, known by the slash at the end, have a block
    // to check.
    const std::string path = lines[i].substr(lines[i].find(',') + 1);
    if (path.back() != '/') continue;
    // Steps over the lines below this folder; j ends at the first line outside it. For /00/ these
    // are five: two folders and three files. A match after j would mean that the block was broken
    // up. The comma in the search ties the path to the start of its field.
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].find("," + path) != std::string::npos) ++j;
    for (std::size_t k = j; k < lines.size(); ++k) EXPECT_EQ(lines[k].find("," + path), std::string::npos) << path;
  }
}

TEST_F(Report, SystemInfoKeepsItsSectionsAndKeys) {
  fAgent.collectReport(log(), {});
  Vexil::Platforms::IniDocument nfo;
  ASSERT_TRUE(nfo.load((folder() + "/system.nfo").c_str()));
  // The sections are compared in order, which follows the order in which writeSystemInfoFile
  // writes them.
  EXPECT_EQ(nfo.sections(), (std::vector<std::string>{"appinfo", "osversion", "sysdirs", "sysinfo", "exedrive",
                                                      "sysdrive", "memorystatus"}));
  EXPECT_EQ(nfo.keys("osversion"), names({"dwMajorVersion", "dwMinorVersion", "dwBuildNumber", "dwPlatformId",
                                          "szCSDVersion"}));
  EXPECT_EQ(nfo.keys("sysinfo"),
            names({"wProcessorArchitecture", "dwPageSize", "lpMinimumApplicationAddress",
                   "lpMaximumApplicationAddress", "dwActiveProcessorMask", "dwNumberOfProcessors", "dwProcessorType",
                   "dwAllocationGranularity", "wProcessorLevel", "wProcessorRevision"}));
  EXPECT_EQ(nfo.keys("memorystatus"), names({"dwMemoryLoad", "dwTotalPhys", "dwAvailPhys", "dwTotalPageFile",
                                             "dwAvailPageFile", "dwTotalVirtual", "dwAvailVirtual"}));
  EXPECT_EQ(nfo.keys("exedrive"),
            names({"dir", "FreeBytesAvailableToCaller", "TotalNumberOfBytes", "TotalNumberOfFreeBytes"}));
  std::string value;
  ASSERT_TRUE(nfo.read("exedrive", "dir", value));
  // The disk described is the one that holds system.nfo, so its folder is the report folder.
  EXPECT_EQ(value, folder());
  ASSERT_TRUE(nfo.read("sysinfo", "dwActiveProcessorMask", value));
  // The mask is written in base 2 without leading zeros, so it has only the two digits and starts
  // with a 1, as a running process has at least one processor.
  EXPECT_EQ(value.find_first_not_of("01"), std::string::npos);
  EXPECT_EQ(value[0], '1');
  ASSERT_TRUE(nfo.read("appinfo", "exepath", value));
  // The path is that of the running program, here the test binary.
  EXPECT_NE(value.find("crash_report_tests"), std::string::npos);

  // A second report replaces the keys and keeps what else is in the file.
  std::ofstream(folder() + "/system.nfo", std::ios::app) << "[notes]\nseen=yes\n";
  fAgent.collectReport(log(), {});
  ASSERT_TRUE(nfo.load((folder() + "/system.nfo").c_str()));
  // The section added by hand is still there, and appinfo still has one key, so the second report
  // replaced exepath and did not add it again.
  EXPECT_TRUE(nfo.read("notes", "seen", value));
  EXPECT_EQ(nfo.keys("appinfo").size(), 1u);
}

TEST_F(Report, ForgetItWritesTheFilesButNoArchive) {
  fDialogs.answer = BugAgent::kForgetIt;
  // No sources are passed and the agent was built without a way to ask for them, so this is the
  // smallest report.
  fAgent.reportError(log(), "Read Access Violation at address: 0 caused by x");
  // The error text reaches the dialog unchanged, and the finished dialog comes right after the
  // answer.
  EXPECT_EQ(fDialogs.shown, (std::vector<std::string>{"autoError:Read Access Violation at address: 0 caused by x",
                                                      std::string("finished:") + kBugAgentRecoverText}));
  EXPECT_TRUE(fs::exists(folder() + "/system.nfo"));
  EXPECT_FALSE(fs::exists(fAgent.archivePath()));
}

TEST_F(Report, SendItPacksTheArchiveAndListsTheFilesForSendingByHand) {
  makeProfile(1000);
  // This agent gets a function that names the sources, unlike the fixture's. reportError is called
  // without sources below, so the nine files show that the function was asked.
  BugAgent agent(folder(), fDialogs, [this] { return withProfile(); });
  fDialogs.answer = BugAgent::kSendIt;
  agent.reportError(log(), "boom");
  // After packing, the files are offered for sending by hand, and no finished dialog follows.
  EXPECT_EQ(fDialogs.shown, (std::vector<std::string>{"autoError:boom", "cannotSend"}));
  ASSERT_EQ(fDialogs.listed.size(), 9u);
  EXPECT_EQ(fDialogs.listed[0], folder() + "/system.nfo");
  EXPECT_EQ(fs::status(agent.archivePath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The archive holds every file under its bare name.
  Vexil::Testing::TempDir out;
  {
    Vexil::Storage::VsaFile archive(agent.archivePath().c_str(), false);
    archive.extractAll(out.root().c_str(), {64u << 20, 64u << 20, 16});
  }
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(out.root())) entries.push_back(e.path().filename().string());
  // A directory is read in no fixed order, so the names are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, names({"blobs.lst", "main.gim", "main.lim", "main.odb", "system.nfo", "tolmclnt.log",
                            "tolmopt.gim", "tolmopt.lim", "tolmopt.odb"}));
  // Names alone would not show damage to the contents, so one file is compared byte for byte.
  EXPECT_EQ(readWhole(out.path("tolmclnt.log")), readWhole(log()));
}

TEST_F(Report, SendItMyselfListsTheFiles) {
  fDialogs.answer = BugAgent::kSendMyself;
  fAgent.reportError(log(), "boom");
  EXPECT_EQ(fDialogs.shown, (std::vector<std::string>{"autoError:boom", "manualSend"}));
  // The same files are collected as for the other answers; only the archive is missing.
  EXPECT_EQ(fDialogs.listed, (std::vector<std::string>{folder() + "/system.nfo", log()}));
  EXPECT_FALSE(fs::exists(fAgent.archivePath()));
}

TEST_F(Report, AFailureOnTheWayShowsTheErrorBox) {
  // A plain file stands where the report folder's parent should be, so creating the folder fails
  // whatever rights the test runs with.
  writeBytes(fData.path("blocked"), 1);
  RecordedDialogs dialogs;
  BugAgent agent(fData.path("blocked/BUGRPT"), dialogs);
  agent.reportError(log(), "boom");
  // The error box is the only dialog: the report folder is made before the user is asked anything,
  // so a failure there ends the report without the question.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // Only the start of the message is compared; what follows it is left open.
  EXPECT_EQ(dialogs.shown[0].rfind("errorBox:Cannot create directory", 0), 0u) << dialogs.shown[0];
}

}  // namespace
