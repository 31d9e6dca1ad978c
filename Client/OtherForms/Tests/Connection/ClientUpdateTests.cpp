// The update's client side against a scripted reply: request 11, the
// pieces of the read loop, the signed manifest, the list file, the names
// and sizes refused, the pending test and the start of the update program.
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/_ini.h"
#include "UpdateFixture.h"

namespace ConnectionTest {
namespace {

using ClientUpdate::Outcome;

// Reads one key of the update section. The "<missing>" marker lets a test tell an absent key from
// one with an empty value.
std::string iniValue(const std::string& path, const char* key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  ini.load(path.c_str());
  return ini.read(ClientUpdate::kSection, key, value) ? value : "<missing>";
}

TEST_F(UpdateFixture, RequestAndRefusal) {
  ReplyChannel c;
  c.reply = {0};
  EXPECT_EQ(download(c), Outcome::Refused);
  // Comparing everything written also shows that the client sends nothing more after the refusal.
  // A plain refusal is an outcome, not an exception, and leaves no list file.
  EXPECT_EQ(c.written, (std::vector<std::uint8_t>{11, 0, 162, 0, 0, 0, 133, 0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(folders.listFile()));
}

TEST_F(UpdateFixture, SignedFilesArriveWholeAndAreListed) {
  // Exactly two full pieces, the edge case of the read loop: a full piece does not end a file, so
  // an empty one has to follow.
  const std::string big(8192, 'b');
  std::string mid(5000, '\0');
  // As 7 is odd, i * 7 modulo 256 runs through all 256 byte values, so a transfer that stopped at
  // a zero byte or altered high bytes would show.
  for (std::size_t i = 0; i < mid.size(); ++i) mid[i] = char(i * 7);
  ReplyChannel c = reply(signedSet({{"tolmclnt", big}, {"tolmclnt.eng", mid}, {"empty.trf", ""}}, key));
  ASSERT_EQ(download(c), Outcome::Downloaded);
  EXPECT_EQ(updated("tolmclnt"), big);
  EXPECT_EQ(updated("tolmclnt.eng"), mid);
  EXPECT_EQ(updated("empty.trf"), "");
  // 8192 bytes: 4096, 4096 and an empty piece; 5000: 4096, 904; empty: one 0.
  EXPECT_EQ(std::vector<std::uint32_t>(pieces.begin(), pieces.begin() + 6),
            (std::vector<std::uint32_t>{4096, 4096, 0, 4096, 904, 0}));
  const std::string list = folders.listFile();
  EXPECT_EQ(iniValue(list, "0"), "tolmclnt");
  EXPECT_EQ(iniValue(list, "2"), "empty.trf");
  // The manifest is listed after the files it signs, so three files give entries 0 to 3 and a
  // Count of 4.
  EXPECT_EQ(iniValue(list, "3"), ClientUpdate::kManifestName);
  EXPECT_EQ(iniValue(list, "Count"), "4");
  EXPECT_EQ(iniValue(list, "ApplyDir"), folders.programFolder + "/");
  EXPECT_EQ(ClientUpdate::pendingCount(list), 4);
  // No staging folder is left; the files are the user's alone.
  EXPECT_EQ(updateFolderEntries(), (std::vector<std::string>{"__autoupdate.lst", "autoupdate.manifest", "empty.trf",
                                                             "tolmclnt", "tolmclnt.eng"}));
  struct stat st {};
  ASSERT_EQ(::stat((folders.updateFolder() + "/tolmclnt").c_str(), &st), 0);
  // The mask strips the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UpdateFixture, ASecondDownloadReplacesTheListAndReadOnlyTargetsBecomeWritable) {
  // Two files and the manifest fill entries 0 to 2. The second set needs only 0 and 1, so a
  // leftover entry 2 would show that the lists were merged.
  ReplyChannel first = reply(signedSet({{"a.eng", "1"}, {"b.trf", "2"}}, key));
  ASSERT_EQ(download(first), Outcome::Downloaded);
  const std::string target = folders.applyFolder() + "c.map";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // mode changes.
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0444);
  ReplyChannel second = reply(signedSet({{"c.map", "3"}}, key));
  ASSERT_EQ(download(second), Outcome::Downloaded);
  EXPECT_EQ(ClientUpdate::pendingNames(folders.listFile()),
            (std::vector<std::string>{"c.map", ClientUpdate::kManifestName}));
  EXPECT_EQ(iniValue(folders.listFile(), "2"), "<missing>");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Only the owner's write bit is added: 0444 becomes 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(UpdateFixture, ZeroFilesListCountZero) {
  // An empty set needs no manifest, while a set with files but no manifest is refused below. The
  // list is still written, with a count of 0.
  ReplyChannel c = reply({});
  ASSERT_EQ(download(c), Outcome::Downloaded);
  EXPECT_EQ(iniValue(folders.listFile(), "Count"), "0");
  EXPECT_EQ(iniValue(folders.listFile(), "ApplyDir"), folders.programFolder + "/");
}

// Every refusal throws, lists nothing new and leaves the earlier set alone.
TEST_F(UpdateFixture, RefusedSetsLeaveTheEarlierPendingSet) {
  // The baseline for the cases below: the file, its manifest and the list file, hence the three
  // folder entries expected after each refusal.
  ReplyChannel earlier = reply(signedSet({{"tolmclnt", "good"}}, key));
  ASSERT_EQ(download(earlier), Outcome::Downloaded);

  std::vector<SentFile> tampered = signedSet({{"tolmclnt", "evil"}}, key);
  // Changed after signing and of the same length, so a size comparison alone could not notice it.
  tampered[0].content = "EVIL";
  ReplyChannel cut = reply(signedSet({{"tolmclnt", std::string(9000, 'x')}}, key));
  // The 9000-byte file and its manifest lose their last 5000 bytes, so the stream ends before the
  // set is complete.
  cut.reply.resize(cut.reply.size() - 5000);
  ReplyChannel tooMany;
  tooMany.reply = {1};
  put32(tooMany.reply, 17);
  // Built by hand in wire order: the accepting 1, a file count of 1, a name length of 3, the name,
  // then a size whose bits read as -1 in a signed 32-bit integer.
  ReplyChannel negative;
  negative.reply = {1};
  put32(negative.reply, 1);
  put32(negative.reply, 3);
  negative.reply.insert(negative.reply.end(), {'a', 'b', 'c'});
  put32(negative.reply, 0xFFFFFFFFu);
  struct Case {
    const char* what;
    ReplyChannel channel;
  } cases[] = {
      {"a path as name", reply(signedSet({{"../escape", "x"}}, key))},
      {"a hidden name", reply(signedSet({{".profile", "x"}}, key))},
      {"no manifest", reply(signedSet({{"tolmclnt", "new"}}, nullptr))},
      {"another key", reply(signedSet({{"tolmclnt", "new"}}, other))},
      {"changed content", reply(tampered)},
      {"an unlisted file", reply([&] {
         // The extra file joins after signing, so the manifest does not name it.
         auto files = signedSet({{"tolmclnt", "new"}}, key);
         files.push_back({"extra.so", "x"});
         return files;
       }())},
      {"cut off", cut},
      {"17 files", tooMany},
      {"a negative size", negative},
  };
  // The cases share one folder without a reset, so each also runs on what the refusals before it
  // left behind.
  for (Case& c : cases) {
    EXPECT_THROW(download(c.channel), Vexil::Exceptions::ExceptionBase) << c.what;
    EXPECT_EQ(updated("tolmclnt"), "good") << c.what;
    EXPECT_EQ(ClientUpdate::pendingNames(folders.listFile()),
              (std::vector<std::string>{"tolmclnt", ClientUpdate::kManifestName}))
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(folders.programFolder + "/escape")) << c.what;
    EXPECT_EQ(updateFolderEntries().size(), 3u) << c.what;  // no staging left behind
  }
}

// The count follows atol: leading blanks are skipped and reading stops at the first non-digit, so
// " 2x" gives 2 and "abc" gives 0. Section and key match without regard to case, and a negative
// count is passed through, not raised to 0.
TEST_F(UpdateFixture, PendingCountReadsAsAtolDoes) {
  const struct {
    const char* text;  // null: no file
    long count;
  } rows[] = {{nullptr, 0}, {"[Other]\nCount=3\n", 0}, {"[UpdatePending]\n", 0},
              {"[UpdatePending]\nCount=0\n", 0}, {"[UpdatePending]\nCount=-1\n", -1},
              {"[UpdatePending]\nCount=abc\n", 0}, {"[updatepending]\ncount= 2x\n", 2}};
  for (const auto& row : rows) {
    // Removing the file first gives the null row a truly absent file. The folder must be created
    // here because no download has run.
    std::filesystem::remove(folders.listFile());
    std::filesystem::create_directories(folders.updateFolder());
    if (row.text) std::ofstream(folders.listFile()) << row.text;
    EXPECT_EQ(ClientUpdate::pendingCount(folders.listFile()), row.count) << (row.text ? row.text : "no file");
  }
}

TEST_F(UpdateFixture, LaunchStartsTheProgramBesideTheClientWithPidAndList) {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> log;
  // Records the call instead of starting a process; its result decides what launch returns.
  const auto spawn = [&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    arguments = a;
    return true;
  };
  EXPECT_TRUE(ClientUpdate::launch(folders, spawn, [&](const std::string& l) { log.push_back(l); }));
  EXPECT_EQ(program, folders.programFolder + "/autoupdate");
  char pid[32];
  // The process id goes out as upper-case hexadecimal without a prefix, so 48879 would be BEEF. Id
  // and list path form one argument, joined by a comma.
  std::snprintf(pid, sizeof pid, "%X", unsigned(::getpid()));
  EXPECT_EQ(arguments, std::vector<std::string>{std::string(pid) + "," + folders.listFile()});
  // The empty log callback must be tolerated even when starting fails.
  EXPECT_FALSE(ClientUpdate::launch(folders, [](auto&, auto&) { return false; }, {}));
  // The real starter reports a missing program.
  EXPECT_FALSE(ClientUpdate::launch(folders, ClientUpdate::processSpawner(), {}));
}

TEST(UpdateNames, OnlyPlainNames) {
  // Dots, hyphens and underscores are fine inside a name; the refused names below show that a
  // leading dot is not.
  for (const char* good : {"tolmclnt", "tolmclnt.eng", "lib-x_1.so"}) EXPECT_TRUE(ClientUpdate::acceptableName(good));
  // Both kinds of slash and the colon are refused, so a name cannot lead to another folder or
  // drive. A line break would also split the name's entry in the list file.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/abs", ".hidden", "c:x", "a b", "a\nb"})
    EXPECT_FALSE(ClientUpdate::acceptableName(bad)) << bad;
}

}  // namespace
}  // namespace ConnectionTest
