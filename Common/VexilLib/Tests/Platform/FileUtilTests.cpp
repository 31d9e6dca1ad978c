/*
 * Runs mask-driven directory deletion against a real tree and checks the mask matching, number
 * parsing and error text helpers beside it. The fixture builds a fresh tree under /tmp for each
 * test, with two symbolic links leading to a directory outside it. A tree test calls the deletion
 * once and then looks at what is left, inside the tree and outside. The helper tests at the end
 * work on tables of input and expected result and need no files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Misc/_fileutil.h"

namespace file_util_tests {

class DeleteTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vexil_fileutil_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fBase = tmpl;
    fTop = fBase + "/top";
    fOutside = fBase + "/outside";
    // Three levels of files, and beside the tree a directory that a symbolic
    // link inside the tree points to.
    for (const std::string& d : {fTop, fTop + "/sub", fTop + "/sub/deep", fOutside}) mkdir(d.c_str(), 0700);
    for (const std::string& f : {fTop + "/a.txt", fTop + "/B.TMP", fTop + "/noext", fTop + "/sub/c.tmp",
                                 fTop + "/sub/d.txt", fTop + "/sub/deep/e.tmp", fOutside + "/keep.tmp"})
      std::ofstream(f) << "x";
    // The two links differ in name on purpose: link.tmp fits the mask "*.tmp", linkdir does not,
    // so one mask shows both treatments of a link.
    symlink(fOutside.c_str(), (fTop + "/link.tmp").c_str());
    symlink(fOutside.c_str(), (fTop + "/sub/linkdir").c_str());
  }
  void TearDown() override {
    // Gives back the write permission that one test takes from sub; without it rm could not empty
    // sub and the tree would stay in /tmp.
    chmod((fTop + "/sub").c_str(), 0700);
    std::system(("rm -rf '" + fBase + "'").c_str());
  }
  bool exists(const std::string& p) const {
    struct stat st {};
    // lstat looks at the link itself, so a link counts as present whatever became of its target.
    return lstat(p.c_str(), &st) == 0;
  }
  void outsideUntouched() const {
    EXPECT_TRUE(exists(fOutside + "/keep.tmp"));
    EXPECT_TRUE(exists(fOutside));
  }
  std::string fBase, fTop, fOutside;
};

}  // namespace file_util_tests
using namespace file_util_tests;

TEST_F(DeleteTreeTest, AllMaskRecurseRemoveClearsWholeTree) {
  // Directory and mask arrive as one string, here joined by a backslash. The first flag makes the
  // walk enter subdirectories, the second removes directories that end up empty.
  FileUtil::deleteDirectoryContents((fTop + "\\*.*").c_str(), true, true);
  EXPECT_FALSE(exists(fTop));  // the starting directory too
  outsideUntouched();
}

TEST_F(DeleteTreeTest, WithoutRecurseOnlyTopLevelFilesGo) {
  FileUtil::deleteDirectoryContents((fTop + "/*.*").c_str(), false, true);
  EXPECT_FALSE(exists(fTop + "/a.txt"));
  EXPECT_FALSE(exists(fTop + "/noext"));  // "*.*" matches names without a dot
  EXPECT_FALSE(exists(fTop + "/link.tmp"));
  EXPECT_TRUE(exists(fTop + "/sub/c.tmp"));
  EXPECT_TRUE(exists(fTop + "/sub/deep/e.tmp"));
  EXPECT_TRUE(exists(fTop));  // not empty, so it stays
  outsideUntouched();
}

TEST_F(DeleteTreeTest, MaskAppliesAtEveryLevelWithoutRegardToCase) {
  FileUtil::deleteDirectoryContents((fTop + "/*.tmp").c_str(), true, true);
  EXPECT_FALSE(exists(fTop + "/B.TMP"));
  EXPECT_FALSE(exists(fTop + "/sub/c.tmp"));
  EXPECT_FALSE(exists(fTop + "/sub/deep/e.tmp"));
  EXPECT_FALSE(exists(fTop + "/sub/deep"));     // emptied, so removed
  EXPECT_FALSE(exists(fTop + "/link.tmp"));     // a matching link goes itself...
  outsideUntouched();                           // ...its target stays
  EXPECT_TRUE(exists(fTop + "/sub/linkdir"));   // a non-matching link is neither entered nor removed
  EXPECT_TRUE(exists(fTop + "/a.txt"));
  EXPECT_TRUE(exists(fTop + "/sub/d.txt"));
  EXPECT_TRUE(exists(fTop + "/sub"));
}

TEST_F(DeleteTreeTest, UndeletableFileStaysAndWalkGoesOn) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  // Mode 0500 still lets the walk list sub and enter deep, but unlinking needs write permission on
  // the containing directory. So c.tmp stays, while e.tmp goes because deep itself is still 0700.
  chmod((fTop + "/sub").c_str(), 0500);  // files in sub cannot be unlinked
  FileUtil::deleteDirectoryContents((fTop + "/*.*").c_str(), true, true);
  EXPECT_TRUE(exists(fTop + "/sub/c.tmp"));
  EXPECT_TRUE(exists(fTop + "/sub"));
  EXPECT_TRUE(exists(fTop));
  EXPECT_FALSE(exists(fTop + "/a.txt"));
  EXPECT_FALSE(exists(fTop + "/sub/deep/e.tmp"));  // the walk went on below
  outsideUntouched();
}

TEST_F(DeleteTreeTest, MissingDirectoryDoesNothing) {
  FileUtil::deleteDirectoryContents((fBase + "/none/*.*").c_str(), true, true);
  EXPECT_TRUE(exists(fTop + "/a.txt"));
}

TEST(FileMasks, WindowsMatching) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.txt", "*.*", true},   {"noext", "*.*", true},     {"x.LGN", "*.lgn", true},
      {"x.lgnx", "*.lgn", false}, {"abc", "abc.*", true},   {"abc.d", "abc.*", true},
      {"abcd", "abc.*", false}, {"a1.tmp", "a?.TMP", true}, {"a12.tmp", "a?.tmp", false},
      {"noext", "*.", true},    {"a.b", "*.", false},       {"[x]", "[x]", true},
      {"ab", "*b*", true},      {"", "*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    // Some rows differ from shell globbing: "abc.*" also fits plain "abc", "*." fits only names
    // without a dot, brackets are ordinary characters, and an empty name fits nothing, not even
    // "*".
    EXPECT_EQ(FileUtil::matchesMask(c.name, c.mask), c.match);
  }
}

TEST(FileUtilHelpers, ToLongFollowsAtol) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"42", 42},          {"  -17abc", -17},       {"+8", 8},
               {"", 0},             {"abc", 0},              {"2147483647", 2147483647},
               {"99999999999", 2147483647}, {"-99999999999", INT32_MIN}, {"\t\n 7", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Leading white space and a sign are accepted and parsing stops at the first non-digit, so "
    // -17abc" gives -17. Values outside 32 bits stop at the nearest limit: 99999999999 becomes
    // 2147483647.
    EXPECT_EQ(toLong(c.text), c.value);
  }
  // The text is taken from errno, so nothing that might change errno may come between these two
  // lines.
  errno = EACCES;
  EXPECT_STREQ(lastWinErrorText().c_str(), "Permission denied\n");
}
