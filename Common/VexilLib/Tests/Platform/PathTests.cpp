/*
 * Tests the platform layer: path handling, directories and temporary files, error text, program
 * path, host lookup, GUIDs and named locks. The path tests are mostly tables of input and expected
 * text, fed with Windows and POSIX spellings, and expect "/" in the results. Tests that touch the
 * disk share a fixture with a fresh directory under /tmp that is removed afterwards. Process-wide
 * state such as errno, TMPDIR and the working directory matters here, so tests set it just before
 * use, put it back, or check that it did not change.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "Platform/_guid.h"
#include "Platform/_namedlock.h"
#include "Platform/_platform.h"
#include "_exceptions.h"

using Vexil::Platforms::Guid;
using Vexil::Platforms::NamedLock;
using Vexil::Platforms::Win32Platform;
using Str = Vexil::String::String;

namespace {

// Turns the library's string into a std::string, so that == compares the text and gtest can print
// it on failure.
std::string s(const Str& v) { return v.c_str(); }

// Windows paths arrive with '\', POSIX ones with '/'; results always use '/'.
struct PathCase {
  const char* path;
  // The path up to and including the last separator or drive colon. A bare name with neither comes
  // back whole, "b.txt" for "b.txt".
  const char* filePath;
  const char* fileName;
  // The drive "C:" or the share "//server/share"; empty for POSIX and relative paths.
  const char* root;
  // The directory part behind the root, without the file name. If no directory is given the name
  // itself is returned, as for "C:b.txt", and a bare share gives an empty text.
  const char* withoutRoot;
};

const PathCase kPathCases[] = {
    {"C:\\a\\b.txt", "C:/a/", "b.txt", "C:", "/a/"},
    {"C:/a/b.txt", "C:/a/", "b.txt", "C:", "/a/"},
    {"C:b.txt", "C:", "b.txt", "C:", "b.txt"},
    {"b.txt", "b.txt", "b.txt", "", "b.txt"},
    {"C:\\a\\b\\f.txt", "C:/a/b/", "f.txt", "C:", "/a/b/"},
    {"\\\\server\\share\\dir\\f", "//server/share/dir/", "f", "//server/share", "/dir/"},
    {"//server/share", "//server/", "share", "//server/share", ""},
    {"/home/u/x.log", "/home/u/", "x.log", "", "/home/u/"},
    {"rel\\dir/x", "rel/dir/", "x", "", "rel/dir/"},
    // A colon is only a drive separator in front; Linux names may hold one.
    {"/var/backup-12:30.vsa", "/var/", "backup-12:30.vsa", "", "/var/"},
    {"dir/", "dir/", "", "", "dir/"},
};

}  // namespace

TEST(Paths, ExtractPartsWithBothSeparators) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(s(Win32Platform::extractFilePath(c.path)), c.filePath);
    EXPECT_EQ(s(Win32Platform::extractFileName(c.path)), c.fileName);
    EXPECT_EQ(s(Win32Platform::extractRoot(c.path)), c.root);
    EXPECT_EQ(s(Win32Platform::extractPathWithoutRoot(c.path)), c.withoutRoot);
  }
}

TEST(Paths, RelativePath) {
  struct Case {
    const char* target;
    const char* base;
    const char* expected;
  } cases[] = {
      {"C:\\data\\x\\y.txt", "C:\\data\\arc\\", "../x/y.txt"},
      {"C:/data/x/y.txt", "C:/data/arc/", "../x/y.txt"},
      {"D:\\x\\y.txt", "C:\\data\\", "D:/x/y.txt"},
      {"C:\\data\\y.txt", "C:\\data", "y.txt"},
      {"c:\\DATA\\y.txt", "C:\\data\\", "y.txt"},  // Windows names ignore case
      {"/srv/data/x/y.txt", "/srv/data/arc", "../x/y.txt"},
      {"/srv/Data/y.txt", "/srv/data/", "../Data/y.txt"},  // POSIX names do not
      {"/a/b/c/f", "/a/x/y/", "../../b/c/f"},
      {"rel/f", "/abs/", "rel/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " vs " + c.base);
    // The common leading directories are dropped, each base directory left over becomes "../", and
    // the rest of the target follows. For "/a/b/c/f" from "/a/x/y/" only "a" is shared, so x and y
    // give "../../" and the result is "../../b/c/f". With different drives or a relative target
    // there is no common start, and the target is returned whole. The base may lack its final
    // separator.
    EXPECT_EQ(s(Win32Platform::relativePath(c.target, c.base)), c.expected);
  }
}

TEST(Paths, ChangeFileExt) {
  // Only a dot in the file name starts an extension. The one in "dir.x" does not count, so ".log"
  // is appended here instead of replacing "x\file".
  EXPECT_EQ(s(Win32Platform::changeFileExt("C:\\dir.x\\file", ".log")), "C:/dir.x/file.log");
  EXPECT_EQ(s(Win32Platform::changeFileExt("file.txt", ".log")), "file.log");
  EXPECT_EQ(s(Win32Platform::changeFileExt("/dir.x/a.b.c", ".log")), "/dir.x/a.b.log");
  EXPECT_EQ(s(Win32Platform::changeFileExt("C:file", ".log")), "C:file.log");
  EXPECT_EQ(s(Win32Platform::changeFileExt("/dir/file", "")), "/dir/file");
}

TEST(Paths, CompareNoCase) {
  EXPECT_EQ(Win32Platform::compareNoCase("Hello", "hELLO"), 0);
  // Only the sign of the result is checked, since its size carries no promise.
  EXPECT_LT(Win32Platform::compareNoCase("abc", "ABD"), 0);
  EXPECT_GT(Win32Platform::compareNoCase("abcd", "ABC"), 0);
  EXPECT_LT(Win32Platform::compareNoCase("", "a"), 0);
}

TEST(Paths, FullPathNameFoldsDotsWithoutChangingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The second argument is the base for relative names; names that are already absolute, with a
  // leading "/" or a drive, ignore it.
  EXPECT_EQ(s(Win32Platform::getFullPathName("x.log", "/srv/app/")), "/srv/app/x.log");
  // ".." takes away app, the last directory of the base, which leaves /srv/logs/x.log. Surplus
  // ".." steps stop at the root, as the "../../../x" case shows.
  EXPECT_EQ(s(Win32Platform::getFullPathName("..\\logs\\x.log", "/srv/app")), "/srv/logs/x.log");
  EXPECT_EQ(s(Win32Platform::getFullPathName("/etc/./a/../b", "/srv")), "/etc/b");
  EXPECT_EQ(s(Win32Platform::getFullPathName("../../../x", "/a")), "/x");
  EXPECT_EQ(s(Win32Platform::getFullPathName("sub/", "/a")), "/a/sub/");
  EXPECT_EQ(s(Win32Platform::getFullPathName("C:\\a\\..\\b", "/srv")), "C:/b");
  EXPECT_EQ(s(Vexil::Platforms::getFullPath("t.log", ".")), std::string(cwd) + "/t.log");
  // A relative base is itself taken from the working directory. Neither sub nor the file has to
  // exist, as the path is worked out from text.
  EXPECT_EQ(s(Win32Platform::getFullPathName("t.log", "sub")), std::string(cwd) + "/sub/t.log");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(cwd, after);
}

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexil_platform_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }
  std::string fDir;
};

TEST_F(TempDirTest, ForceDirectoriesCreatesParentsInOrder) {
  // The backslashes and the trailing separator are part of the test: the path must still give
  // three nested directories.
  std::string leaf = fDir + "\\a\\b\\c\\";
  Win32Platform::forceDirectories(leaf.c_str());
  struct stat st {};
  ASSERT_EQ(stat((fDir + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Win32Platform::forceDirectories(leaf.c_str());  // existing: nothing to do
  Win32Platform::forceDirectories("");

  std::string file = fDir + "/plain";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  try {
    // A plain file cannot hold a subdirectory, so this has to throw, and the message names the
    // full path that was asked for.
    Win32Platform::forceDirectories((file + "/sub").c_str());
    FAIL() << "expected an exception";
  } catch (const Vexil::Exceptions::VexilLibException& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create directory " + file + "/sub");
  }
}

TEST_F(TempDirTest, TempFileIsPrivateAndUnique) {
  // Copied into a std::string because the pointer from getenv may become invalid with the next
  // setenv.
  std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", fDir.c_str(), 1);
  Str a = Win32Platform::createTempFile();
  Str b = Win32Platform::createTempFile();
  setenv("TMPDIR", (fDir + "/missing").c_str(), 1);
  EXPECT_THROW(Win32Platform::createTempFile(), Vexil::Exceptions::VexilLibException);
  // Put back before the checks below, because a failing ASSERT leaves the test at once and later
  // tests would inherit the wrong directory. An empty TMPDIR is treated as unset.
  if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);

  EXPECT_NE(s(a), s(b));
  EXPECT_EQ(s(Win32Platform::extractFilePath(a)), fDir + "/");
  EXPECT_EQ(s(Win32Platform::extractFileName(a)).substr(0, 3), "vex");
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Platform, LastErrorTextEndsWithLineBreak) {
  errno = ENOENT;
  EXPECT_EQ(s(Win32Platform::lastErrorText()), "No such file or directory\n");
}

TEST(Platform, ModuleFileNameIsThisProgram) {
  std::string exe = s(Vexil::Platforms::getModulePath());
  // This ties the test to the name of its executable: whoever renames the build target has to
  // change the text here too.
  EXPECT_EQ(s(Win32Platform::extractFileName(exe.c_str())), "vexil_platform_tests");
  EXPECT_EQ(s(Vexil::Platforms::getFileDir(exe.c_str())), s(Win32Platform::extractFilePath(exe.c_str())));
}

TEST(Platform, ResolveHost) {
  uint32_t a = 0;
  Win32Platform::resolveHost(a, "127.0.0.1");
  // The address is delivered in network byte order, hence htonl on the expected value.
  EXPECT_EQ(a, htonl(0x7F000001));
  Win32Platform::resolveHost(a, "localhost");
  EXPECT_EQ(a, htonl(0x7F000001));
  Win32Platform::resolveHost(a, "");  // fails without asking a name server
  // The variable still held the loopback address, so this also shows that a failed lookup
  // overwrites the old result.
  EXPECT_EQ(a, 0xFFFFFFFFu);
}

TEST(Guids, TextRoundTripAndVersionBits) {
  Guid zero;
  EXPECT_EQ(s(Win32Platform::uuidToString(zero)), "00000000-0000-0000-0000-000000000000");

  Guid g;
  // The digits all differ in position, so swapped bytes or fields would show in the text. Output
  // is lower case without braces; input may be upper case and in braces.
  g.data1 = 0x12345678;
  g.data2 = 0x9ABC;
  g.data3 = 0xDEF0;
  const uint8_t tail[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::copy(tail, tail + 8, g.data4);
  EXPECT_EQ(s(Win32Platform::uuidToString(g)), "12345678-9abc-def0-0123-456789abcdef");
  Guid back;
  ASSERT_TRUE(Win32Platform::stringToUuid("{12345678-9ABC-DEF0-0123-456789ABCDEF}", back));
  EXPECT_EQ(back, g);

  // In turn: empty, one digit short, a letter that is no hex digit, a wrong separator, and an
  // opening brace that is never closed.
  for (const char* bad : {"", "12345678-9abc-def0-0123-456789abcde", "12345678-9abc-def0-0123-456789abcdeg",
                          "12345678-9abc-def0x0123-456789abcdef", "{12345678-9abc-def0-0123-456789abcdef"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Win32Platform::stringToUuid(bad, back));
  }

  Guid a = Guid::generate(), b = Guid::generate();
  EXPECT_NE(a, b);
  // The version sits in the top four bits of data3, the variant in the top two bits of data4[0],
  // which must be binary 10.
  EXPECT_EQ(a.data3 >> 12, 4);            // version 4
  EXPECT_EQ(a.data4[0] & 0xC0, 0x80);     // RFC variant
  std::string text = s(Win32Platform::uuidToString(a));
  // Index 14 is the first digit of the third group: 8 digits, a dash, 4 digits and a dash come
  // before it.
  EXPECT_EQ(text[14], '4');
  ASSERT_TRUE(Win32Platform::stringToUuid(text.c_str(), back));
  EXPECT_EQ(back, a);
  // The Windows byte layout: data1 little-endian first.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
  // Reads the struct's memory directly: 0x12345678 begins with 0x78 and data2, at offset 4, with
  // 0xBC. The bytes of data4 start at offset 8 in their written order.
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[4], 0xBC);
  EXPECT_EQ(bytes[8], 0x01);
}

TEST_F(TempDirTest, NamedLockAdmitsOneHolder) {
  // Two objects in one process compete for one name, so the lock has to belong to the object and
  // not to the process; a lock owned per process would let the second one in.
  NamedLock first("Global\\tolm server", fDir), second("Global\\tolm server", fDir);
  EXPECT_FALSE(NamedLock::isLockedElsewhere("Global\\tolm server", fDir));
  ASSERT_TRUE(first.tryAcquire());
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_TRUE(NamedLock::isLockedElsewhere("Global\\tolm server", fDir));
  NamedLock other("another", fDir);
  EXPECT_TRUE(other.tryAcquire());
  first.release();
  // The same object that was refused before can try again once the holder has released, and the
  // query in between must not have kept the lock.
  EXPECT_TRUE(second.tryAcquire());
  struct stat st {};
  ASSERT_EQ(stat(second.lockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
