// Messages from the built-in table and from a language file's [DLGMSG]
// section: replacement by position, the ini reader's rules, the conversion
// check that keeps a translation from breaking a formatted message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LanguageFile.h"
#include "MessageTable.h"
#include "Messages.h"
#include "Tests/Support/TempDir.h"

namespace {

using Texts::builtInMessage;
using Texts::getMessage;

// "T<n>" followed by the conversions of built-in message n, so it fits.
std::string fitting(int n) {
  std::string text = "T" + std::to_string(n);
  const std::string builtIn = builtInMessage(n);
  // The inner increment steps over the conversion character, so "%%" counts once, as it does in
  // the loader's check. Message 27 has two %s and gives "T27 %s %s".
  for (std::size_t i = 0; i + 1 < builtIn.size(); ++i)
    if (builtIn[i] == '%') text += std::string(" %") + builtIn[++i];
  return text;
}

// Ten keys <prefix>0..<prefix>9 with fitting texts.
std::string tenKeys(const char* prefix) {
  std::string text = "[DLGMSG]\n";
  // The texts have to fit: a misfit would be replaced by the built-in text, and the test could no
  // longer tell whether the position was used.
  for (int i = 0; i < 10; ++i) text += std::string(prefix) + std::to_string(i) + "=" + fitting(i) + "\n";
  return text;
}

// One ini text and the messages it should replace. The name becomes part of the test's name, so it
// may hold only letters and digits.
struct FileCase {
  const char* name;
  std::string file;
  // Expected messages by number; every other number is built-in.
  std::vector<std::pair<int, std::string>> expected;
};

class LanguageFileMessages : public ::testing::TestWithParam<FileCase> {
protected:
  // The message list is global to the process; without this the texts of one case would still
  // answer in the next test.
  void TearDown() override { Texts::clearMessages(); }
};

TEST_P(LanguageFileMessages, ReplaceByPositionOnly) {
  const FileCase& c = GetParam();
  Texts::loadMessages(Texts::LanguageFile::fromText(c.file));
  // Every number is compared, not just the expected ones, so a replacement that lands on the wrong
  // position or shifts its neighbours shows up as well.
  for (int n = 0; n < Texts::kMessageCount; ++n) {
    std::string want = builtInMessage(n);
    for (const auto& [number, text] : c.expected)
      if (number == n) want = text;
    EXPECT_EQ(getMessage(n), want) << "message " << n;
  }
}

// The expectation for tenKeys with whatever prefix, since the key names must have no influence.
std::vector<std::pair<int, std::string>> tNumbers() {
  std::vector<std::pair<int, std::string>> v;
  for (int i = 0; i < 10; ++i) v.emplace_back(i, fitting(i));
  return v;
}

// In the mismatch case message 1 loses its %d, message 2 gets %d for %s and message 3 has one %s
// too many, so only message 0 is replaced. In the matching case it is message 0 that falls back,
// because its built-in text has no conversion. The Latin-1 bytes FC and DF must come out as C3 BC
// and C3 9F. That literal is split before the "e", which would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFileMessages,
    ::testing::Values(
        FileCase{"TenKeys", tenKeys("M"), tNumbers()},
        FileCase{"KeyNamesDoNotMatter", tenKeys("Whatever_"), tNumbers()},
        FileCase{"SectionNameWithoutCase", "[dlgmsg]\nA=first\n", {{0, "first"}}},
        // Messages 2 and 3 both carry one %s.
        FileCase{"DuplicateKeysGiveTheFirstValueTwice", "[DLGMSG]\nA=zero\nB=one %d\nC=two %s\nC=three %s\n",
                 {{0, "zero"}, {1, "one %d"}, {2, "two %s"}, {3, "two %s"}}},
        FileCase{"QuotedValuesKeepTheirBlanks", "[DLGMSG]\nA=\" padded \"\nB=   trimmed %d   \n",
                 {{0, " padded "}, {1, "trimmed %d"}}},
        FileCase{"EmptyValueGivesAnEmptyMessage", "[DLGMSG]\nA=\n", {{0, ""}}},
        // Message 2 has one %s; a %d there would read a text as a number.
        FileCase{"MismatchedConversionFallsBack", "[DLGMSG]\nA=a\nB=b\nC=Wert %d falsch\nD=%s fehlt %s\n",
                 {{0, "a"}}},
        FileCase{"MatchingConversionIsKept", "[DLGMSG]\nA=a %s\nB=b %d\nC=\"%s\" ist falsch\n",
                 {{1, "b %d"}, {2, "\"%s\" ist falsch"}}},
        FileCase{"OtherSectionsAreNotMessages", "[LoginForm]\nLabel1=Name\n", {}},
        FileCase{"NoSection", "", {}},
        FileCase{"Latin1IsRead", std::string("[DLGMSG]\nA=Gr\xFC\xDF" "e\n"), {{0, "Gr\xC3\xBC\xC3\x9F" "e"}}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(Messages, MissingFileLeavesTheBuiltInTable) {
  Vexil::Testing::TempDir dir;
  // Ten messages are replaced first, so the test fails if loading a missing file merely keeps the
  // old list.
  Texts::loadMessages(Texts::LanguageFile::fromText(tenKeys("M")));
  Texts::loadMessages(dir.path("tolmclnt.eng"));
  for (int n = 0; n < Texts::kMessageCount; ++n) EXPECT_EQ(getMessage(n), builtInMessage(n));
}

TEST(Messages, FileOnDiskAndUtf8Text) {
  Vexil::Testing::TempDir dir;
  // The file starts with a byte order mark and has CR LF line ends; neither may hide the section
  // header or end up in the value. Binary mode writes these bytes unchanged.
  std::ofstream(dir.path("tolmclnt.eng"), std::ios::binary) << "\xEF\xBB\xBF[DLGMSG]\r\nM0=\xC3\x9C" "berall\r\n";
  Texts::loadMessages(dir.path("tolmclnt.eng"));
  EXPECT_EQ(getMessage(0), "\xC3\x9C" "berall");
  EXPECT_EQ(getMessage(1), builtInMessage(1));
  Texts::clearMessages();
}

// The comparison includes blanks at both ends, so tidying one of these texts breaks the test.
TEST(Messages, BuiltInTableKeepsItsTextsExactly) {
  EXPECT_STREQ(builtInMessage(0), " Are you sure you want to delete task ");
  EXPECT_STREQ(builtInMessage(101), " Start time could not be later then End time. ");
  EXPECT_STREQ(builtInMessage(117), "\" New name:");
  EXPECT_STREQ(builtInMessage(132), "You have not access to operate with Project \"");
  EXPECT_STREQ(builtInMessage(165), "Adding \" %s \" to Structure...");
  EXPECT_STREQ(builtInMessage(261), "Last MSG");
  // These numbers lie inside the table and have an empty text of their own; they keep their places
  // so that the entries after them keep their numbers.
  for (int gap : {150, 151, 152, 172, 173, 174, 176, 249, 250, 251, 259, 260}) EXPECT_STREQ(builtInMessage(gap), "");
}

TEST(Messages, NumbersOutsideTheTableAnswerEmpty) {
  // With one entry loaded, the list is not empty and the range check has to work ahead of the list
  // lookup.
  Texts::loadMessages(Texts::LanguageFile::fromText("[DLGMSG]\nA=a\n"));
  // 262 is the first number past the end marker at 261. The negative number must be refused before
  // it is converted to an unsigned index, where it would become huge.
  EXPECT_EQ(getMessage(262), "");
  EXPECT_EQ(getMessage(-1), "");
  EXPECT_EQ(Texts::formatMessage(300, {"x"}), "");
  Texts::clearMessages();
}

class FormattedMessages : public ::testing::Test {
protected:
  void SetUp() override { ModelHost::install(&fHost); }
  void TearDown() override {
    // The installed host is a member of the fixture, so it has to be taken out before the fixture
    // is destroyed.
    ModelHost::install(nullptr);
    Texts::clearMessages();
  }
  Texts::ClientMessageHost fHost;
};

TEST_F(FormattedMessages, ArgumentsAreNeverFormats) {
  // The first argument looks like a format itself and must appear letter for letter. If it were
  // interpreted, its %s would take a further argument.
  EXPECT_EQ(Texts::formatMessage(27, {"%s%n", "bob"}), "Task \"%s%n\" is Checked out by user \"bob\".");
  EXPECT_EQ(Texts::formatMessage(1, {"3"}), " There are 3 subtasks checked out by other users. Remove this task anyway? ");
}

TEST_F(FormattedMessages, TranslatedTextIsUsedAndAFaultyOneIsNot) {
  std::string file = "[DLGMSG]\n";
  // Twenty-seven keys fill positions 0 to 26, so that K27 gives message 27. Where the built-in
  // text has conversions, "x" is rejected, yet the key still uses up its position.
  for (int i = 0; i < 27; ++i) file += "K" + std::to_string(i) + "=x\n";
  file += "K27=Aufgabe %s gehoert %s\n";
  Texts::loadMessages(Texts::LanguageFile::fromText(file));
  EXPECT_EQ(Texts::formatMessage(27, {"A", "B"}), "Aufgabe A gehoert B");
  // The model's own messages come from the same table.
  EXPECT_EQ(ModelHost::current().messageFormat(27, builtInMessage(27)), "Aufgabe %s gehoert %s");

  // Message 1 takes %d, so the %s in this translation makes it fall back to the built-in text. The
  // argument is the same text "3" either way.
  Texts::loadMessages(Texts::LanguageFile::fromText("[DLGMSG]\nA=x\nB=Es gibt %s Teilaufgaben\n"));
  EXPECT_EQ(Texts::formatMessage(1, {"3"}), " There are 3 subtasks checked out by other users. Remove this task anyway? ");
}

TEST(PlainMessages, GoToTheInstalledSink) {
  std::vector<std::string> shown;
  // The sink refers to a local vector, so it must be removed before the test returns.
  Texts::setPlainMessageSink([&](std::string_view text) { shown.emplace_back(text); });
  Texts::showPlainMessage("hello");
  // A null pointer gives an empty function, which sends later messages to the log instead of the
  // vector.
  Texts::setPlainMessageSink(nullptr);
  Texts::showPlainMessage("only logged");
  EXPECT_EQ(shown, std::vector<std::string>{"hello"});
}

TEST(LanguageFiles, FoundInTheDataFolderFirst) {
  // The folders are filled step by step: with neither file the answer is empty, with one in the
  // program folder that one is found, and a file in the data folder then takes precedence over it.
  Vexil::Testing::TempDir data, program;
  EXPECT_EQ(Texts::findLanguageFile(data.root(), program.root(), "tolmclnt.eng"), "");
  std::ofstream(program.path("tolmclnt.eng")) << "[DLGMSG]\n";
  EXPECT_EQ(Texts::findLanguageFile(data.root(), program.root(), "tolmclnt.eng"), program.path("tolmclnt.eng"));
  std::ofstream(data.path("tolmclnt.eng")) << "[DLGMSG]\n";
  EXPECT_EQ(Texts::findLanguageFile(data.root(), program.root(), "tolmclnt.eng"), data.path("tolmclnt.eng"));
}

}  // namespace
