/*
 * Checks reading and editing of ini files at two levels: the profile functions of Win32Platform,
 * which work on a named file, and IniDocument, which works on text in memory. The file tests put a
 * known text on disk, call the functions and compare the file byte for byte, because an edit has
 * to leave unrelated lines as they were. Lookups ignore case and blanks around names, and the
 * first match wins. The document tests add byte order marks, duplicate names, stray carriage
 * returns and empty section names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/_ini.h"
#include "Platform/_platform.h"

using Vexil::Platforms::IniDocument;
using Vexil::Platforms::Win32Platform;
using Str = Vexil::String::String;

namespace ini_tests {

// Holds the cases an edit could spoil: blanks around "=", a quoted value with blanks inside, a
// comment between two keys and an empty line between sections.
const char* const kSample =
    "; settings of the server\n"
    "[Server]\n"
    "Port = 4711 \n"
    "Name=\"  quoted  \"\n"
    "; database folder\n"
    "Folder=/srv/data\n"
    "\n"
    "[Debug]\n"
    "level=2\n";

class IniFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexil_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    fFile = fDir + "/TolsSrv.ini";
  }
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }

  // Replaces the whole content but keeps the mode of an existing file. Binary mode here and in
  // get() passes line ends through as they are, which the CR LF check relies on.
  void put(const std::string& text) { std::ofstream(fFile, std::ios::binary) << text; }
  std::string get() const {
    std::ifstream in(fFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string read(const char* section, const char* key, const char* def = "<none>") const {
    return Win32Platform::readProfileString(fFile.c_str(), section, key, def).c_str();
  }

  std::string fDir, fFile;
};

}  // namespace ini_tests
using namespace ini_tests;

TEST_F(IniFileTest, ReadsWithPrivateProfileRules) {
  put(kSample);
  EXPECT_EQ(read("Server", "Port"), "4711");
  EXPECT_EQ(read("SERVER", "port"), "4711");          // no regard to case
  EXPECT_EQ(read(" server ", " PORT "), "4711");      // names trimmed
  EXPECT_EQ(read("Server", "Name"), "  quoted  ");    // quotes dropped, inside kept
  EXPECT_EQ(read("server", "folder"), "/srv/data");
  EXPECT_EQ(read("Debug", "Level"), "2");
  EXPECT_EQ(read("Debug", "Port"), "<none>");         // keys belong to their section
  EXPECT_EQ(read("Missing", "Port"), "<none>");
  // A comment line is not a key, even when asked for by its full text.
  EXPECT_EQ(read("Server", "; database folder"), "<none>");
  EXPECT_EQ(Win32Platform::readProfileString((fDir + "/nofile.ini").c_str(), "a", "b", "dflt").c_str(),
            std::string("dflt"));
}

TEST_F(IniFileTest, ReadValueIsCutAt1023Characters) {
  // The limit is tried from both sides: 2000 characters come back as 1023, exactly 1023 come back
  // whole. The caller's default is cut in the same way, 1500 to 1023.
  put("[s]\nk=" + std::string(2000, 'x') + "\nshort=" + std::string(1023, 'y') + "\n");
  EXPECT_EQ(read("s", "k"), std::string(1023, 'x'));
  EXPECT_EQ(read("s", "short"), std::string(1023, 'y'));
  EXPECT_EQ(read("s", "none", std::string(1500, 'd').c_str()), std::string(1023, 'd'));
}

TEST_F(IniFileTest, WriteKeepsCommentsOrderAndLineEnds) {
  put(kSample);
  // The key is found without regard to case and keeps the file's spelling, "Port" and not "PORT".
  // The line is written anew, so the blanks around "=" and after the old value disappear.
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "SERVER", "PORT", "5000"));
  // A new key goes behind the section's last filled line, ahead of the empty line that separates
  // it from [Debug].
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "server", "Listen", "127.0.0.1"));
  // An unknown section is added at the end of the file, with an empty line before its header.
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "Restore", "Id", "7"));
  EXPECT_EQ(get(),
            "; settings of the server\n"
            "[Server]\n"
            "Port=5000\n"
            "Name=\"  quoted  \"\n"
            "; database folder\n"
            "Folder=/srv/data\n"
            "Listen=127.0.0.1\n"
            "\n"
            "[Debug]\n"
            "level=2\n"
            "\n"
            "[Restore]\n"
            "Id=7\n");
  EXPECT_EQ(read("server", "port"), "5000");

  ASSERT_TRUE(Win32Platform::deleteProfileKey(fFile.c_str(), "server", "NAME"));
  // The section goes from its header up to the next header, including the empty line at its end,
  // so just one empty line is left between Listen and [Restore].
  ASSERT_TRUE(Win32Platform::deleteProfileSection(fFile.c_str(), "DEBUG"));
  EXPECT_FALSE(Win32Platform::deleteProfileKey(fFile.c_str(), "server", "gone"));
  EXPECT_EQ(get(),
            "; settings of the server\n"
            "[Server]\n"
            "Port=5000\n"
            "; database folder\n"
            "Folder=/srv/data\n"
            "Listen=127.0.0.1\n"
            "\n"
            "[Restore]\n"
            "Id=7\n");

  put("[A]\r\nx=1\r\n");
  // The added line takes over the CR LF line end that the file already uses.
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "a", "y", "2"));
  EXPECT_EQ(get(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(IniFileTest, WriteCreatesPrivateFileAndRefusesLineBreaks) {
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "Server", "Port", "4711"));
  EXPECT_EQ(get(), "[Server]\nPort=4711\n");
  struct stat st {};
  ASSERT_EQ(stat(fFile.c_str(), &st), 0);
  // The mask 0777 drops the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  chmod(fFile.c_str(), 0644);  // an existing file keeps its mode
  ASSERT_TRUE(Win32Platform::writeProfileString(fFile.c_str(), "Server", "Port", "1"));
  ASSERT_EQ(stat(fFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Written as given, this value would put "[Evil]" on a line of its own, where it would read as a
  // section header. A "]" in a section name or "=" in a key would likewise move the point where
  // the line is split, and an empty key names nothing.
  EXPECT_FALSE(Win32Platform::writeProfileString(fFile.c_str(), "Server", "Port", "1\n[Evil]"));
  EXPECT_FALSE(Win32Platform::writeProfileString(fFile.c_str(), "Se]rver", "Port", "1"));
  EXPECT_FALSE(Win32Platform::writeProfileString(fFile.c_str(), "Server", "a=b", "1"));
  EXPECT_FALSE(Win32Platform::writeProfileString(fFile.c_str(), "Server", "", "1"));
  EXPECT_EQ(get(), "[Server]\nPort=1\n");

  // Only the target file and no temporary leftovers.
  std::string listing;
  // The -A option also lists names that begin with a dot, so a hidden temporary file would show up
  // here.
  FILE* p = popen(("ls -A '" + fDir + "'").c_str(), "r");
  char buf[256];
  while (fgets(buf, sizeof buf, p)) listing += buf;
  pclose(p);
  EXPECT_EQ(listing, "TolsSrv.ini\n");
}

TEST(IniDocument, SectionsKeysAndFirstMatchWins) {
  // The text starts with a UTF-8 byte order mark, which must not hide the header behind it. The
  // "[" is no hex digit and therefore ends the last escape.
  IniDocument doc = IniDocument::fromText(
      "\xEF\xBB\xBF[Lang]\nOKBtn=OK\nCancelBtn = Cancel\nokbtn=second\n[lang]\nOther=x\n"
      "no equals sign\n[Empty]\n");
  std::string v;
  ASSERT_TRUE(doc.read("LANG", "okbtn", v));
  EXPECT_EQ(v, "OK");
  EXPECT_FALSE(doc.read("lang", "Other", v));  // only the first [Lang] counts
  EXPECT_EQ(doc.sections(), (std::vector<std::string>{"Lang", "lang", "Empty"}));
  // Duplicates are listed in file order with their own spelling. Other is absent because it stands
  // below the second [lang].
  EXPECT_EQ(doc.keys("lang"), (std::vector<std::string>{"OKBtn", "CancelBtn", "okbtn"}));
  EXPECT_TRUE(doc.keys("Empty").empty());
  EXPECT_TRUE(doc.hasSection("EMPTY"));
  // The write changes nothing but the new line: mark, duplicates and the line without an equals
  // sign come out as they went in.
  ASSERT_TRUE(doc.write("empty", "k", "v"));
  EXPECT_EQ(doc.text(),
            "\xEF\xBB\xBF[Lang]\nOKBtn=OK\nCancelBtn = Cancel\nokbtn=second\n[lang]\nOther=x\n"
            "no equals sign\n[Empty]\nk=v\n");
}

TEST(IniDocument, CarriageReturnsInsideLinesSurviveSaves) {
  const char* const texts[] = {"x\nb\r\r\n", "[A]\r\nb\r\r\n", "[s]\nk=v\r\n", "[s]\nk=v\r"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string once = IniDocument::fromText(text).text();
    // A save may add one final "\n" and nothing else. For example "[s]\nk=v\r" has 8 characters,
    // so a longer result has to be exactly those 8 and the line feed.
    EXPECT_EQ(once, std::string(text) + (once.size() > std::strlen(text) ? "\n" : ""));
    EXPECT_EQ(IniDocument::fromText(once).text(), once);
  }
  // A CR left at a line's end is no part of the value.
  std::string v;
  ASSERT_TRUE(IniDocument::fromText("[s]\nk=v\r\n").read("S", "k", v));
  EXPECT_EQ(v, "v");
}

TEST(IniDocument, EmptySectionNameIsASectionLikeAnyOther) {
  std::string v;
  // An empty name does not stand for "any section": k is not found under [a]. The blank name in
  // the next call is trimmed to empty and then matches "[]".
  EXPECT_FALSE(IniDocument::fromText("[a]\nk=1\n").read("", "k", v));
  ASSERT_TRUE(IniDocument::fromText("[a]\n[]\nk=2\n").read(" ", "k", v));
  EXPECT_EQ(v, "2");
}
