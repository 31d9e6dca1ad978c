// Profile folders derived from logins: every login gets a folder directly
// inside profiles/, deleting one removes only it and never follows a link,
// and folders and database files are private to the user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AppOptions.h"
#include "ProfileFolders.h"
#include "Tests/Support/SettingsTestSupport.h"

using namespace SettingsTest;
namespace fs = std::filesystem;

namespace {

// Both tests that walk this list need its entries to be distinct: one expects a new folder for
// each, the other deletes them one at a time. Some are near neighbours on purpose, such as "%41"
// beside "A", which would meet if a login were taken as already encoded, and "bob" beside "Bob",
// which differ only in case.
std::vector<std::string> hostileLogins() {
  return {"../x", "a/b", ".hidden", "..", "", std::string(300, 'n'), ".", "a\\b", "%41", "A", "bob", "Bob",
          std::string("nul\0in", 6), "/etc", "x/../../y"};
}

// lstat reports on a link itself, not on its target. The mask drops the file type, so a
// directory's 040700 becomes 0700. A path that can't be read gives 0, which fails a comparison
// with 0700 or 0600.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ProfilePaths : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  // canonical throws when the path doesn't exist, so call this only after a profile folder has
  // been created. It also resolves links above the test folder, so the result compares equal to
  // the parent of another canonical path.
  std::string profiles() const { return fs::canonical(dir.path("profiles")).string(); }

  // Declared before folders, whose initializer reads dir.root().
  Vexil::Testing::TempDir dir{"clientpaths"};
  ProfileFolders folders{dir.root()};
};

TEST_F(ProfilePaths, EveryLoginGetsItsOwnFolderInsideProfiles) {
  std::set<std::string> seen;
  for (const std::string& login : hostileLogins()) {
    SCOPED_TRACE(login);
    folders.createProfileFolder(login);
    // The folder path ends in a separator, and canonical drops it. Otherwise parent_path would
    // give the folder itself instead of profiles.
    const fs::path folder = fs::canonical(folders.profileFolderOf(login));
    EXPECT_EQ(folder.parent_path().string(), profiles());
    EXPECT_LE(folder.filename().string().size(), 255u);
    // insert reports false for a path already in the set, so a clash shows up at the later of the
    // two logins.
    EXPECT_TRUE(seen.insert(folder.string()).second) << "shared with another login";
    EXPECT_EQ(modeOf(folder.string()), 0700u);
    // "main" is appended with no slash, so profileFolderOf must keep its trailing separator.
    EXPECT_EQ(folders.databasePathOf(login), folders.profileFolderOf(login) + "main");
  }
  EXPECT_EQ(modeOf(dir.path("profiles")), 0700u);
  // Nothing was made outside profiles/.
  for (const auto& entry : fs::directory_iterator(dir.root())) EXPECT_EQ(entry.path().filename(), "profiles");
}

TEST_F(ProfilePaths, DeletingAProfileRemovesOnlyItsFolder) {
  // Outside profiles/: a file and a folder that links planted inside point to.
  const std::string outsideFile = dir.path("keep.txt");
  const std::string outsideDir = dir.path("keepdir");
  std::ofstream(outsideFile) << "keep";
  fs::create_directory(outsideDir);
  std::ofstream(outsideDir + "/inner.txt") << "keep";

  // Every folder is filled before the first one is deleted, so each deletion can be checked
  // against the folders that should survive it.
  const std::vector<std::string> logins = hostileLogins();
  for (const std::string& login : logins) {
    folders.createProfileFolder(login);
    const std::string folder = folders.profileFolderOf(login);
    std::ofstream(folder + "main.odb") << "data";
    fs::create_directory(folder + "LOGS");
    std::ofstream(folder + "LOGS/CURRENT.LOG") << "log";
    fs::create_symlink(outsideFile, folder + "link-to-file");
    // This link sits one level down, so the recursive part of the deletion meets a link too, not
    // just the top level.
    fs::create_symlink(outsideDir, folder + "LOGS/link-to-dir");
  }
  for (std::size_t i = 0; i < logins.size(); ++i) {
    SCOPED_TRACE(logins[i]);
    EXPECT_TRUE(folders.removeProfileFolder(logins[i]));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.profileFolderOf(logins[i]))));
    // Folders before i are already gone, so only the later ones are checked. With three logins,
    // deleting the first checks the second and third.
    for (std::size_t j = i + 1; j < logins.size(); ++j)
      EXPECT_TRUE(fs::exists(folders.profileFolderOf(logins[j]) + "main.odb")) << logins[j];
  }
  EXPECT_FALSE(folders.removeProfileFolder("bob"));  // gone already
  EXPECT_EQ(readText(outsideFile), "keep");
  EXPECT_EQ(readText(outsideDir + "/inner.txt"), "keep");
  EXPECT_TRUE(fs::exists(dir.path("profiles")));
}

TEST_F(ProfilePaths, ALinkInPlaceOfTheFolderIsRemovedNotFollowed) {
  const std::string outsideDir = dir.path("elsewhere");
  fs::create_directory(outsideDir);
  std::ofstream(outsideDir + "/main.odb") << "someone else's";
  folders.createProfileFolder("carl");
  // fs::remove takes only an empty directory, so this relies on a new profile folder having
  // nothing in it. The name must be free before the link can be made.
  fs::remove(folders.profileFolderOf("carl"));
  // "carl" has no byte that needs encoding, so its folder name is the login itself and the path
  // can be written by hand.
  fs::create_directory_symlink(outsideDir, dir.path("profiles/carl"));
  EXPECT_TRUE(folders.removeProfileFolder("carl"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path("profiles/carl"))));
  EXPECT_EQ(readText(outsideDir + "/main.odb"), "someone else's");
}

TEST_F(ProfilePaths, AProfileKeepsItsLoginAndItsDatabaseIsPrivate) {
  Store options(dir.path("tolmopt"));
  ASSERT_TRUE(options.open());
  auto* app = new (options.get()) AppOptions();
  options->setRoot(app);
  ASSERT_TRUE(app->insertProfile(new (options.get()) UserProfile("../eve", folders)));
  UserProfile* eve = app->findProfile("../eve");
  ASSERT_NE(eve, nullptr);
  EXPECT_EQ(eve->userName(), "../eve");
  EXPECT_EQ(eve->profileFolder(folders), folders.profileFolderOf("../eve"));

  Store profile(eve->databasePath(folders));
  ASSERT_TRUE(profile.open());
  // Store::close commits before it closes. Both databases are closed before the walk, and eve,
  // which lives in the options storage, must not be used after that.
  profile.close();
  options.close();
  // Counts the files so that the walk can't pass by finding none.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path("profiles"))) {
    const std::string path = entry.path().string();
    if (entry.is_directory()) {
      EXPECT_EQ(modeOf(path), 0700u) << path;
    } else {
      ++files;
      EXPECT_EQ(modeOf(path), 0600u) << path;
    }
  }
  EXPECT_GT(files, 0);
}

// An encoded byte becomes '%' and two upper-case hex digits: '/' is %2F and '\\' is %5C. A dot is
// encoded only at the front, so ".." gives "%2E." while "x.y" stays as it is. '%' is encoded too,
// so "%41" becomes "%2541".
TEST(ProfileFolderNames, EncodeTheDangerousBytes) {
  EXPECT_EQ(ProfileFolders::folderNameOf("bob"), "bob");
  EXPECT_EQ(ProfileFolders::folderNameOf("Bob"), "Bob");
  EXPECT_EQ(ProfileFolders::folderNameOf(""), "%");
  EXPECT_EQ(ProfileFolders::folderNameOf(".."), "%2E.");
  EXPECT_EQ(ProfileFolders::folderNameOf("../x"), "%2E.%2Fx");
  EXPECT_EQ(ProfileFolders::folderNameOf("a\\b"), "a%5Cb");
  EXPECT_EQ(ProfileFolders::folderNameOf("%41"), "%2541");
  EXPECT_EQ(ProfileFolders::folderNameOf("x.y"), "x.y");
  const std::string longName = ProfileFolders::folderNameOf(std::string(300, 'n'));
  EXPECT_LE(longName.size(), ProfileFolders::kMaxFolderName);
  // Both logins are too long to be kept whole and differ only in length. Cutting them to the same
  // size would give one name for two logins.
  EXPECT_NE(longName, ProfileFolders::folderNameOf(std::string(301, 'n')));
}

}  // namespace
